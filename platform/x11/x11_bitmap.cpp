// The CreatePixmap request written as Xlib's own XCreatePixmap writes it;
// kept in a file of its own because Xlibint.h's macros are not for others.
#include "platform/x11/x11_bitmap.h"

#include <vector>

// After the library headers: it defines min and max as macros.
#include <X11/Xlibint.h>

namespace platform::x11 {

Pixmap create_bitmap(Display* dpy, Drawable d, const char* bits, unsigned width, unsigned height) {
  LockDisplay(dpy);
  xCreatePixmapReq* req = nullptr;
  GetReq(CreatePixmap, req);
  const Pixmap pixmap = XAllocID(dpy);
  req->pid = static_cast<CARD32>(pixmap);
  req->drawable = static_cast<CARD32>(d);
  req->width = static_cast<CARD16>(width);
  req->height = static_cast<CARD16>(height);
  req->depth = 1;
  UnlockDisplay(dpy);
  SyncHandle();
  // The set bits as runs along each row, filled over a cleared pixmap:
  // XPutImage of a whole one-bit image would load the library as well.
  std::vector<XRectangle> runs;
  const std::size_t row_bytes = (width + 7) / 8;
  for (unsigned y = 0; y < height; ++y) {
    const auto* row = reinterpret_cast<const unsigned char*>(bits) + y * row_bytes;
    unsigned x = 0;
    while (x < width) {
      if (!(row[x / 8] >> (x % 8) & 1)) {
        ++x;
        continue;
      }
      const unsigned first = x;
      while (x < width && (row[x / 8] >> (x % 8) & 1)) ++x;
      runs.push_back({static_cast<short>(first), static_cast<short>(y), static_cast<unsigned short>(x - first), 1});
    }
  }
  GC gc = XCreateGC(dpy, pixmap, 0, nullptr);
  XSetForeground(dpy, gc, 0);
  XFillRectangle(dpy, pixmap, gc, 0, 0, width, height);
  XSetForeground(dpy, gc, 1);
  if (!runs.empty()) XFillRectangles(dpy, pixmap, gc, runs.data(), static_cast<int>(runs.size()));
  XFreeGC(dpy, gc);
  return pixmap;
}

}  // namespace platform::x11
