// The display a program draws on and takes its input from: a narrow interface
// that the class library uses and each backend (X11, Win32, headless)
// implements.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/system_colours.h"

namespace platform {

// How a top-level window is first shown.
enum class show_command { normal, maximized, minimized_no_activate };

// The largest position (either sign) or size, in pixels, that a window or
// anything drawn in it may have on every backend: X11 carries coordinates
// and sizes in 16 bits.
constexpr int max_coordinate = 32767;

struct rect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;

  bool operator==(const rect&) const = default;
};

// Keys the class library tells apart; everything else arrives as `other`.
enum class key {
  other,
  enter,       // Return and keypad Enter
  space,
  tab,         // Tab and ISO Left Tab (Shift+Tab)
  escape,
  left,
  right,
  up,
  down,
  shift,
  control,
  alt,
};

enum modifier : unsigned {
  mod_none = 0,
  mod_shift = 1u << 0,
  mod_control = 1u << 1,
  mod_alt = 1u << 2,
};

enum class mouse_button { left, middle, right };

using window_id = std::uint32_t;  // 0 is no window

struct event {
  enum class kind {
    key_down,
    key_up,
    mouse_down,
    mouse_up,
    mouse_move,
    wheel,          // wheel_delta: +1 a notch away from the user (up), -1 towards
    activate,       // the window gained the keyboard focus
    deactivate,
    resize,         // client area is now width x height
    expose,         // `area` of the client must be drawn again
    close_request,  // the user asked to close the window
    colours_changed,  // system_colours() has changed; `window` is 0
  };
  kind type = kind::expose;
  window_id window = 0;
  key k = key::other;
  bool auto_repeat = false;     // key_down that the keyboard's repeat produced
  unsigned modifiers = mod_none;  // held while the event happened
  mouse_button button = mouse_button::left;
  int x = 0;  // pointer, client coordinates
  int y = 0;
  int wheel_delta = 0;
  int width = 0;  // resize
  int height = 0;
  rect area;      // expose
};

// 32-bit pixels 0x00RRGGBB, rows of `stride` pixels, top row first.
struct pixels_view {
  const std::uint32_t* pixels = nullptr;
  int width = 0;
  int height = 0;
  int stride = 0;
};

// An icon as premultiplied-free 0xAARRGGBB pixels, top row first.
struct icon_image {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> argb;
};

struct window_request {
  rect outer;              // screen position and outer size, frame included
  std::string title;       // UTF-8
  std::string class_name;  // the application's class, e.g. "Nubrel"
  window_id owner = 0;     // a dialog's main window; 0 for a main window
  bool modal = false;      // with owner: the owner takes no input meanwhile
  bool resizable = true;
  std::vector<icon_image> icons;
  // 0x00RRGGBB: what the window shows where nothing has been presented yet
  // (the form's colour, so that it never opens black).
  std::uint32_t background = 0;
};

// Something besides the window system that the event loop waits on (the
// accessibility bridge's connection): a descriptor to be readable or
// writable, and how long to wait at most.
struct wait_source {
  int descriptor = -1;  // none: only the timeout counts
  bool readable = false;
  bool writable = false;
  int timeout_ms = -1;  // -1: no limit
};

class display {
 public:
  virtual ~display() = default;

  // Pixels per inch the user asked for (96 when nothing says otherwise).
  virtual int pixels_per_inch() = 0;
  // The system's colours as they are now; the classic scheme where the
  // system has none. A colours_changed event says when to ask again.
  virtual colour_scheme system_colours() { return classic_colour_scheme(); }
  // How the environment asked the program's main window to be shown.
  virtual show_command startup_show_command() = 0;

  // Creates a hidden top-level window; its client size is what the outer
  // rectangle leaves once the frame is taken off.
  virtual window_id create_window(const window_request& request) = 0;
  virtual void show_window(window_id w, show_command how) = 0;
  virtual void destroy_window(window_id w) = 0;
  virtual void set_title(window_id w, const std::string& utf8) = 0;
  // Current client size of the window.
  virtual rect client_rect(window_id w) = 0;
  // The client area's place and size on the screen.
  virtual rect client_rect_on_screen(window_id w) = 0;

  // Copies `area` (client coordinates) of `pixels` onto the window.
  virtual void present(window_id w, const pixels_view& pixels, rect area) = 0;

  // Takes the next event if one is queued; never blocks. A failure in
  // something the system called back, where nothing may be thrown (a
  // window's picture that cannot be had), comes out of the next poll or
  // wait, once; the loop shows it and goes on.
  virtual bool poll_event(event& e) = 0;
  // Blocks until an event arrives; uses no CPU while waiting.
  virtual event wait_event() = 0;
  // The same, but also wakes when `other` is ready or its timeout is up:
  // true with an event in `e`, false when it was `other`.
  virtual bool wait_event_or(event& e, const wait_source& other) = 0;

  // Shows `text` in the platform's own modal message box, with the stop icon
  // and one OK button, owned by `owner` (0 for none), and returns once it is
  // dismissed; false at once where the platform has no such box, and the
  // class library then shows one of its own controls.
  virtual bool show_message_box(window_id owner, const std::string& caption,
                                const std::string& text) {
    (void)owner, (void)caption, (void)text;
    return false;
  }
};

// Opens the display of the platform the program was linked with; throws
// std::runtime_error with a one-line reason when it cannot.
std::unique_ptr<display> open_display();

}  // namespace platform
