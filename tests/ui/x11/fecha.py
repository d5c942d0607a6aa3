#!/usr/bin/python3
"""Asks the window manager to close WINDOW, as a task bar or a pager does (_NET_CLOSE_WINDOW to
the root window): the window manager then asks the window's program (WM_DELETE_WINDOW), exactly as
for its own close button.

    fecha.py WINDOW
"""
import sys

from Xlib import X, display, protocol

janela_id = int(sys.argv[1], 0)
d = display.Display()
raiz = d.screen().root
pedido = protocol.event.ClientMessage(
    window=d.create_resource_object("window", janela_id),
    client_type=d.intern_atom("_NET_CLOSE_WINDOW"),
    data=(32, [X.CurrentTime, 2, 0, 0, 0]))  # 2: asked by a pager, on the user's behalf
raiz.send_event(pedido, event_mask=X.SubstructureRedirectMask | X.SubstructureNotifyMask)
d.flush()
d.close()
