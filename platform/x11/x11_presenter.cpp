// MIT-SHM and XPutImage presenting, and the conversion to the server's pixels.
#include "platform/x11/x11_presenter.h"

#include <X11/Xutil.h>
#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <bit>
#include <cstring>

namespace platform::x11 {
namespace {

// Places an 8-bit channel value into the bits of `mask`.
std::uint32_t place(std::uint32_t value8, std::uint32_t mask) {
  if (mask == 0) return 0;
  const int shift = std::countr_zero(mask);
  const int bits = std::popcount(mask);
  const std::uint32_t v = bits <= 8 ? value8 >> (8 - bits) : value8 << (bits - 8);
  return (v << shift) & mask;
}

}  // namespace

pixel_format pixel_format_of(Visual* visual, int depth, bool server_lsb_first) {
  pixel_format f;
  f.red_mask = static_cast<std::uint32_t>(visual->red_mask);
  f.green_mask = static_cast<std::uint32_t>(visual->green_mask);
  f.blue_mask = static_cast<std::uint32_t>(visual->blue_mask);
  if (depth == 32) f.fill = ~(f.red_mask | f.green_mask | f.blue_mask);
  f.swap_bytes = server_lsb_first != (std::endian::native == std::endian::little);
  return f;
}

void convert_pixels(const pixels_view& src, rect area, const pixel_format& f, std::uint32_t* dst,
                    int dst_stride) {
  const bool same = f.is_native();
  for (int y = 0; y < area.height; ++y) {
    const std::uint32_t* in =
        src.pixels + static_cast<std::size_t>(area.y + y) * src.stride + area.x;
    std::uint32_t* out = dst + static_cast<std::size_t>(y) * dst_stride;
    if (same) {
      std::memcpy(out, in, static_cast<std::size_t>(area.width) * sizeof *out);
      continue;
    }
    for (int x = 0; x < area.width; ++x) {
      const std::uint32_t p = in[x];
      std::uint32_t v = place((p >> 16) & 0xff, f.red_mask) | place((p >> 8) & 0xff, f.green_mask) |
                        place(p & 0xff, f.blue_mask) | f.fill;
      if (f.swap_bytes) v = __builtin_bswap32(v);
      out[x] = v;
    }
  }
}

rect clip_area(rect area, const pixels_view& pixels, int window_width, int window_height) {
  const int x0 = std::max(0, area.x);
  const int y0 = std::max(0, area.y);
  const int x1 = std::min({area.x + area.width, pixels.width, window_width});
  const int y1 = std::min({area.y + area.height, pixels.height, window_height});
  if (x1 <= x0 || y1 <= y0) return {x0, y0, 0, 0};
  return {x0, y0, x1 - x0, y1 - y0};
}

presenter::presenter(const connection& c, bool try_shared_memory) : c_(c), gc_(DefaultGC(c.dpy(), c.screen())) {
  format_ = pixel_format_of(c.visual(), c.depth(), ImageByteOrder(c.dpy()) == LSBFirst);
  if (try_shared_memory) start_shared_memory(0, 0);
}

void presenter::start_shared_memory(int width, int height) {
  if (shm_usable_ || shm_asked_) return;
  shm_asked_ = true;
  // A segment only helps, and only works, when the server shares our memory.
  shm_usable_ = c_.is_local() && XShmQueryExtension(c_.dpy());
  if (!shm_usable_) return;
  completion_type_ = XShmGetEventBase(c_.dpy()) + ShmCompletion;
  const std::size_t window_bytes = static_cast<std::size_t>(std::max(width, 0)) * std::max(height, 0) * 4;
  if (window_bytes > 0 && !ensure_segment(window_bytes, window_bytes)) shm_usable_ = false;
  // The rows the connection took are not needed again.
  if (shm_usable_) staging_ = {};
}

presenter::~presenter() { release_segment(); }

void presenter::release_segment() {
  if (segment_bytes_ == 0) return;
  wait_idle();
  XShmDetach(c_.dpy(), &segment_);
  XSync(c_.dpy(), False);
  shmdt(segment_.shmaddr);
  segment_ = {};
  segment_bytes_ = 0;
}

std::size_t shared_segment_size(std::size_t current, std::size_t needed, std::size_t window_bytes) {
  if (needed <= current && current <= window_bytes * 2) return current;
  return std::max(needed, window_bytes + window_bytes / 4);
}

bool presenter::ensure_segment(std::size_t needed, std::size_t window_bytes) {
  const std::size_t bytes = shared_segment_size(segment_bytes_, needed, window_bytes);
  if (bytes == segment_bytes_) return true;
  release_segment();
  const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
  if (id < 0) return false;
  void* addr = shmat(id, nullptr, 0);
  if (addr == reinterpret_cast<void*>(-1)) {
    shmctl(id, IPC_RMID, nullptr);
    return false;
  }
  segment_.shmid = id;
  segment_.shmaddr = static_cast<char*>(addr);
  segment_.readOnly = True;
  bool attached = false;
  {
    // A server in another IPC namespace cannot attach and says so.
    error_trap trap(c_.dpy());
    attached = XShmAttach(c_.dpy(), &segment_) && !trap.failed();
  }
  // Either way the id goes: the segment lives on while attached.
  shmctl(id, IPC_RMID, nullptr);
  if (!attached) {
    shmdt(addr);
    segment_ = {};
    return false;
  }
  segment_bytes_ = bytes;
  // The kernel gives the segment each of its pages when it is first written,
  // a fault for every page; written here, once the first frame is out, they
  // are not paid for by the frame after it (the first press's).
  std::memset(addr, 0, bytes);
  return true;
}

void presenter::wait_idle() {
  Display* dpy = c_.dpy();
  while (put_pending_) {
    XEvent e;
    const auto is_completion = [](Display*, XEvent* ev, XPointer self) -> Bool {
      const auto* p = reinterpret_cast<presenter*>(self);
      return ev->type == p->completion_type_ &&
             reinterpret_cast<XShmCompletionEvent*>(ev)->shmseg == p->segment_.shmseg;
    };
    if (XCheckIfEvent(dpy, &e, is_completion, reinterpret_cast<XPointer>(this))) break;
    // The server answers in order: anything it sent for a later request
    // means the put failed (the error handler reported it) and no
    // completion will come.
    if (LastKnownRequestProcessed(dpy) >= put_request_) break;
    pollfd p{ConnectionNumber(dpy), POLLIN, 0};
    poll(&p, 1, -1);
  }
  put_pending_ = false;
}

void presenter::present(Window w, int width, int height, const pixels_view& pixels, rect area) {
  area = clip_area(area, pixels, width, height);
  if (area.width == 0 || area.height == 0) return;
  // What the window needs at most; its size is within the screen's.
  const std::size_t window_pixels = static_cast<std::size_t>(std::max(width, 1)) * std::max(height, 1);
  if (shm_usable_) {
    wait_idle();
    const std::size_t bytes = static_cast<std::size_t>(area.width) * area.height * 4;
    if (ensure_segment(bytes, window_pixels * 4)) {
      present_shared(w, pixels, area);
      return;
    }
    shm_usable_ = false;  // not worth trying again for every frame
  }
  present_plain(w, pixels, area, window_pixels);
}

void presenter::present_shared(Window w, const pixels_view& pixels, rect area) {
  Display* dpy = c_.dpy();
  XImage* image = XShmCreateImage(dpy, c_.visual(), static_cast<unsigned>(c_.depth()), ZPixmap,
                                  segment_.shmaddr, &segment_, static_cast<unsigned>(area.width),
                                  static_cast<unsigned>(area.height));
  if (image == nullptr) {
    present_plain(w, pixels, area, static_cast<std::size_t>(area.width) * area.height);
    return;
  }
  convert_pixels(pixels, area, format_, reinterpret_cast<std::uint32_t*>(image->data),
                 image->bytes_per_line / 4);
  put_request_ = NextRequest(dpy);
  XShmPutImage(dpy, w, gc_, image, 0, 0, area.x, area.y, static_cast<unsigned>(area.width),
               static_cast<unsigned>(area.height), True);
  put_pending_ = true;
  image->data = nullptr;  // the segment is ours, not the image's
  XDestroyImage(image);
  XFlush(dpy);
}

void presenter::present_plain(Window w, const pixels_view& pixels, rect area, std::size_t window_pixels) {
  Display* dpy = c_.dpy();
  if (format_.is_native()) {
    // The buffer as it is: Xlib sends the area's rows straight from it.
    XImage* image = XCreateImage(dpy, c_.visual(), static_cast<unsigned>(c_.depth()), ZPixmap, 0,
                                 const_cast<char*>(reinterpret_cast<const char*>(pixels.pixels)),
                                 static_cast<unsigned>(area.x + area.width),
                                 static_cast<unsigned>(area.y + area.height), 32, pixels.stride * 4);
    if (image == nullptr) return;
    XPutImage(dpy, w, gc_, image, area.x, area.y, area.x, area.y, static_cast<unsigned>(area.width),
              static_cast<unsigned>(area.height));
    image->data = nullptr;
    XDestroyImage(image);
    XFlush(dpy);
    return;
  }
  // Like the segment, the staging rows follow the window back down.
  if (staging_.capacity() > window_pixels * 2) staging_ = {};
  staging_.resize(static_cast<std::size_t>(area.width) * area.height);
  convert_pixels(pixels, area, format_, staging_.data(), area.width);
  XImage* image = XCreateImage(dpy, c_.visual(), static_cast<unsigned>(c_.depth()), ZPixmap, 0,
                               reinterpret_cast<char*>(staging_.data()),
                               static_cast<unsigned>(area.width), static_cast<unsigned>(area.height),
                               32, area.width * 4);
  if (image == nullptr) return;
  // Xlib splits the image into requests the server accepts.
  XPutImage(dpy, w, gc_, image, 0, 0, area.x, area.y, static_cast<unsigned>(area.width),
            static_cast<unsigned>(area.height));
  image->data = nullptr;
  XDestroyImage(image);
  XFlush(dpy);
}

}  // namespace platform::x11
