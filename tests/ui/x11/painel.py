#!/usr/bin/python3
"""A panel along the bottom of the screen, HEIGHT pixels tall, that reserves its strip through
_NET_WM_STRUT and _NET_WM_STRUT_PARTIAL as a desktop's task bar does; it stays until killed.

    painel.py HEIGHT
"""
import sys
import time

from Xlib import X, Xatom, display

altura = int(sys.argv[1])
d = display.Display()
tela = d.screen()
largura, total = tela.width_in_pixels, tela.height_in_pixels
painel = tela.root.create_window(0, total - altura, largura, altura, 0, tela.root_depth,
                                 X.InputOutput, X.CopyFromParent,
                                 background_pixel=tela.black_pixel)
painel.change_property(d.intern_atom("_NET_WM_WINDOW_TYPE"), Xatom.ATOM, 32,
                       [d.intern_atom("_NET_WM_WINDOW_TYPE_DOCK")])
painel.change_property(d.intern_atom("_NET_WM_STRUT"), Xatom.CARDINAL, 32, [0, 0, 0, altura])
painel.change_property(d.intern_atom("_NET_WM_STRUT_PARTIAL"), Xatom.CARDINAL, 32,
                       [0, 0, 0, altura, 0, 0, 0, 0, 0, 0, 0, largura - 1])
painel.map()
d.flush()
while True:
    while d.pending_events():
        d.next_event()
    time.sleep(0.2)
