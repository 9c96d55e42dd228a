// The display interface over user32 and GDI, for Windows.
//
// What it does:
//  - top-level windows of a registered class (WS_OVERLAPPEDWINDOW, or without
//    the sizing frame and maximise box when not resizable), created at the
//    stored place with the stored outer size: Windows takes the outer size
//    itself, frame included, so nothing is guessed; owned and modal windows
//    disable their owner while they are shown;
//  - the class's icon from the executable's icon resource MAINICON (large
//    and small), which Explorer and the task bar show too; the icons in a
//    window_request are not used;
//  - painting in WM_PAINT from a DIB section holding what was last presented,
//    so the window stays drawn while a system modal loop runs;
//  - keys from WM_KEYDOWN/WM_KEYUP (and the SYS ones, which also go on to
//    Windows, so Alt+F4 closes): the repeat count becomes that many key
//    downs and the previous-state bit the auto-repeat flag, so a held Enter
//    rolls on every repeat; modifiers from the key state at the message;
//  - mouse buttons with capture while one is held, moves, the wheel in
//    whole notches; activation from WM_ACTIVATE; client size from WM_SIZE
//    (not while minimised, when the client is empty); WM_CLOSE as a close
//    request, never closing by itself;
//  - the show command the process was started with (STARTUPINFO, as
//    nCmdShow), which the class library applies to the first showing only;
//  - pixels per inch from the screen's LOGPIXELSY (the manifest declares the
//    program DPI-aware, so Windows does not stretch it);
//  - the message box as the system's: MessageBoxW with the stop icon and one
//    OK button, owned by the given window.
//  - waiting on something besides the window messages only by its timeout;
//  - screen readers: WM_GETOBJECT goes to the process's accessibility bridge
//    (object_requests.h), and the message the bridge posts when a reader's
//    request waits wakes the loop with an empty expose.
// What it does not: no WM_DPICHANGED (one DPI for the whole run, as the
// system-aware manifest says), no WM_CHAR text input, no per-monitor DPI.
#pragma once

#include <windows.h>

#include <deque>
#include <map>
#include <memory>

#include "platform/display.h"
#include "platform/win32/win32_input.h"
#include "platform/win32/win32_surface.h"

namespace platform::win32 {

class win32_display final : public display {
 public:
  win32_display();
  ~win32_display() override;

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
  bool show_message_box(window_id owner, const std::string& caption, const std::string& text) override;

  // The window's handle, for tests; null when there is no such window.
  HWND handle(window_id w) const;

 private:
  struct window {
    win32_display* display = nullptr;
    window_id id = 0;
    HWND hwnd = nullptr;
    HWND owner = nullptr;
    bool modal = false;
    int client_width = 0;   // the last size that was not minimised
    int client_height = 0;
    unsigned buttons_down = 0;  // mouse buttons held, one bit each
    surface picture;
    wheel_accumulator wheel;
  };

  static LRESULT CALLBACK window_procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT on_message(window& win, UINT message, WPARAM wparam, LPARAM lparam);
  static bool accessibility_message(window& win, UINT message, WPARAM wparam, LPARAM lparam, LRESULT& answer);
  window& at(window_id w);
  const wchar_t* register_class(const std::string& class_name);
  void push(window& win, event e);
  void mouse(window& win, event::kind kind, mouse_button button, LPARAM lparam);
  // Takes one message from the thread's queue and dispatches it; with
  // `wait`, sleeps until there is one.
  bool pump(bool wait);

  HINSTANCE instance_ = nullptr;
  std::map<std::wstring, ATOM> classes_;
  std::map<window_id, std::unique_ptr<window>> windows_;
  window_id next_id_ = 1;
  std::deque<event> queue_;
};

}  // namespace platform::win32
