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
//    downs, at most 32 (a second of the fastest repeat; a larger count was
//    never typed), and the previous-state bit the auto-repeat flag, so a
//    held Enter rolls on every repeat; modifiers from the key state at the
//    message;
//  - mouse buttons with capture while one is held, moves, the wheel in
//    whole notches; activation from WM_ACTIVATE;
//  - input (keys, buttons, moves, the wheel) only for a window that is
//    enabled: while a modal box is open its owner is disabled, and what is
//    posted to it then is dropped, as Windows drops the user's own input;
//  - a bounded queue of events: at most 1024 input events wait (presses,
//    moves and the wheel beyond that are dropped; a release follows its
//    press, queued or dropped with it); a client size, an exposed area, a
//    close request, a change of colours and an activation change wait at
//    most once each (the latest size and activation count, the areas are
//    joined) and are never dropped, so that what other programs
//    post while a system modal loop keeps the program's own loop from
//    running cannot grow without limit;
//  - the client size from the window itself (GetClientRect) whenever
//    WM_SIZE says it changed, whatever size the message carries, not while
//    minimised, and at most the virtual screen (the size of all monitors);
//    the window's picture follows it down as well as up (a larger one
//    comes with an expose of the client), and when it cannot
//    be had the window stays at the size it had, and the failure is thrown
//    once from the next poll_event or wait for the class library's loop to
//    show: nothing is thrown through Windows' call of the window procedure;
//  - WM_CLOSE as a close request, never closing by itself. While the
//    system's message box is open its owner is disabled, so the owner's
//    close button does nothing and Alt+F4 goes to the box, as for every
//    Windows program; a WM_CLOSE that another program sends to the owner
//    then (taskkill, a task manager's "end task") dismisses the box and the
//    request goes to the class library at once, so closing the main window
//    ends the program with exit code 0 there too, as it does on X11;
//  - the show command the process was started with (STARTUPINFO, as
//    nCmdShow), which the class library applies to the first showing only;
//  - pixels per inch from the screen's LOGPIXELSY (the manifest declares the
//    program DPI-aware, so Windows does not stretch it);
//  - the system's colours from GetSysColor, asked again after
//    WM_SYSCOLORCHANGE or WM_SETTINGCHANGE (a colours_changed event), so the
//    window follows the user's scheme, a High Contrast one included: with
//    HCF_HIGHCONTRASTON set nothing else changes, the program draws with
//    what GetSysColor gives;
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

#include <compare>
#include <cstdint>
#include <deque>
#include <exception>
#include <map>
#include <memory>
#include <set>

#include "platform/display.h"
#include "platform/win32/win32_input.h"
#include "platform/win32/win32_surface.h"

namespace platform::win32 {

class win32_display final : public display {
 public:
  win32_display();
  ~win32_display() override;

  int pixels_per_inch() override;
  colour_scheme system_colours() override;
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

  // The most events that wait to be taken.
  static constexpr std::size_t max_queued_events = 1024;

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
    std::uint32_t background = 0;  // where nothing was presented: the form's colour
    surface picture;
    wheel_accumulator wheel;
  };

  static LRESULT CALLBACK window_procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT on_message(window& win, UINT message, WPARAM wparam, LPARAM lparam);
  static bool accessibility_message(window& win, UINT message, WPARAM wparam, LPARAM lparam, LRESULT& answer);
  window& at(window_id w);
  const wchar_t* register_class(const std::string& class_name);
  void push(window& win, event e);
  // Queues `e` unless the rules of the queue drop it (see above).
  void queue(const event& e);
  // Whether input event `e` may be queued: the bound on input, and the
  // releases of what was pressed.
  bool take_input(const event& e);
  // Reads the client size from the window and takes it when it changed.
  void take_client_size(window& win);
  // What a window procedure could not do, to be thrown from the next take.
  void failed(std::exception_ptr failure);
  void throw_failure();
  // Dismisses the system's message box that is open, as its OK would.
  void end_message_box();
  void mouse(window& win, event::kind kind, mouse_button button, LPARAM lparam);
  // Takes one message from the thread's queue and dispatches it; with
  // `wait`, sleeps until there is one.
  bool pump(bool wait);

  HINSTANCE instance_ = nullptr;
  std::map<std::wstring, ATOM> classes_;
  std::map<window_id, std::unique_ptr<window>> windows_;
  window_id next_id_ = 1;
  std::deque<event> queue_;
  // A key or mouse button of a window, pressed as far as the queue knows.
  struct pressed {
    window_id window;
    bool is_key;
    int code;  // the key or the button
    auto operator<=>(const pressed&) const = default;
  };
  std::set<pressed> pressed_;  // pressed and queued, not yet released
  std::set<pressed> dropped_;  // pressed when the queue was full
  std::exception_ptr failure_;
  bool message_box_open_ = false;
  HWND message_box_owner_ = nullptr;
};

}  // namespace platform::win32
