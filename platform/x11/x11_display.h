// The display interface over Xlib: windows, their events and presenting,
// on one connection to the X server named by $DISPLAY.
#pragma once

#include <map>
#include <memory>

#include "platform/display.h"
#include "platform/x11/x11_connection.h"
#include "platform/x11/x11_events.h"
#include "platform/x11/x11_presenter.h"
#include "platform/x11/x11_startup.h"
#include "platform/x11/x11_window.h"

namespace platform::x11 {

// A window_id is the X window's id, so that tools and tests looking at the
// server find the window the program means.
class x11_display final : public display {
 public:
  x11_display();  // throws std::runtime_error when there is no usable display
  ~x11_display() override;

  const connection& conn() const { return *conn_; }
  // Both false until the first frame is presented: the first frame needs
  // neither, and asking for them costs round trips.
  bool uses_shared_memory() const { return presenter_.uses_shared_memory(); }
  bool detectable_auto_repeat() const { return detectable_repeat_; }

  int pixels_per_inch() override;
  show_command startup_show_command() override;
  window_id create_window(const window_request& request) override;
  void show_window(window_id w, show_command how) override;
  void destroy_window(window_id w) override;
  void set_title(window_id w, const std::string& utf8) override;
  rect client_rect(window_id w) override;
  rect client_rect_on_screen(window_id w) override;
  void present(window_id w, const pixels_view& pixels, rect area) override;
  bool poll_event(event& e) override;
  event wait_event() override;
  bool wait_event_or(event& e, const wait_source& other) override;

 private:
  window& at(window_id w);
  bool translate(const XEvent& xe, event& out);
  // The root window changed its size: the windows' bounds and places follow.
  void screen_changed(int width, int height);
  // What the first frame does not need, asked for once it is out: detectable
  // auto-repeat, the keymap, the shared segment, and the focus where no
  // window manager gives it.
  void settle(int width, int height);
  void take_focus(Window w);

  // Declared in the order they are needed; destroyed in reverse, so the
  // windows go before the segment and both before the connection.
  std::unique_ptr<connection> conn_;
  bool detectable_repeat_ = false;
  presenter presenter_;
  event_translator events_;
  startup_notification startup_;
  window_id first_window_ = 0;  // the one the launcher's start-up id is for
  bool settled_ = false;
  Window focus_pending_ = 0;  // mapped before settling, to be focused then
  std::map<window_id, std::unique_ptr<window>> windows_;
};

}  // namespace platform::x11
