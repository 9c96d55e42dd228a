/* The floor: the least an Xlib client does to be seen. It maps a 132x190
 * window, fills it once when it is exposed, and answers each key press with
 * one fill in the other colour. No toolkit, no fonts, no pictures. */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>

int main(void) {
  Display* dpy = XOpenDisplay(NULL);
  if (!dpy) {
    fputs("nubrel_floor: cannot open the display\n", stderr);
    return 1;
  }
  const int screen = DefaultScreen(dpy);
  XSetWindowAttributes attrs;
  attrs.background_pixmap = None; /* as Nubrel: no server-drawn background */
  attrs.event_mask = ExposureMask | KeyPressMask;
  const Window w = XCreateWindow(dpy, RootWindow(dpy, screen), 245, 183, 132, 190, 0, CopyFromParent,
                                 InputOutput, CopyFromParent, CWBackPixmap | CWEventMask, &attrs);
  XStoreName(dpy, w, "Floor");
  XClassHint klass = {"floor", "Floor"};
  XSetClassHint(dpy, w, &klass);
  XWMHints hints;
  hints.flags = InputHint;
  hints.input = True;
  XSetWMHints(dpy, w, &hints);
  const GC gc = XCreateGC(dpy, w, 0, NULL);
  const unsigned long colours[2] = {0xd4d0c8, 0x808080};
  int which = 0;
  XMapWindow(dpy, w);
  for (;;) {
    XEvent e;
    XNextEvent(dpy, &e);
    if (e.type == KeyPress) which ^= 1;
    if ((e.type == Expose && e.xexpose.count == 0) || e.type == KeyPress) {
      XSetForeground(dpy, gc, colours[which]);
      XFillRectangle(dpy, w, gc, 0, 0, 132, 190);
      XFlush(dpy);
    }
  }
}
