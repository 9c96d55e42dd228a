// Putting rectangles of the program's 0x00RRGGBB back buffer onto windows:
// through a shared memory segment (MIT-SHM) when the server is local and
// offers it, through the connection (XPutImage) otherwise.
#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>

#include <cstdint>
#include <vector>

#include "platform/display.h"
#include "platform/x11/x11_connection.h"

namespace platform::x11 {

// How the server wants a pixel laid out in a ZPixmap image of 32 bits a pixel.
struct pixel_format {
  std::uint32_t red_mask = 0xff0000;
  std::uint32_t green_mask = 0x00ff00;
  std::uint32_t blue_mask = 0x0000ff;
  std::uint32_t fill = 0;      // bits set in every pixel: the alpha of a depth-32 visual
  bool swap_bytes = false;     // the server's byte order is not ours
  // The server takes our 0x00RRGGBB pixels as they are.
  bool is_native() const {
    return red_mask == 0xff0000 && green_mask == 0x00ff00 && blue_mask == 0x0000ff && fill == 0 && !swap_bytes;
  }
};

pixel_format pixel_format_of(Visual* visual, int depth, bool server_lsb_first);

// Copies `area` of `src` (already clipped to it) into `dst`, whose rows are
// `dst_stride` pixels apart and whose first pixel is the area's top left.
void convert_pixels(const pixels_view& src, rect area, const pixel_format& f, std::uint32_t* dst,
                    int dst_stride);

// The part of `area` that lies inside both the buffer and a w x h window.
rect clip_area(rect area, const pixels_view& pixels, int window_width, int window_height);

// The size the shared segment should have, in bytes, for a put of `needed`
// bytes to a window of `window_bytes` when it has `current` now: `current`
// while that holds the put and is at most twice the window; otherwise the
// window and a quarter more (room to grow while the frame is dragged), at
// least `needed`. So the segment follows the window up and down.
std::size_t shared_segment_size(std::size_t current, std::size_t needed, std::size_t window_bytes);

class presenter {
 public:
  // With `try_shared_memory` false it goes through the connection, as it
  // does for a remote server, until start_shared_memory is called.
  explicit presenter(const connection& c, bool try_shared_memory = true);
  ~presenter();
  presenter(const presenter&) = delete;
  presenter& operator=(const presenter&) = delete;

  // Puts `area` of `pixels` onto `w` (client coordinates), clipped to the
  // buffer and to the window's `width` x `height`.
  void present(Window w, int width, int height, const pixels_view& pixels, rect area);
  bool uses_shared_memory() const { return shm_usable_; }
  // Asks the server for MIT-SHM (where it is local) and makes the segment
  // for a window of `width` x `height` now, so that the next put needs no
  // round trip. Nothing when it is already in use or cannot be.
  void start_shared_memory(int width, int height);
  // Bytes of the shared segment now; 0 when there is none.
  std::size_t shared_bytes() const { return segment_bytes_; }
  // Returns once the server has finished reading the shared segment, so
  // that it can be written again or the window it went to destroyed.
  void wait_idle();

 private:
  bool ensure_segment(std::size_t needed, std::size_t window_bytes);
  void release_segment();
  void present_shared(Window w, const pixels_view& pixels, rect area);
  void present_plain(Window w, const pixels_view& pixels, rect area, std::size_t window_pixels);

  const connection& c_;
  GC gc_;
  pixel_format format_;
  bool shm_usable_ = false;
  bool shm_asked_ = false;  // the server was asked for MIT-SHM
  int completion_type_ = 0;  // event type of ShmCompletion
  XShmSegmentInfo segment_{};
  std::size_t segment_bytes_ = 0;
  bool put_pending_ = false;
  unsigned long put_request_ = 0;  // sequence number of the pending XShmPutImage
  std::vector<std::uint32_t> staging_;  // rows for XPutImage
};

}  // namespace platform::x11
