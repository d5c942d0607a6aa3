#!/usr/bin/python3
"""Asks a window, as a window manager does, whether its program answers: once a line arrives on
standard input (so that the question goes at the moment the caller chooses, with the connection
already made), sends _NET_WM_PING to WINDOW and waits up to SECONDS for the reply, which the
program sends to the root window. Exit status 0 when it came, 1 when it did not.

    ping.py WINDOW SECONDS
"""
import sys
import time

from Xlib import X, display, protocol

janela_id = int(sys.argv[1], 0)
d = display.Display()
raiz = d.screen().root
janela = d.create_resource_object("window", janela_id)
protocolos = d.intern_atom("WM_PROTOCOLS")
ping = d.intern_atom("_NET_WM_PING")
# The reply goes to the root window with a structure or substructure mask (which one depends on
# the toolkit): listening for both there receives it.
raiz.change_attributes(event_mask=X.StructureNotifyMask | X.SubstructureNotifyMask)
d.sync()
sys.stdin.readline()
prazo = time.monotonic() + float(sys.argv[2])
marca = 4242
pedido = protocol.event.ClientMessage(
    window=janela, client_type=protocolos, data=(32, [ping, marca, janela_id, 0, 0]))
janela.send_event(pedido, event_mask=X.NoEventMask)
d.flush()
while time.monotonic() < prazo:
    while d.pending_events():
        e = d.next_event()
        if (e.type == X.ClientMessage and e.client_type == protocolos
                and e.data[1][0] == ping and e.data[1][1] == marca and e.data[1][2] == janela_id):
            sys.exit(0)
    time.sleep(0.005)
sys.exit(1)
