// Another client on the same X display that works against the program: it
// sends synthetic events to the program's windows, sets the properties the
// program reads, moves, resizes, reparents, unmaps and destroys its windows,
// and can play a window manager that lies or half manages.
#pragma once

#include <X11/Xlib.h>

#include <atomic>
#include <string>
#include <thread>

namespace hostile {

// _NET_FRAME_EXTENTS in its own order: left, right, top, bottom.
struct extents {
  long left = 0;
  long right = 0;
  long top = 0;
  long bottom = 0;
};

class client {
 public:
  // Connects to `display_name`; throws std::runtime_error when it cannot.
  explicit client(const std::string& display_name);
  // Stops the window manager it plays, if any, and closes its connections;
  // the server then destroys its windows (and frames) as a dying client's.
  ~client();
  client(const client&) = delete;
  client& operator=(const client&) = delete;

  Display* dpy() const { return dpy_; }
  void sync() const { XSync(dpy_, False); }

  // A ConfigureNotify with send_event set, as any client may send one.
  void send_configure(Window w, int x, int y, int width, int height) const;
  // A KeyPress and its release with send_event set, stamped `time`.
  void send_key(Window w, KeySym sym, Time time) const;
  void resize(Window w, int width, int height) const;
  void unmap(Window w) const;
  void destroy(Window w) const;
  // Creates a window of its own and moves `w` into it; returns that window.
  Window reparent_into_new(Window w) const;
  // The server's time now: a property change on a window of its own, read
  // back from the PropertyNotify.
  Time server_time() const;

  // Playing a window manager, on a thread and connection of its own, until
  // this client goes. Only one of the two at a time.
  //
  // Holds WM_S0 and answers every _NET_REQUEST_FRAME_EXTENTS with `e`, and
  // nothing else.
  void lie_about_frames(extents e);
  // Holds WM_S0, lists in _NET_SUPPORTED what it reports but not
  // _NET_REQUEST_FRAME_EXTENTS, never answers that request, and sets
  // _NET_FRAME_EXTENTS to `e` on each top-level window once it is mapped,
  // as a manager that frames windows only when it maps them.
  void frame_on_map(extents e);
  // Redirects the root's map requests without holding WM_S0 (as window
  // managers of the old school do): each window is reparented into a frame
  // 20 pixels taller, and the window and its frame are mapped, the frame
  // first or the window first. Gives nobody the focus.
  void manage_without_selection(bool frame_first);

 private:
  enum class manager { liar, framer_on_map, without_selection };
  void start(manager kind, extents e, bool frame_first);
  void run_manager(manager kind, extents e, bool frame_first);

  std::string name_;
  Display* dpy_ = nullptr;
  Window own_ = 0;  // a window of its own, for server_time
  std::atomic<bool> ready_{false};
  std::atomic<bool> stop_{false};
  std::thread manager_;
};

}  // namespace hostile
