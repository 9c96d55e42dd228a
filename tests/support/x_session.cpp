// Starting and stopping the tests' own Xvfb and openbox, and the small Xlib
// and XTest helpers the tests look and type through.
#include "tests/support/x_session.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

// Declared by hand so that spawn can copy the whole current environment before changing it.
extern char** environ;

namespace test_support {

// Neither argument vector is modified after the char* arrays are built, so the pointers into
// `vars` and `args` stay valid until exec.
pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env,
            const std::string& log_path) {
  std::vector<std::string> vars;
  // Each entry of `env` first removes any variable of the same name, then adds itself unless it is
  // a bare name. For example, {"DISPLAY=:5"} replaces any DISPLAY=... with DISPLAY=:5, and
  // {"DISPLAY"} only removes it.
  for (char** e = environ; *e; ++e) vars.emplace_back(*e);
  for (const std::string& change : env) {
    const std::string name = change.substr(0, change.find('='));
    // The comparison includes the '=' so that removing "DISP" does not also remove "DISPLAY=...".
    std::erase_if(vars, [&](const std::string& v) { return v.compare(0, name.size() + 1, name + "=") == 0; });
    if (change.find('=') != std::string::npos) vars.push_back(change);
  }
  std::vector<char*> envp;
  for (std::string& v : vars) envp.push_back(v.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = argv;
  std::vector<char*> argp;
  for (std::string& a : args) argp.push_back(a.data());
  argp.push_back(nullptr);

  // The log is close-on-exec, but its dup2 copies on 1 and 2 are not, so only the child's stdout
  // and stderr keep it after exec.
  const int log = open(log_path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (log < 0) throw std::runtime_error("cannot open " + log_path);
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid < 0) {
    close(log);
    throw std::runtime_error("cannot fork for " + argv[0]);
  }
  if (pid == 0) {
    // Should the tests die without stopping it, it goes too: a crashed test
    // leaves no server, window manager or program behind.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // If the parent died between fork and prctl, the death signal was never armed, so the child
    // gives up instead of outliving the tests.
    if (getppid() != parent) _exit(127);
    const int null = open("/dev/null", O_RDONLY);
    dup2(null, 0);
    dup2(log, 1);
    dup2(log, 2);
    // On success this does not return; 127 reports a failed exec through the wait status.
    execvpe(argp[0], argp.data(), envp.data());
    _exit(127);
  }
  // The parent keeps no copy of the log; the child holds it open through its own descriptors.
  close(log);
  return pid;
}

bool wait_for_exit(pid_t pid, std::chrono::milliseconds timeout, int& status) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // With WNOHANG, 0 means still running; a negative result (not our child, or already reaped)
    // ends the wait at once as not exited.
    const pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) return true;
    if (r < 0 || std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(5ms);
  }
}

// Returns without signalling when the process has already ended, and reaps it either way, so no
// zombie is left.
void stop(pid_t pid) {
  if (pid <= 0) return;
  int status = 0;
  if (waitpid(pid, &status, WNOHANG) == pid) return;
  kill(pid, SIGTERM);
  // The child gets five seconds to handle SIGTERM before the SIGKILL and the blocking waitpid.
  if (wait_for_exit(pid, 5s, status)) return;
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
}

long cpu_ticks(pid_t pid) {
  const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
  // Fields after the parenthesised name; utime and stime are the 14th and 15th.
  std::istringstream in(stat.substr(stat.rfind(')') + 2));
  std::string field;
  long utime = 0;
  long stime = 0;
  // Reading stops at field 15, or earlier if the stream runs out, which leaves the missing times
  // at 0.
  for (int i = 3; i <= 15 && in >> field; ++i) {
    if (i == 14) utime = std::stol(field);
    if (i == 15) stime = std::stol(field);
  }
  return utime + stime;
}

long resident_kib(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);) {
    // The value after "VmRSS:" is parsed by stol, which skips the leading spaces and stops at "
    // kB". When the file cannot be opened (process gone), the loop reads nothing and -1 is
    // returned.
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

// `done` is checked once before the deadline is looked at, so a zero timeout still gives it one
// try.
bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(5ms);
  }
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Pixels of `b` outside either snapshot are skipped, so a box reaching past an edge compares only
// the overlap; an empty box gives false.
bool snapshot::differs_in(const snapshot& other, box b) const {
  for (int y = b.y; y < b.y + b.height; ++y) {
    for (int x = b.x; x < b.x + b.width; ++x) {
      if (x < width && y < height && x < other.width && y < other.height && at(x, y) != other.at(x, y)) {
        return true;
      }
    }
  }
  return false;
}

namespace {

// Reads the display number Xvfb writes to -displayfd once it accepts clients.
std::string read_display_number(int fd) {
  // Xvfb writes the number followed by a newline, read one byte at a time until the newline.
  std::string number;
  const auto deadline = std::chrono::steady_clock::now() + 15s;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) throw std::runtime_error("Xvfb did not report its display");
    pollfd p{fd, POLLIN, 0};
    // A poll timeout or error just loops back to the deadline check, which raises the "did not
    // report" error once the 15 seconds are spent.
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char c = 0;
    const ssize_t n = read(fd, &c, 1);
    // End of file is only seen because the parent closed its copy of the write end, so Xvfb
    // exiting closes the last writer.
    if (n <= 0) throw std::runtime_error("Xvfb ended before reporting its display");
    if (c == '\n') return number;
    number += c;
  }
}

// The tests look at windows that may go at any moment (a program that just
// ended); a request about one that is gone is no reason to end the tests.
int ignore_x_error(Display*, XErrorEvent*) { return 0; }

}  // namespace

// Openbox owns the selection a moment before it handles client messages,
// and a request sent in between is lost; this one asks and waits briefly.
bool x_session::answers_frame_request() const {
  // The probe is never mapped: it only has to carry the _NET_FRAME_EXTENTS property the window
  // manager sets in answer.
  const Window root = DefaultRootWindow(dpy_);
  const Window probe = XCreateSimpleWindow(dpy_, root, 0, 0, 10, 10, 0, 0, 0);
  XSelectInput(dpy_, probe, PropertyChangeMask);
  XEvent request{};
  request.xclient.type = ClientMessage;
  request.xclient.window = probe;
  request.xclient.message_type = atom("_NET_REQUEST_FRAME_EXTENTS");
  request.xclient.format = 32;
  // Sent to the root with the substructure masks, which is where a window manager listens for such
  // requests.
  XSendEvent(dpy_, root, False, SubstructureNotifyMask | SubstructureRedirectMask, &request);
  XFlush(dpy_);
  const bool answered = wait_until([&] { return cardinals(probe, "_NET_FRAME_EXTENTS").size() == 4; }, 200ms);
  XDestroyWindow(dpy_, probe);
  // XSync makes sure the probe is destroyed on the server before the next attempt creates another.
  XSync(dpy_, False);
  return answered;
}

std::string make_scratch_dir() {
  // mkdtemp fills in the X's in place, and the returned string is a copy of the finished name.
  char tmpl[] = "/tmp/nubrel-x-XXXXXX";
  if (!mkdtemp(tmpl)) throw std::runtime_error("cannot make a scratch directory");
  return tmpl;
}

// own_dir_ is true only when the directory was made here, so shut_down removes it only in that
// case.
x_session::x_session(bool window_manager, const std::string& scratch, const std::string& screen)
    : dir_(scratch.empty() ? make_scratch_dir() : scratch), own_dir_(scratch.empty()) {
  // A constructor that throws gets no destructor call, so this handler runs shut_down itself to
  // stop whatever had started.
  try {
    // Servers starting side by side can race for a display number, and the
    // loser gives up; it gets another go.
    for (int attempt = 1;; ++attempt) {
      try {
        start_server(screen);
        break;
      } catch (const std::runtime_error&) {
        // Only runtime_error triggers a retry, three tries in all; any other exception goes
        // straight to the outer handler.
        if (attempt == 3) throw;
      }
    }
    if (window_manager) start_window_manager();
  } catch (...) {
    shut_down();
    throw;
  }
}

void x_session::start_server(const std::string& screen) {
  int fds[2];
  // Both ends are close-on-exec so Xvfb inherits neither by accident; the next line clears the
  // flag only on the write end it must keep.
  if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  fcntl(fds[1], F_SETFD, 0);  // Xvfb writes its display number here
  std::string number;
  try {
    server_ = spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", screen,
                     "+extension", "XTEST", "+extension", "DAMAGE", "+extension", "MIT-SHM",
                     "-nolisten", "tcp", "-noreset"},
                    {}, dir_ + "/xvfb.log");
    // Closing the parent's write end leaves Xvfb as the only writer, so read_display_number sees
    // end of file if Xvfb dies.
    close(fds[1]);
    fds[1] = -1;
    number = read_display_number(fds[0]);
  } catch (...) {
    close(fds[0]);
    if (fds[1] >= 0) close(fds[1]);
    stop(server_);
    // The server is reset to -1 so that a later shut_down or retry does not signal a pid that was
    // already reaped.
    server_ = -1;
    throw;
  }
  close(fds[0]);
  name_ = ":" + number;
  // The handler is process-wide and set before connecting, so errors on this connection are
  // ignored from the start.
  XSetErrorHandler(ignore_x_error);
  dpy_ = XOpenDisplay(name_.c_str());
  if (!dpy_) throw std::runtime_error("cannot connect to our own Xvfb on " + name_);
}

void x_session::start_window_manager() {
  // XDG_CONFIG_HOME and _DIRS point where there is nothing, so that no
  // configuration of the user's or the system's is read besides ours.
  wm_ = spawn({"openbox", "--config-file", NUBREL_SOURCE_DIR "/tests/support/openbox-rc.xml"},
              {"DISPLAY=" + name_, "XDG_CONFIG_HOME=" + dir_, "XDG_CONFIG_DIRS=" + dir_},
              dir_ + "/openbox.log");
  // Per ICCCM, a window manager for screen 0 owns WM_S0. Owning it is not enough (see
  // answers_frame_request), so both conditions are polled for up to 15 seconds.
  const Atom selection = XInternAtom(dpy_, "WM_S0", False);
  const bool up = wait_until(
      [&] { return XGetSelectionOwner(dpy_, selection) != None && answers_frame_request(); }, 15s);
  if (!up) {
    // The openbox log goes into the message so that a failure shows why the window manager did not
    // start.
    throw std::runtime_error("openbox did not take over the screen: " + read_file(dir_ + "/openbox.log"));
  }
}

x_session::~x_session() { shut_down(); }

// Can be called again safely: each resource is reset after release, and own_dir_ is cleared so the
// directory is removed at most once. That lets both the constructor's handler and the destructor
// call it.
void x_session::shut_down() {
  if (dpy_) XCloseDisplay(dpy_);
  dpy_ = nullptr;
  stop(wm_);
  wm_ = -1;
  stop(server_);
  server_ = -1;
  if (own_dir_) std::filesystem::remove_all(dir_);
  own_dir_ = false;
}

void x_session::kill_server() {
  // The connection is closed before the kill, so no later request of ours is sent over a
  // connection whose server has died.
  if (dpy_) XCloseDisplay(dpy_);
  dpy_ = nullptr;
  if (server_ > 0) {
    kill(server_, SIGKILL);
    int status = 0;
    waitpid(server_, &status, 0);
  }
  // wm_ stays as it is, so a later shut_down still stops the window manager.
  server_ = -1;
}

// With only_if_exists False, the server creates the atom if it does not exist yet.
Atom x_session::atom(const char* name) const { return XInternAtom(dpy_, name, False); }

namespace {

// Owns the buffer XGetWindowProperty returns and frees it with XFree. A missing property leaves
// type None, format 0 and no data.
struct property {
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned char* data = nullptr;
  property(Display* dpy, Window w, Atom name) {
    unsigned long after = 0;
    // The length is counted in 32-bit units, so up to 4 MiB is read; anything beyond that is not
    // read.
    if (XGetWindowProperty(dpy, w, name, 0, 1 << 20, False, AnyPropertyType, &type, &format, &count,
                           &after, &data) != Success) {
      data = nullptr;
      count = 0;
    }
  }
  ~property() {
    if (data) XFree(data);
  }
};

}  // namespace

std::vector<long> x_session::cardinals(Window w, const char* name) const {
  property p(dpy_, w, atom(name));
  if (p.format != 32) return {};
  // Xlib hands format-32 items back as an array of C long whatever the platform's width, hence
  // long here rather than a 32-bit type.
  const long* v = reinterpret_cast<const long*>(p.data);
  return std::vector<long>(v, v + p.count);
}

std::vector<Atom> x_session::atom_list(Window w, const char* name) const {
  property p(dpy_, w, atom(name));
  if (p.format != 32 || p.type != XA_ATOM) return {};
  const Atom* v = reinterpret_cast<const Atom*>(p.data);
  return std::vector<Atom>(v, v + p.count);
}

std::string x_session::bytes(Window w, const char* name, std::string* type) const {
  property p(dpy_, w, atom(name));
  if (type) {
    // XGetAtomName returns a buffer that must be freed with XFree, freed just below; a missing
    // property gives an empty type name.
    char* n = p.type != None ? XGetAtomName(dpy_, p.type) : nullptr;
    *type = n ? n : "";
    if (n) XFree(n);
  }
  // Only 8-bit data is returned as bytes; a property of any other format gives an empty string.
  if (p.format != 8 || !p.data) return {};
  return std::string(reinterpret_cast<const char*>(p.data), p.count);
}

bool x_session::has_atom(Window w, const char* name, const char* value) const {
  const Atom wanted = atom(value);
  for (const Atom a : atom_list(w, name)) {
    if (a == wanted) return true;
  }
  return false;
}

box x_session::client_of(Window w) const {
  int x = 0;
  int y = 0;
  Window child = 0;
  // XGetGeometry's x and y are relative to the parent, which under a reparenting window manager is
  // the frame; translating the origin to the root gives the absolute position.
  XTranslateCoordinates(dpy_, w, DefaultRootWindow(dpy_), 0, 0, &x, &y, &child);
  Window root = 0;
  int gx = 0;
  int gy = 0;
  unsigned width = 0;
  unsigned height = 0;
  unsigned border = 0;
  unsigned depth = 0;
  XGetGeometry(dpy_, w, &root, &gx, &gy, &width, &height, &border, &depth);
  return {x, y, static_cast<int>(width), static_cast<int>(height)};
}

box x_session::frame_of(Window w) const {
  box b = client_of(w);
  const auto e = cardinals(w, "_NET_FRAME_EXTENTS");
  if (e.size() != 4) return b;
  // The extents are left, right, top, bottom. Example: client at 100,50 with size 200x100 and
  // extents 4,4,23,4 gives a frame at 96,27 of size 208x127.
  return {b.x - static_cast<int>(e[0]), b.y - static_cast<int>(e[2]),
          b.width + static_cast<int>(e[0] + e[1]), b.height + static_cast<int>(e[2] + e[3])};
}

int x_session::wm_state(Window w) const {
  const auto v = cardinals(w, "WM_STATE");
  // The first field of WM_STATE is the ICCCM state (1 for normal, 3 for iconic).
  return v.empty() ? -1 : static_cast<int>(v[0]);
}

Window x_session::focused() const {
  Window w = 0;
  int revert = 0;
  XGetInputFocus(dpy_, &w, &revert);
  return w;
}

std::vector<Window> x_session::managed_windows() const {
  std::vector<Window> out;
  for (const long w : cardinals(DefaultRootWindow(dpy_), "_NET_CLIENT_LIST")) {
    out.push_back(static_cast<Window>(w));
  }
  return out;
}

Window x_session::find_window(const std::string& title) const {
  for (const Window w : managed_windows()) {
    // The first window whose _NET_WM_NAME equals `title` byte for byte is returned.
    if (bytes(w, "_NET_WM_NAME") == title) return w;
  }
  return 0;
}

snapshot x_session::grab(Window w) const {
  const box b = client_of(w);
  snapshot s;
  XImage* image = XGetImage(dpy_, w, 0, 0, static_cast<unsigned>(b.width),
                            static_cast<unsigned>(b.height), AllPlanes, ZPixmap);
  // A window that has gone (its errors are ignored) gives an empty 0x0 snapshot instead of an
  // exception.
  if (!image) return s;
  s.width = b.width;
  s.height = b.height;
  s.pixels.resize(static_cast<std::size_t>(b.width) * b.height);
  for (int y = 0; y < b.height; ++y) {
    for (int x = 0; x < b.width; ++x) {
      s.pixels[static_cast<std::size_t>(y) * b.width + x] =
          static_cast<std::uint32_t>(XGetPixel(image, x, y)) & 0xffffff;
    }
  }
  XDestroyImage(image);
  return s;
}

void x_session::key(KeySym sym, bool down) const {
  const KeyCode code = XKeysymToKeycode(dpy_, sym);
  // A keycode of 0 means the current keymap has no key for this keysym.
  if (code == 0) throw std::runtime_error("no key gives keysym " + std::to_string(sym));
  XTestFakeKeyEvent(dpy_, code, down ? True : False, CurrentTime);
  // The flush sends each fake event at once instead of leaving it in Xlib's buffer.
  XFlush(dpy_);
}

void x_session::tap(KeySym sym) const {
  key(sym, true);
  key(sym, false);
}

void x_session::tap_with(KeySym modifier, KeySym sym) const {
  key(modifier, true);
  tap(sym);
  // The modifier is held down for both the press and the release of `sym`.
  key(modifier, false);
}

void x_session::click(Window w, int x, int y, unsigned button) const {
  int rx = 0;
  int ry = 0;
  Window child = 0;
  // XTest moves the pointer in root coordinates, so the window-relative point is translated first.
  XTranslateCoordinates(dpy_, w, DefaultRootWindow(dpy_), x, y, &rx, &ry, &child);
  XTestFakeMotionEvent(dpy_, DefaultScreen(dpy_), rx, ry, CurrentTime);
  XTestFakeButtonEvent(dpy_, button, True, CurrentTime);
  XTestFakeButtonEvent(dpy_, button, False, CurrentTime);
  XFlush(dpy_);
}

void x_session::set_resources(const std::string& resources) const {
  XChangeProperty(dpy_, DefaultRootWindow(dpy_), XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(resources.data()),
                  static_cast<int>(resources.size()));
  // XSync returns only after the server has stored the property, so the program can read it right
  // away.
  XSync(dpy_, False);
}

void x_session::send_delete(Window w) const {
  // _NET_CLOSE_WINDOW: the window manager sends WM_DELETE_WINDOW on, as
  // when the user presses the close button of the frame.
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = w;
  e.xclient.message_type = atom("_NET_CLOSE_WINDOW");
  e.xclient.format = 32;
  // data.l[0] is the timestamp EWMH asks for, here CurrentTime.
  e.xclient.data.l[0] = CurrentTime;
  e.xclient.data.l[1] = 2;  // from a pager or the like, acting for the user
  XSendEvent(dpy_, DefaultRootWindow(dpy_), False, SubstructureNotifyMask | SubstructureRedirectMask, &e);
  XFlush(dpy_);
}

}  // namespace test_support

namespace test_support {

namespace {

// Identifies the expected answer: the root window it arrives on, the _NET_WM_PING atom, and this
// ping's id.
struct ping_reply {
  Window root;
  long protocol;
  long id;
};

// Matches only the answer to one ping, so that other client messages to the
// root window (a launcher's start-up messages) stay queued for the test.
Bool IsPingReply(Display*, XEvent* e, XPointer arg) {
  const auto* want = reinterpret_cast<const ping_reply*>(arg);
  // Comparing the id too means a late answer to an earlier ping is not taken for this one.
  return e->type == ClientMessage && e->xclient.window == want->root && e->xclient.data.l[0] == want->protocol &&
         e->xclient.data.l[1] == want->id;
}

}  // namespace

double x_session::ping(Window w, std::chrono::milliseconds timeout) const {
  const Window root = DefaultRootWindow(dpy_);
  // The answer comes to the root window; whatever else the test selected
  // there stays selected.
  XWindowAttributes a;
  // An EWMH client returns the ping to the root with SubstructureNotify|SubstructureRedirect, so
  // this connection must select SubstructureNotify there to receive it; the existing mask bits are
  // kept and the mask is not restored afterwards.
  const long selected = XGetWindowAttributes(dpy_, root, &a) ? a.your_event_mask : 0;
  if ((selected & SubstructureNotifyMask) == 0) XSelectInput(dpy_, root, selected | SubstructureNotifyMask);
  // Shared by all sessions in the process, so each ping's id differs from every earlier one.
  static long serial = 1000;
  const long id = ++serial;
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = w;
  e.xclient.message_type = atom("WM_PROTOCOLS");
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(atom("_NET_WM_PING"));
  e.xclient.data.l[1] = id;
  // Per EWMH, data.l[2] names the window being pinged.
  e.xclient.data.l[2] = static_cast<long>(w);
  // The clock starts before the send, so the time includes the request's trip.
  const auto start = std::chrono::steady_clock::now();
  // With an empty event mask, the event goes to the client that created `w`, not to the window
  // manager.
  XSendEvent(dpy_, w, False, NoEventMask, &e);
  XFlush(dpy_);
  ping_reply want{root, e.xclient.data.l[0], id};
  const auto deadline = start + timeout;
  for (;;) {
    XEvent in;
    // XCheckIfEvent only searches events already queued and never blocks, so the loop waits for
    // more itself.
    if (XCheckIfEvent(dpy_, &in, IsPingReply, reinterpret_cast<XPointer>(&want))) {
      return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return -1;
    // Sleeps until the server sends something, then reads it into the queue.
    pollfd p{ConnectionNumber(dpy_), POLLIN, 0};
    // The wait is at most 50 ms, so the deadline is checked again at least that often.
    poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 50)));
    // Reads whatever has arrived on the socket into Xlib's queue, where the next XCheckIfEvent can
    // find it.
    XEventsQueued(dpy_, QueuedAfterReading);
  }
}

}  // namespace test_support
