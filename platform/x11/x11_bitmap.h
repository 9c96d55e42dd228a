// A one-bit pixmap made from packed rows, without the bookkeeping Xlib does
// for every bitmap it creates.
#pragma once

#include <X11/Xlib.h>

namespace platform::x11 {

// Makes a `width` x `height` pixmap of depth 1 on `d`'s screen from `bits`:
// rows of (width + 7) / 8 bytes, the first pixel of a byte in its lowest
// bit, as XCreateBitmapFromData takes them. XCreatePixmap, which that goes
// through, loads the cursor-theme library (libXcursor with libXrender and
// libXfixes) the first time it makes a pixmap of depth 1, so that a cursor
// made from bitmaps can be themed; this sends the same requests and loads
// nothing.
Pixmap create_bitmap(Display* dpy, Drawable d, const char* bits, unsigned width, unsigned height);

}  // namespace platform::x11
