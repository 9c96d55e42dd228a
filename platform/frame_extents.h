// The frame a window manager draws around a top-level window, for the
// backends that turn an outer rectangle (frame included) into a client area.
#pragma once

namespace platform {

// How far the frame reaches out from the client area on each side, in the
// order X window managers report it (_NET_FRAME_EXTENTS).
struct frame_extents {
  int left = 0;
  int right = 0;
  int top = 0;
  int bottom = 0;
  bool operator==(const frame_extents&) const = default;
};

}  // namespace platform
