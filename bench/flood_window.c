/* A bare Xlib window for bench/property_flood.cpp: it selects the events
 * Nubrel's window selects, answers _NET_WM_PING as Nubrel does, fills itself
 * when exposed, and does nothing else. What a flood of events costs a
 * client that reads nothing because of them. */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <unistd.h>

int main(void) {
  Display* dpy = XOpenDisplay(NULL);
  if (!dpy) {
    fputs("nubrel_flood_window: cannot open the display\n", stderr);
    return 1;
  }
  const Window root = DefaultRootWindow(dpy);
  XSetWindowAttributes attrs;
  attrs.background_pixel = 0xd4d0c8;
  attrs.event_mask = KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                     ExposureMask | StructureNotifyMask | FocusChangeMask | PropertyChangeMask;
  const Window w = XCreateWindow(dpy, root, 245, 183, 132, 190, 0, CopyFromParent, InputOutput, CopyFromParent,
                                 CWBackPixel | CWEventMask, &attrs);
  XStoreName(dpy, w, "Flood window");
  Atom protocols[2] = {XInternAtom(dpy, "WM_DELETE_WINDOW", False), XInternAtom(dpy, "_NET_WM_PING", False)};
  const Atom wm_protocols = XInternAtom(dpy, "WM_PROTOCOLS", False);
  XSetWMProtocols(dpy, w, protocols, 2);
  const long pid = (long)getpid();
  XChangeProperty(dpy, w, XInternAtom(dpy, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                  (const unsigned char*)&pid, 1);
  const GC gc = XCreateGC(dpy, w, 0, NULL);
  XSetForeground(dpy, gc, 0x808080);
  XMapWindow(dpy, w);
  for (;;) {
    XEvent e;
    XNextEvent(dpy, &e);
    if (e.type == Expose && e.xexpose.count == 0) {
      XFillRectangle(dpy, w, gc, 10, 10, 20, 20);
      XFlush(dpy);
    } else if (e.type == ClientMessage && e.xclient.message_type == wm_protocols && e.xclient.format == 32 &&
               (Atom)e.xclient.data.l[0] == protocols[1]) {
      e.xclient.window = root;
      XSendEvent(dpy, root, False, SubstructureNotifyMask | SubstructureRedirectMask, &e);
      XFlush(dpy);
    }
  }
}
