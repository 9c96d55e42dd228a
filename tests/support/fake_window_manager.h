// A window manager of the tests' own, on a thread and X connection of its
// own, that behaves as the real ones the program meets do: one that frames
// windows and reports its frame as it should, one that holds the screen and
// answers nothing, ones that lie or report the frame late, one without the
// WM_S0 selection, and one that knows no EWMH at all. Tests and benchmarks
// pick a behaviour by name, or set the knobs themselves.
#pragma once

#include <X11/Xlib.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace test_support {

// _NET_FRAME_EXTENTS in its own order.
struct frame_sides {
  long left = 0;
  long right = 0;
  long top = 0;
  long bottom = 0;
};

class fake_window_manager {
 public:
  struct behaviour {
    // Owns WM_S0 (a window manager that says so).
    bool holds_selection = true;
    // Sets _NET_SUPPORTED on the root; what it lists besides the usual
    // atoms (_NET_WM_NAME, _NET_WM_STATE, _NET_FRAME_EXTENTS, ...):
    bool lists_supported = true;
    bool lists_frame_request = true;  // _NET_REQUEST_FRAME_EXTENTS
    bool lists_maximize = true;       // _NET_WM_STATE_MAXIMIZED_VERT and _HORZ
    // Answers _NET_REQUEST_FRAME_EXTENTS by setting the extents.
    bool answers_frame_request = true;
    // Redirects map and configure requests: each window is reparented into
    // a frame of `frame`, gets WM_STATE, and is maximised when it asks and
    // the maximised states are listed. Otherwise the windows map themselves.
    bool manages = true;
    bool maps_frame_first = true;
    bool gives_focus = true;
    // Sets _NET_FRAME_EXTENTS on the windows it frames.
    bool reports_extents = true;
    frame_sides frame;
    // Reported first, instead of `frame`, which follows `change_after` later.
    std::optional<frame_sides> first_report;
    std::chrono::milliseconds change_after{0};
    // Not managing: sets `frame` as the extents of each top-level window it
    // sees mapped, as a manager that frames windows only when they map.
    bool reports_on_map = false;
    // A size asked for while the window is iconic is dropped.
    bool drops_configure_while_iconic = true;
  };

  // A manager that frames and reports `frame`, answering at once.
  static behaviour well_behaved(frame_sides frame);
  // Holds WM_S0 and lists in _NET_SUPPORTED all but
  // _NET_REQUEST_FRAME_EXTENTS and the maximised states, then does nothing.
  static behaviour silent();
  // Holds WM_S0, lists nothing, answers every frame request with `lie` and
  // does nothing else.
  static behaviour liar(frame_sides lie);
  // Holds WM_S0, lists _NET_FRAME_EXTENTS but not the request, and sets
  // `frame` on each top-level window once it is mapped.
  static behaviour frame_on_map(frame_sides frame);
  // Frames windows 20 pixels taller without holding WM_S0 or saying
  // anything in properties (as managers of the old school), mapping the
  // frame or the window first; gives nobody the focus.
  static behaviour without_selection(bool frame_first);
  // Frames with `frame`, but reports `first` first and `frame` a moment
  // (`after`) later, whether asked or not.
  static behaviour late_extents(frame_sides first, frame_sides frame, std::chrono::milliseconds after);
  // Lists EWMH and reports `frame` when it frames a window, but holds no
  // WM_S0, never answers a frame request, and drops sizes asked for while
  // a window is iconic.
  static behaviour no_selection(frame_sides frame);
  // Frames with `frame` and sets WM_STATE, and nothing of EWMH: no
  // _NET_SUPPORTED, no extents, no maximising; no WM_S0.
  static behaviour no_ewmh(frame_sides frame);

  // Connects to `display_name` and starts; throws std::runtime_error when it
  // cannot, or when it is not running within a few seconds.
  fake_window_manager(const std::string& display_name, behaviour b);
  // Stops and closes its connection: the server destroys its frames and
  // puts the windows it framed back on the root.
  ~fake_window_manager();
  fake_window_manager(const fake_window_manager&) = delete;
  fake_window_manager& operator=(const fake_window_manager&) = delete;

  // Shows an iconic window it manages again, as a task bar does when the
  // user clicks its entry.
  void restore(Window client);

 private:
  void run();
  void wake();

  std::string name_;
  behaviour b_;
  int wake_[2] = {-1, -1};
  std::atomic<bool> ready_{false};
  std::atomic<bool> failed_{false};
  std::atomic<bool> stop_{false};
  std::mutex lock_;
  std::vector<Window> restores_;  // asked for by the test thread
  std::thread thread_;
};

}  // namespace test_support
