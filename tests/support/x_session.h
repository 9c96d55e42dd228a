// A private X server for the tests that need one: Xvfb on a display it picks
// itself, openbox on it, and the test's own Xlib connection for looking at
// windows and sending input through XTest; and the child processes the tests
// start. Only the processes started here are ever stopped.
#pragma once

#include <X11/Xlib.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/box.h"

namespace test_support {

using namespace std::chrono_literals;

// Starts argv[0] (found on PATH) with the variables in `env` ("NAME=value",
// or "NAME" alone to remove it) changed from ours; its output goes to
// `log_path`. Like any exec, it inherits our descriptors that are not
// close-on-exec. It gets SIGTERM should this process die first.
pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env,
            const std::string& log_path);
// Waits up to `timeout` for `pid` to end; true with its wait status if it did.
bool wait_for_exit(pid_t pid, std::chrono::milliseconds timeout, int& status);
// SIGTERM, then SIGKILL if it lingers; reaps it.
void stop(pid_t pid);
// User plus system CPU time `pid` has used so far, in clock ticks.
long cpu_ticks(pid_t pid);
// Resident memory of `pid` in KiB; -1 once it is gone.
long resident_kib(pid_t pid);

// Polls `done` every few milliseconds until it holds or `timeout` passes.
bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds timeout = 5s);

std::string read_file(const std::string& path);
// A new directory under /tmp for one test's files.
std::string make_scratch_dir();

// 0x00RRGGBB pixels of a window's client area read back from the server.
struct snapshot {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;
  std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
  // True when some pixel inside `b` differs from `other`'s.
  bool differs_in(const snapshot& other, box b) const;
};

class x_session {
 public:
  // Logs go to `scratch`, a directory the caller removes; or, when empty,
  // to one of the session's own that goes with it. `screen` is Xvfb's
  // WIDTHxHEIGHTxDEPTH.
  explicit x_session(bool window_manager = true, const std::string& scratch = {},
                     const std::string& screen = "1024x768x24");
  ~x_session();
  x_session(const x_session&) = delete;
  x_session& operator=(const x_session&) = delete;

  const std::string& display_name() const { return name_; }
  Display* dpy() const { return dpy_; }
  const std::string& dir() const { return dir_; }  // scratch directory of this session
  // Ends the X server at once, as a crash would; our own connection goes first.
  void kill_server();

  Atom atom(const char* name) const;
  std::vector<long> cardinals(Window w, const char* property) const;
  std::vector<Atom> atom_list(Window w, const char* property) const;
  // The raw bytes of a property and, through `type`, its type's name.
  std::string bytes(Window w, const char* property, std::string* type = nullptr) const;
  bool has_atom(Window w, const char* property, const char* value) const;
  // The rectangle of the window with its frame: _NET_FRAME_EXTENTS around
  // the client's place on the root window.
  box frame_of(Window w) const;
  box client_of(Window w) const;  // client area, root coordinates
  int wm_state(Window w) const;   // WM_STATE's state, -1 when unset
  Window focused() const;
  std::vector<Window> managed_windows() const;  // _NET_CLIENT_LIST
  Window find_window(const std::string& title) const;  // by _NET_WM_NAME; 0 if none
  snapshot grab(Window w) const;

  // Input through XTest, as if from the keyboard and mouse.
  void key(KeySym sym, bool down) const;
  void tap(KeySym sym) const;
  void tap_with(KeySym modifier, KeySym sym) const;
  void click(Window w, int x, int y, unsigned button = 1) const;
  // Sets the RESOURCE_MANAGER string on the root window, as xrdb does.
  void set_resources(const std::string& resources) const;
  // Asks the window manager to close `w` as its close button does.
  void send_delete(Window w) const;
  void sync() const { XSync(dpy_, False); }
  // Sends `w` a _NET_WM_PING and waits for the answer, which its program
  // gives once it has handled everything queued before: milliseconds until
  // the answer, or -1 when none came within `timeout`.
  double ping(Window w, std::chrono::milliseconds timeout = 5s) const;

 private:
  void start_server(const std::string& screen);
  void start_window_manager();
  void shut_down();
  bool answers_frame_request() const;

  std::string dir_;
  bool own_dir_ = false;
  std::string name_;
  pid_t server_ = -1;
  pid_t wm_ = -1;
  Display* dpy_ = nullptr;
};

}  // namespace test_support
