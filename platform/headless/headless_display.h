// The display in memory, for tests: events are scripted in, presented pixels
// are read back out. It behaves like a simple window manager: a frame of
// fixed extents, activation when a window is shown normally, maximising to
// the screen.
//
// Has: windows with titles, class names and icons kept as asked; client
// sizes from the outer rectangle less a settable frame; user resizes and
// their exposure; activation and deactivation; scripted keys (with the
// repeat flag), clicks and any other event; a copy of every present and a
// count of them; settable pixels per inch, show command, screen size and
// system colours (the classic scheme until a test sets another); a hook when
// a window is shown.
// Has not: real time (waiting with nothing queued asks the first window to
// close, so a run ends when its script does), a keyboard focus of its own,
// input grabs, several screens.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <vector>

#include "platform/display.h"
#include "platform/frame_extents.h"

namespace platform {

class headless_display final : public display {
 public:
  struct window_state {
    window_request request;
    rect client;  // screen position and size of the client area
    bool shown = false;
    bool maximized = false;
    bool minimized = false;
    std::vector<std::uint32_t> screen;  // what has been presented, client-sized
    int presents = 0;
  };

  headless_display();

  // Settings a test chooses before the program starts.
  void set_pixels_per_inch(int ppi) { ppi_ = ppi; }
  void set_startup_show_command(show_command how) { show_ = how; }
  void set_frame(frame_extents f) { frame_ = f; }
  void set_screen_size(int width, int height) { screen_w_ = width; screen_h_ = height; }
  // The scheme system_colours() gives from now on; with `announce`, also
  // queues the colours_changed event a system sends when its scheme changes.
  void set_system_colours(const colour_scheme& scheme, bool announce = true);

  // Scripted input, in the order it should arrive.
  void push(event e);
  void push_key(window_id w, key k, bool down, unsigned modifiers = mod_none,
                bool auto_repeat = false);
  void push_click(window_id w, int x, int y);
  // Resizes the client area as a user dragging the frame would.
  void resize_client(window_id w, int width, int height);
  bool queue_empty() const { return queue_.empty(); }
  // Called each time a window is shown, once its own events are queued, so
  // that a script can answer a window that is not there yet (a message box).
  void set_on_show(std::function<void(window_id)> hook) { on_show_ = std::move(hook); }

  // What the program did.
  const window_state* window(window_id w) const;
  window_id last_window() const { return next_id_ - 1; }
  int total_presents() const { return total_presents_; }
  std::uint32_t pixel(window_id w, int x, int y) const;

  // display
  int pixels_per_inch() override { return ppi_; }
  colour_scheme system_colours() override { return colours_; }
  show_command startup_show_command() override { return show_; }
  window_id create_window(const window_request& request) override;
  void show_window(window_id w, show_command how) override;
  void destroy_window(window_id w) override;
  void set_title(window_id w, const std::string& utf8) override;
  rect client_rect(window_id w) override;
  rect client_rect_on_screen(window_id w) override { return at(w).client; }
  void present(window_id w, const pixels_view& pixels, rect area) override;
  bool poll_event(event& e) override;
  // With the script used up, asks the first window still open to close, so
  // that a program run to its end under a test always ends.
  event wait_event() override;
  // A queued event first; otherwise, never waiting, `other` when it has a
  // descriptor or a timeout, else as wait_event.
  bool wait_event_or(event& e, const wait_source& other) override;

 private:
  window_state& at(window_id w);
  // Queues the window's new client size, as a window manager reports it.
  void push_resize(window_id w);

  int ppi_ = 96;
  show_command show_ = show_command::normal;
  frame_extents frame_{.left = 4, .right = 4, .top = 23, .bottom = 4};
  int screen_w_ = 1024;
  int screen_h_ = 768;
  colour_scheme colours_ = classic_colour_scheme();
  std::map<window_id, window_state> windows_;
  std::deque<event> queue_;
  window_id next_id_ = 1;
  window_id active_ = 0;
  int total_presents_ = 0;
  std::function<void(window_id)> on_show_;
};

}  // namespace platform
