#!/usr/bin/python3
"""A panel along the bottom of the screen, HEIGHT pixels tall, that reserves its strip through
_NET_WM_STRUT and _NET_WM_STRUT_PARTIAL as a desktop's task bar does; it stays until killed.

    painel.py HEIGHT
"""
import sys
import time

from Xlib import X, Xatom, Xutil, display

altura = int(sys.argv[1])
d = display.Display()
tela = d.screen()
largura, total = tela.width_in_pixels, tela.height_in_pixels
cinza = tela.default_colormap.alloc_color(0x5000, 0x5800, 0x6000).pixel
painel = tela.root.create_window(0, total - altura, largura, altura, 0, tela.root_depth,
                                 X.InputOutput, X.CopyFromParent, background_pixel=cinza)
# Its place is its own: without this the window manager would place it as it places windows.
painel.set_wm_normal_hints(flags=Xutil.USPosition | Xutil.PPosition, x=0, y=total - altura)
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
