// The X11 backend in this process against a private Xvfb and openbox: the
// window's place and properties, keys and mouse through XTest, presenting,
// pixel density, show commands, pings and failures; what every backend does
// alike is the display conformance suite's (tests/platform).
// GoogleTest before Xlib, whose macros (None, Bool) would break it.
#include <gtest/gtest.h>

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <thread>

#include "platform/process.h"
#include "platform/x11/x11_display.h"
#include "platform/x11/x11_presenter.h"
#include "tests/platform/x11/x11_keys.h"
#include "tests/support/fake_window_manager.h"
#include "tests/support/key_presses.h"
#include "tests/support/x_session.h"

namespace {

using namespace test_support;
using platform::key;
using kind = platform::event::kind;

// Fixture giving each test a fresh X session and, once Open is called, an X11 display made by the
// backend's own factory; every polled event is kept in events_ so a test can search it afterwards.
class BackendTest : public ::testing::Test {
 protected:
  // Each test starts with a window manager on a 1024x768 24-bit screen; a test needing another
  // setup calls Start again, which throws this session away first.
  void SetUp() override { Start(true); }
  void TearDown() override {
    // The display is released before the session so its connection closes while the server it
    // talks to still exists.
    display_.reset();
    x_.reset();
  }

  // Clears the old display and session in the same order as TearDown, then points DISPLAY at the
  // new session so open_display finds it. NUBREL_SHOW_COMMAND is unset so startup_show_command
  // sees no value left by a test that set it.
  void Start(bool window_manager, const std::string& screen = "1024x768x24") {
    display_.reset();
    x_.reset();
    x_ = std::make_unique<x_session>(window_manager, "", screen);
    setenv("DISPLAY", x_->display_name().c_str(), 1);
    unsetenv("NUBREL_SHOW_COMMAND");
  }

  // open_display hands back the base display type; the dynamic_cast checks that the X11 backend
  // was chosen, and a failed cast throws rather than leaving display_ null for later dereferences.
  platform::x11::x11_display& Open() {
    auto d = platform::open_display();
    display_.reset(dynamic_cast<platform::x11::x11_display*>(d.release()));
    if (!display_) throw std::logic_error("open_display gave no X11 display");
    return *display_;
  }

  // The outer rectangle is x 245, y 183, 132 by 190; WithoutAWindowManagerThereIsNoFrame expects
  // the client at exactly these numbers.
  static platform::window_request MainRequest() {
    platform::window_request request;
    request.outer = {245, 183, 132, 190};
    request.title = "Nubrel";
    request.class_name = "Nubrel";
    return request;
  }

  // Creates and shows a window, then waits until the window manager has
  // framed it and, unless it was minimised, given it the focus.
  Window Show(const platform::window_request& request = MainRequest(),
              platform::show_command how = platform::show_command::normal) {
    // The id is returned as an X Window and passed to x_session's queries, so these tests treat a
    // window_id as the X window itself.
    const platform::window_id w = display_->create_window(request);
    display_->show_window(w, how);
    // WM_STATE reads IconicState for a minimised show and NormalState for any other; reaching that
    // state is how the test knows the manager has taken the map.
    const int state = how == platform::show_command::minimized_no_activate ? IconicState : NormalState;
    EXPECT_TRUE(wait_until([&] {
      // Pumping inside the wait keeps the backend reading its connection, and the events it yields
      // land in events_ for later checks.
      Pump();
      return x_->wm_state(w) == state;
    })) << "the window manager did not take the window on";
    // A minimised window gets no focus, so waiting for activate there would only run out
    // PumpUntil's five seconds.
    if (how != platform::show_command::minimized_no_activate) {
      EXPECT_TRUE(PumpUntil([&](const platform::event& e) {
        return e.type == kind::activate && e.window == w;
      }));
    }
    return w;
  }

  // A blank frame, as a program presents one once its window is shown.
  void PresentFirstFrame(platform::window_id w) {
    const platform::rect r = display_->client_rect(w);
    // Width times height is taken in size_t; the stride equals the width and the damaged area is
    // the whole client, so one present covers every pixel.
    const std::vector<std::uint32_t> blank(static_cast<std::size_t>(r.width) * r.height, 0xd4d0c8);
    display_->present(w, {blank.data(), r.width, r.height, r.width}, {0, 0, r.width, r.height});
  }

  // Both connections' requests done, in the backend's order then ours.
  void Sync() {
    // The backend's connection is synced first so its requests are on the server before the test's
    // own connection reads properties back.
    XSync(display_->conn().dpy(), False);
    x_->sync();
  }

  // Drains whatever is pending without waiting and only appends; tests that need a clean slate
  // clear events_ themselves.
  void Pump() {
    platform::event e;
    while (display_->poll_event(e)) events_.push_back(e);
  }

  // Takes events until one in events_ satisfies `match`; they all stay there.
  bool PumpUntil(const std::function<bool(const platform::event&)>& match,
                 std::chrono::milliseconds timeout = 5s) {
    // seen survives across wait_until's calls, so each event is tested once; it starts at 0, so
    // events already in events_ before the call can satisfy the match, which is why tests clear
    // events_ first.
    std::size_t seen = 0;
    return wait_until(
        [&] {
          Pump();
          for (; seen < events_.size(); ++seen) {
            if (match(events_[seen])) return true;
          }
          return false;
        },
        timeout);
  }

  // Waits a little for events that should not come, keeping any that do.
  void PumpFor(std::chrono::milliseconds time) {
    // The predicate always returns false, so wait_until runs for the whole time and its result is
    // ignored.
    wait_until(
        [&] {
          Pump();
          return false;
        },
        time);
  }

  // WM_NAME as UTF-8, whatever type it was stored as.
  std::string WmName(Window w) const {
    XTextProperty name{};
    // "(none)" tells a missing WM_NAME apart from an empty title.
    if (!XGetWMName(x_->dpy(), w, &name)) return "(none)";
    char** list = nullptr;
    int count = 0;
    std::string out = "(unreadable)";
    // Xutf8TextPropertyToTextList converts STRING or UTF8_STRING to UTF-8; it returns Success, a
    // positive count of characters it could not convert, or a negative error, so >= Success also
    // accepts partial conversions.
    if (Xutf8TextPropertyToTextList(x_->dpy(), &name, &list, &count) >= Success) {
      out = count > 0 ? list[0] : "";
      XFreeStringList(list);
    }
    // The property's bytes are freed whether or not the conversion worked.
    XFree(name.value);
    return out;
  }

  // Copies the events of one kind, in the order they arrived.
  std::vector<platform::event> Of(kind k) const {
    std::vector<platform::event> out;
    for (const auto& e : events_) {
      if (e.type == k) out.push_back(e);
    }
    return out;
  }

  // Declared before display_, so even without TearDown the display is destroyed before the
  // session.
  std::unique_ptr<x_session> x_;
  std::unique_ptr<platform::x11::x11_display> display_;
  std::vector<platform::event> events_;
};

TEST_F(BackendTest, WithoutAWindowManagerThereIsNoFrame) {
  // Without a manager nothing reparents the window, so the client sits exactly at request.outer;
  // expose is the signal because no WM_STATE will ever be set.
  Start(false);
  Open();
  const platform::window_id w = display_->create_window(MainRequest());
  display_->show_window(w, platform::show_command::normal);
  ASSERT_TRUE(PumpUntil([](const platform::event& e) { return e.type == kind::expose; }));
  EXPECT_EQ(x_->client_of(w), (box{245, 183, 132, 190}));
  EXPECT_EQ(display_->client_rect(w).width, 132);
  EXPECT_EQ(display_->client_rect(w).height, 190);
}

TEST_F(BackendTest, TellsTheWindowManagerWhatTheWindowIs) {
  Open();
  auto request = MainRequest();
  // A Cyrillic title with an em dash checks that UTF-8 survives in both _NET_WM_NAME and the
  // WM_NAME read back.
  request.title = "Nubrel — Бросить кости";
  // Each icon is width, height and pixels; _NET_WM_ICON is expected to hold them concatenated in
  // the order given: 2, 1, two pixels, then 1, 1, one pixel.
  request.icons = {{2, 1, {0xff102030, 0x80405060}}, {1, 1, {0xffffffff}}};
  const Window w = Show(request);

  std::string type;
  EXPECT_EQ(x_->bytes(w, "_NET_WM_NAME", &type), "Nubrel — Бросить кости");
  EXPECT_EQ(type, "UTF8_STRING");
  EXPECT_EQ(WmName(w), "Nubrel — Бросить кости");

  const std::string wm_class = x_->bytes(w, "WM_CLASS");
  // WM_CLASS is two NUL-terminated strings, instance then class: the instance is glibc's
  // program_invocation_short_name of this test binary, the class is request.class_name.
  EXPECT_EQ(wm_class, std::string(program_invocation_short_name) + '\0' + "Nubrel" + '\0')
      << "instance is the executable's name";
  char host[HOST_NAME_MAX + 1] = {};
  // Passing one byte less than the buffer keeps the last byte zero even if the host name is cut
  // short.
  gethostname(host, sizeof host - 1);
  EXPECT_EQ(x_->bytes(w, "WM_CLIENT_MACHINE"), host);
  EXPECT_EQ(x_->cardinals(w, "_NET_WM_PID"), (std::vector<long>{getpid()}));
  EXPECT_TRUE(x_->has_atom(w, "WM_PROTOCOLS", "WM_DELETE_WINDOW"));
  EXPECT_TRUE(x_->has_atom(w, "WM_PROTOCOLS", "_NET_WM_PING"));
  EXPECT_EQ(x_->atom_list(w, "_NET_WM_WINDOW_TYPE"),
            (std::vector<Atom>{x_->atom("_NET_WM_WINDOW_TYPE_NORMAL")}));
  // Xlib hands format-32 items back as sign-extended longs.
  std::vector<std::uint32_t> icon;
  for (const long item : x_->cardinals(w, "_NET_WM_ICON")) icon.push_back(static_cast<std::uint32_t>(item));
  EXPECT_EQ(icon, (std::vector<std::uint32_t>{2, 1, 0xff102030, 0x80405060, 1, 1, 0xffffffff}));
  Window owner = 0;
  // The request names no owner, so there must be no WM_TRANSIENT_FOR.
  EXPECT_FALSE(XGetTransientForHint(x_->dpy(), w, &owner));

  XWMHints* hints = XGetWMHints(x_->dpy(), w);
  ASSERT_NE(hints, nullptr);
  // InputHint with input set tells the manager the window takes keyboard focus.
  EXPECT_TRUE(hints->flags & InputHint);
  EXPECT_TRUE(hints->input);
  XFree(hints);

  XSizeHints size{};
  long supplied = 0;
  ASSERT_TRUE(XGetWMNormalHints(x_->dpy(), w, &size, &supplied));
  // USPosition and USSize ask the manager to honour the requested place and size; NorthWestGravity
  // keeps the frame's top-left at the given point, which DialogsBelongToTheirOwner checks with
  // frame_of.
  EXPECT_EQ(size.flags & (USPosition | USSize | PPosition | PWinGravity),
            USPosition | USSize | PPosition | PWinGravity);
  EXPECT_EQ(size.win_gravity, NorthWestGravity);
  EXPECT_FALSE(size.flags & (PMinSize | PMaxSize)) << "the window can be resized";

}

// Managers without EWMH read no _NET_WM_ICON; WM_HINTS carries the icon
// as a pixmap of the screen's depth and a mask of its opaque pixels.
TEST_F(BackendTest, TheIconIsAlsoAPixmapAndMaskInTheHints) {
  Start(false);
  // A manager that reads no EWMH properties, so only WM_HINTS can carry the icon.
  fake_window_manager wm(x_->display_name(), fake_window_manager::no_ewmh({2, 2, 20, 2}));
  Open();
  auto request = MainRequest();
  request.icons = {{1, 1, {0xffffffff}}, {2, 2, {0xff102030, 0x80405060, 0x7f708090, 0x00a0b0c0}}};
  const platform::window_id id = display_->create_window(request);
  display_->show_window(id, platform::show_command::normal);
  ASSERT_TRUE(wait_until([&] {
    Pump();
    return x_->wm_state(id) == NormalState;
  }));
  XWMHints* hints = XGetWMHints(x_->dpy(), id);
  ASSERT_NE(hints, nullptr);
  ASSERT_EQ(hints->flags & (IconPixmapHint | IconMaskHint), IconPixmapHint | IconMaskHint);
  // Returns width, height and depth, then every pixel row by row; a failed geometry query gives
  // nothing and a failed image read gives just the three sizes, so the size checks tell those
  // apart.
  const auto read = [&](Pixmap p, unsigned long planes, int format) {
    Window root = 0;
    int x = 0, y = 0;
    unsigned width = 0, height = 0, border = 0, depth = 0;
    std::vector<unsigned long> out;
    if (!XGetGeometry(x_->dpy(), p, &root, &x, &y, &width, &height, &border, &depth)) return out;
    out = {width, height, depth};
    XImage* image = XGetImage(x_->dpy(), p, 0, 0, width, height, planes, format);
    if (!image) return out;
    for (unsigned yy = 0; yy < height; ++yy) {
      for (unsigned xx = 0; xx < width; ++xx) out.push_back(XGetPixel(image, static_cast<int>(xx), static_cast<int>(yy)));
    }
    XDestroyImage(image);
    return out;
  };
  // The larger icon; opaque where alpha is at least half.
  const auto mask = read(hints->icon_mask, 1, XYPixmap);
  // The 2x2 icon's alphas are 0xff, 0x80, 0x7f and 0x00; 0x80 (128) is at least half and counts as
  // opaque, 0x7f (127) does not, giving 1, 1, 0, 0 after the sizes and depth 1.
  EXPECT_EQ(mask, (std::vector<unsigned long>{2, 2, 1, 1, 1, 0, 0}));
  const auto pixmap = read(hints->icon_pixmap, AllPlanes, ZPixmap);
  ASSERT_EQ(pixmap.size(), 7u);
  EXPECT_EQ((std::vector<unsigned long>(pixmap.begin(), pixmap.begin() + 3)),
            (std::vector<unsigned long>{2, 2, static_cast<unsigned long>(DefaultDepth(x_->dpy(), 0))}));
  // A 24-bit screen's pixel holds only RGB, so only the low 24 bits are compared; the last two
  // pixels are masked out and their colour is not checked.
  EXPECT_EQ(pixmap[3] & 0xffffff, 0x102030u);
  EXPECT_EQ(pixmap[4] & 0xffffff, 0x405060u);
  XFree(hints);
}

// The mask is made without Xlib's bitmap bookkeeping, which would load the
// cursor-theme libraries into the program: rows with several opaque runs
// come out pixel for pixel, and libXcursor is not mapped afterwards.
TEST_F(BackendTest, TheIconMaskKeepsEveryRunAndLoadsNoCursorLibrary) {
  // Scans /proc/self/maps for any line naming libXcursor; a maps file that cannot be opened counts
  // as not mapped.
  const auto cursor_library_mapped = [] {
    std::FILE* maps = std::fopen("/proc/self/maps", "r");
    if (!maps) return false;
    char line[512];
    bool found = false;
    while (std::fgets(line, sizeof line, maps)) found = found || std::strstr(line, "libXcursor") != nullptr;
    std::fclose(maps);
    return found;
  };
  Start(false);
  Open();
  // Checked before create_window so a later mapping can only come from making the window and its
  // hints.
  ASSERT_FALSE(cursor_library_mapped()) << "mapped before the window was made";
  auto request = MainRequest();
  // 10 x 2: the first row opaque at 0, 2-3 and 8-9 (across a byte), the
  // second all transparent but its last pixel.
  const std::uint32_t o = 0xff000000, t = 0;
  // Row one is o t o o t t t t o o, expected as "#.##....##", with pixels 8 and 9 falling in the
  // mask's second byte; row two is nine transparent pixels and one opaque, "#" last.
  request.icons = {{10, 2, {o, t, o, o, t, t, t, t, o, o, t, t, t, t, t, t, t, t, t, o}}};
  const platform::window_id id = display_->create_window(request);
  // The window is never shown; only its hints are read.
  XSync(x_->dpy(), False);
  XWMHints* hints = XGetWMHints(x_->dpy(), id);
  ASSERT_NE(hints, nullptr);
  ASSERT_TRUE(hints->flags & IconMaskHint);
  XImage* image = XGetImage(x_->dpy(), hints->icon_mask, 0, 0, 10, 2, 1, XYPixmap);
  ASSERT_NE(image, nullptr);
  std::string rows;
  for (int y = 0; y < 2; ++y) {
    // Each mask bit becomes '#' or '.', and '/' ends a row.
    for (int x = 0; x < 10; ++x) rows += XGetPixel(image, x, y) ? '#' : '.';
    rows += '/';
  }
  XDestroyImage(image);
  XFree(hints);
  EXPECT_EQ(rows, "#.##....##/.........#/");
  EXPECT_FALSE(cursor_library_mapped());
}

TEST_F(BackendTest, TitlesReadTheSameInEveryScript) {
  Open();
  const Window w = Show();
  struct row {
    const char* title;
    const char* wm_name_type;  // the simplest type that holds it
  };
  // WM_NAME should be STRING when the title fits Latin-1, as "Café" does, and UTF8_STRING
  // otherwise; the empty title stays STRING, while _NET_WM_NAME is always UTF8_STRING.
  const row rows[] = {
      {"Nubrel", "STRING"},
      {"Café", "STRING"},
      {"Бросить кости", "UTF8_STRING"},
      {"Nubrel — 🎲", "UTF8_STRING"},
      {"", "STRING"},
  };
  for (const row& r : rows) {
    display_->set_title(w, r.title);
    // Syncing puts the backend's property change on the server before the test's connection reads
    // it.
    Sync();
    std::string type;
    EXPECT_EQ(x_->bytes(w, "_NET_WM_NAME", &type), r.title);
    EXPECT_EQ(type, "UTF8_STRING");
    EXPECT_EQ(WmName(w), r.title);
    // Only the type is wanted here; the bytes were already checked.
    x_->bytes(w, "WM_NAME", &type);
    EXPECT_EQ(type, r.wm_name_type) << r.title;
  }
}

TEST_F(BackendTest, FixedSizeWindowsSayTheirOnlySize) {
  Open();
  auto request = MainRequest();
  request.resizable = false;
  const Window w = Show(request);
  XSizeHints size{};
  long supplied = 0;
  ASSERT_TRUE(XGetWMNormalHints(x_->dpy(), w, &size, &supplied));
  const platform::rect r = display_->client_rect(w);
  // Minimum and maximum both equal to the client size is how the manager learns the window cannot
  // be resized.
  EXPECT_EQ(size.flags & (PMinSize | PMaxSize), PMinSize | PMaxSize);
  EXPECT_EQ((std::vector<int>{size.min_width, size.min_height, size.max_width, size.max_height}),
            (std::vector<int>{r.width, r.height, r.width, r.height}));
}

TEST_F(BackendTest, DialogsBelongToTheirOwner) {
  Open();
  const Window main = Show();
  struct row {
    bool modal;
  };
  // The same dialog is made once modal and once not; only _NET_WM_STATE_MODAL should differ.
  for (const row r : {row{true}, row{false}}) {
    auto request = MainRequest();
    request.outer = {300, 250, 200, 120};
    request.title = "Box";
    request.owner = static_cast<platform::window_id>(main);
    request.modal = r.modal;
    const Window box = Show(request);
    Window owner = 0;
    ASSERT_TRUE(XGetTransientForHint(x_->dpy(), box, &owner));
    EXPECT_EQ(owner, main);
    EXPECT_EQ(x_->atom_list(box, "_NET_WM_WINDOW_TYPE"),
              (std::vector<Atom>{x_->atom("_NET_WM_WINDOW_TYPE_DIALOG")}));
    EXPECT_EQ(x_->has_atom(box, "_NET_WM_STATE", "_NET_WM_STATE_MODAL"), r.modal);
    // outer is the frame's rectangle, so with the manager honouring it the frame lands exactly at
    // 300, 250, 200 by 120.
    EXPECT_EQ(x_->frame_of(box), (test_support::box{300, 250, 200, 120}));
    // Cleared before the destroy so the activate that PumpUntil finds comes after the dialog
    // closes, not from main's own Show.
    events_.clear();
    display_->destroy_window(static_cast<platform::window_id>(box));
    EXPECT_TRUE(PumpUntil([&](const platform::event& e) {
      return e.type == kind::activate && e.window == main;
    })) << "the owner gets the focus back";
  }
}

// Every key of the shared table, pressed through the server with its
// modifier held: one press and one release of the key it is, carrying the
// modifiers held.
TEST_F(BackendTest, KeysArriveAsTheKeysTheyAre) {
  Open();
  const Window w = Show();
  for (const key_press& r : KeyPresses()) {
    // NoSymbol marks a row pressed with no modifier, and then nothing is held around the tap.
    const KeySym modifier = r.held ? x11_keys::Keysym(*r.held) : NoSymbol;
    const KeySym sym = x11_keys::Keysym(r.pressed);
    events_.clear();
    if (modifier != NoSymbol) x_->key(modifier, true);
    x_->tap(sym);
    if (modifier != NoSymbol) x_->key(modifier, false);
    const auto is_up = [&](const platform::event& e) { return e.type == kind::key_up && e.k == r.arrives_as; };
    ASSERT_TRUE(PumpUntil(is_up)) << r.what;
    if (modifier != NoSymbol) {
      ASSERT_TRUE(PumpUntil([](const platform::event& e) {
        return e.type == kind::key_up && e.k != key::other && e.modifiers != 0;
      })) << r.what << ": the modifier's own release";
    }
    std::vector<platform::event> keys;
    for (const auto& e : events_) {
      // Only events of the pressed key are kept, so the modifier's own press and release do not
      // count toward the two.
      if ((e.type == kind::key_down || e.type == kind::key_up) && e.k == r.arrives_as) keys.push_back(e);
    }
    ASSERT_EQ(keys.size(), 2u) << r.what;
    EXPECT_EQ(keys[0].type, kind::key_down);
    EXPECT_EQ(keys[1].type, kind::key_up);
    for (const auto& e : keys) {
      EXPECT_EQ(e.window, w);
      EXPECT_EQ(e.modifiers, r.modifiers) << r.what;
      EXPECT_FALSE(e.auto_repeat);
    }
  }
}

TEST_F(BackendTest, ModifierKeysArriveThemselves) {
  Open();
  Show();
  for (const modifier_press& r : ModifierPresses()) {
    // Each modifier is tapped alone; the check is only that its release arrives as the key the
    // table names.
    x_->tap(x11_keys::Keysym(r.pressed));
    ASSERT_TRUE(PumpUntil([&](const platform::event& e) { return e.type == kind::key_up && e.k == r.arrives_as; }))
        << r.what;
  }
}

TEST_F(BackendTest, AHeldKeyRepeatsWithoutReleases) {
  Open();
  const Window w = Show();
  // The backend asks for detectable auto-repeat once the first frame is out.
  PresentFirstFrame(w);
  // Our own server's repeat made quick; the backend must leave it on.
  ASSERT_TRUE(XkbSetAutoRepeatRate(x_->dpy(), XkbUseCoreKbd, 150, 30));
  // Syncs the test's connection so the new rate is in force before the keyboard control is read.
  x_->sync();
  XKeyboardState kb{};
  XGetKeyboardControl(x_->dpy(), &kb);
  // The backend must not switch repeat off server-wide; detectable auto-repeat is an XKB setting
  // of its own client, which is why global_auto_repeat stays on.
  EXPECT_EQ(kb.global_auto_repeat, AutoRepeatModeOn);
  EXPECT_TRUE(display_->detectable_auto_repeat());

  x_->key(XK_Down, true);
  // Counts presses of the Down key seen so far; each bool adds 0 or 1.
  const auto downs = [&] {
    int n = 0;
    for (const auto& e : events_) n += e.type == kind::key_down && e.k == key::down;
    return n;
  };
  EXPECT_TRUE(wait_until([&] {
    Pump();
    // With a 150 ms delay and a 30 ms interval, four presses are the first at 0 ms and repeats
    // near 150, 180 and 210 ms.
    return downs() >= 4;
  })) << "holding the key repeats it";
  x_->key(XK_Down, false);
  ASSERT_TRUE(PumpUntil([](const platform::event& e) { return e.type == kind::key_up; }));
  // Waits a little after the release so any stray event after it is collected and fails the checks
  // below.
  PumpFor(100ms);

  std::vector<platform::event> keys;
  for (const auto& e : events_) {
    if ((e.type == kind::key_down || e.type == kind::key_up) && e.k == key::down) keys.push_back(e);
  }
  // At least the first press, three repeats and the release.
  ASSERT_GE(keys.size(), 5u);
  EXPECT_FALSE(keys.front().auto_repeat) << "the first press is the user's";
  // Everything between the first press and the final release must be a repeated press, flagged as
  // such, with no release in between.
  for (std::size_t i = 1; i + 1 < keys.size(); ++i) {
    EXPECT_EQ(keys[i].type, kind::key_down) << "no release between repeats, at " << i;
    EXPECT_TRUE(keys[i].auto_repeat) << i;
  }
  EXPECT_EQ(keys.back().type, kind::key_up);
  XGetKeyboardControl(x_->dpy(), &kb);
  EXPECT_EQ(kb.global_auto_repeat, AutoRepeatModeOn);

  events_.clear();
  // A fresh tap after the release must not carry the repeat flag over from the held key.
  x_->tap(XK_Down);
  ASSERT_TRUE(PumpUntil([](const platform::event& e) { return e.type == kind::key_up; }));
  ASSERT_FALSE(Of(kind::key_down).empty());
  EXPECT_FALSE(Of(kind::key_down).front().auto_repeat) << "a new press after the release";
}

TEST_F(BackendTest, MouseButtonsMotionAndWheel) {
  Open();
  const Window w = Show();
  struct row {
    unsigned button;
    kind type;
    platform::mouse_button b;
    int wheel;
  };
  // X buttons 1 to 3 are left, middle and right presses; 4 and 5 are wheel notches of +1 and -1,
  // whose b field is not checked.
  const row rows[] = {
      {1, kind::mouse_down, platform::mouse_button::left, 0},
      {2, kind::mouse_down, platform::mouse_button::middle, 0},
      {3, kind::mouse_down, platform::mouse_button::right, 0},
      {4, kind::wheel, platform::mouse_button::left, 1},
      {5, kind::wheel, platform::mouse_button::left, -1},
  };
  // The click point moves 7 pixels per row so every click moves the pointer and yields a
  // mouse_move.
  int x = 10;
  for (const row& r : rows) {
    events_.clear();
    x_->click(w, x, 20, r.button);
    ASSERT_TRUE(PumpUntil([&](const platform::event& e) { return e.type == r.type; })) << r.button;
    // Keeps pumping after the first match so a duplicate press or wheel event would be caught by
    // the size check.
    PumpFor(50ms);
    const auto got = Of(r.type);
    ASSERT_EQ(got.size(), 1u) << "button " << r.button;
    EXPECT_EQ(got[0].x, x);
    EXPECT_EQ(got[0].y, 20);
    EXPECT_EQ(got[0].window, w);
    if (r.type == kind::wheel) {
      EXPECT_EQ(got[0].wheel_delta, r.wheel);
      EXPECT_TRUE(Of(kind::mouse_up).empty()) << "a wheel notch is no button release";
    } else {
      EXPECT_EQ(got[0].button, r.b);
      const auto up = Of(kind::mouse_up);
      ASSERT_EQ(up.size(), 1u);
      EXPECT_EQ(up[0].button, r.b);
    }
    EXPECT_FALSE(Of(kind::mouse_move).empty()) << "the pointer moved to the click";
    x += 7;
  }
}

// Fills a client-sized buffer with a pattern from `seed`.
std::vector<std::uint32_t> Pattern(int width, int height, std::uint32_t seed) {
  // Red is x*2+seed, green y*3+seed and blue x^y, each kept to 8 bits; at x 1, y 2, seed 0 the
  // pixel is 0x020603, and another seed gives a frame that cannot be mistaken for the last.
  std::vector<std::uint32_t> p(static_cast<std::size_t>(width) * height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      p[static_cast<std::size_t>(y) * width + x] =
          ((static_cast<std::uint32_t>(x) * 2 + seed) & 0xff) << 16 |
          ((static_cast<std::uint32_t>(y) * 3 + seed) & 0xff) << 8 | ((x ^ y) & 0xff);
    }
  }
  return p;
}

// What reaches the window and how much is presented is the display's
// promise (tests/platform); how it goes is X11's own.
TEST_F(BackendTest, TheFirstFrameGoesOverTheConnectionAndTheRestThroughSharedMemory) {
  Open();
  const Window w = Show();
  const platform::rect r = display_->client_rect(w);
  // No shared-memory segment exists until something is presented.
  EXPECT_FALSE(display_->uses_shared_memory()) << "no segment before the first frame";
  const auto first = Pattern(r.width, r.height, 0);
  display_->present(w, {first.data(), r.width, r.height, r.width}, {0, 0, r.width, r.height});
  EXPECT_TRUE(display_->uses_shared_memory()) << "a local Xvfb offers MIT-SHM";
  x_->sync();
  // The grab of the whole window must equal the buffer; waiting allows for the server not having
  // drawn it yet.
  EXPECT_TRUE(wait_until([&] { return x_->grab(w).pixels == first; })) << "the first frame";
  const auto second = Pattern(r.width, r.height, 77);
  display_->present(w, {second.data(), r.width, r.height, r.width}, {0, 0, r.width, r.height});
  EXPECT_TRUE(wait_until([&] { return x_->grab(w).pixels == second; })) << "a frame through the segment";
}

// Before anything is presented the server fills the window with the colour
// it was made with, never black or what lay beneath.
TEST_F(BackendTest, TheWindowShowsItsOwnColourBeforeTheFirstFrame) {
  Open();
  auto request = MainRequest();
  // The colour is checked only after an expose and a sync, so the server has painted the
  // background before the grab.
  request.background = 0xD4D0C8;
  const Window w = Show(request);
  ASSERT_TRUE(PumpUntil([](const platform::event& e) { return e.type == kind::expose; }));
  Sync();
  const snapshot s = x_->grab(w);
  ASSERT_GT(s.width, 0);
  int other = 0;
  for (const std::uint32_t p : s.pixels) other += p != 0xD4D0C8;
  EXPECT_EQ(other, 0) << "pixels not in the window's colour, of " << s.pixels.size();
}

TEST_F(BackendTest, BothWaysOfPresentingGiveTheSamePixels) {
  Open();
  const Window w = Show();
  const platform::rect r = display_->client_rect(w);
  for (const bool shared : {true, false}) {
    // A presenter made directly on the backend's connection for each way; the bool picks MIT-SHM
    // or XPutImage.
    platform::x11::presenter p(display_->conn(), shared);
    EXPECT_EQ(p.uses_shared_memory(), shared);
    // A buffer wider than the window, with a stride wider still.
    const int bw = r.width + 20;
    // The buffer is 20 pixels wider than the window and its rows 5 pixels wider still, so row y
    // starts at y*stride and only the first r.width pixels of it may reach the window.
    const int stride = bw + 5;
    const auto pixels = Pattern(stride, r.height, shared ? 5 : 9);
    for (int i = 0; i < 3; ++i) {  // the segment is reused once the server is done
      p.present(w, r.width, r.height, {pixels.data(), bw, r.height, stride}, {0, 0, bw, r.height});
    }
    // Waits for the presenter and both connections before grabbing, so the last of the three
    // frames is what the server holds.
    p.wait_idle();
    Sync();
    const snapshot s = x_->grab(w);
    ASSERT_EQ(s.width, r.width);
    bool same = true;
    for (int y = 0; y < r.height && same; ++y) {
      for (int x = 0; x < r.width && same; ++x) {
        // The expected pixel is read at the stride offset, so a presenter that ignored the stride
        // would fail from the second row.
        same = s.at(x, y) == pixels[static_cast<std::size_t>(y) * stride + x];
      }
    }
    EXPECT_TRUE(same) << (shared ? "MIT-SHM" : "XPutImage");
  }
}

// Xvfb offers no 32-bit root visual; the alpha a depth-32 visual needs is
// covered where pixels are converted.
TEST_F(BackendTest, OtherScreenDepthsAreRefusedAtOpen) {
  for (const char* screen : {"1024x768x16", "1024x768x8"}) {
    // Each depth gets its own session without a manager; Open must throw a runtime_error naming
    // the display and the depth needed.
    Start(false, screen);
    try {
      Open();
      ADD_FAILURE() << "opened a " << screen << " screen";
    } catch (const std::runtime_error& e) {
      const std::string what = e.what();
      EXPECT_NE(what.find("cannot use X display \"" + x_->display_name() + "\": its default visual is"),
                std::string::npos)
          << what;
      EXPECT_NE(what.find("Nubrel needs 24- or 32-bit TrueColor"), std::string::npos) << what;
    }
  }
}

TEST_F(BackendTest, PixelsPerInchFollowXftDpi) {
  struct row {
    const char* resources;  // nullptr: no RESOURCE_MANAGER at all
    int ppi;
  };
  // No resources gives 96; Xft.dpi 120 gives 120; another resource before it still gives 144; an
  // unparsable value falls back to 96.
  for (const row r : {row{nullptr, 96}, row{"Xft.dpi:\t120\n", 120},
                      row{"Xft.antialias:\t1\nXft.dpi:\t144\n", 144}, row{"Xft.dpi:\tbig\n", 96}}) {
    if (r.resources) {
      x_->set_resources(r.resources);
    } else {
      // The first row removes RESOURCE_MANAGER from the root so no value from the session is left.
      XDeleteProperty(x_->dpy(), DefaultRootWindow(x_->dpy()), XA_RESOURCE_MANAGER);
      x_->sync();
    }
    EXPECT_EQ(Open().pixels_per_inch(), r.ppi) << (r.resources ? r.resources : "(none)");
    // Released so the next Open reads the resources again.
    display_.reset();
  }
}

TEST_F(BackendTest, StartupShowCommandComesFromTheEnvironment) {
  struct row {
    const char* value;
    platform::show_command how;
  };
  // Unset and unknown values, such as "sideways", both give normal.
  for (const row r : {row{nullptr, platform::show_command::normal},
                      row{"normal", platform::show_command::normal},
                      row{"maximized", platform::show_command::maximized},
                      row{"minimized", platform::show_command::minimized_no_activate},
                      row{"sideways", platform::show_command::normal}}) {
    if (r.value) {
      setenv("NUBREL_SHOW_COMMAND", r.value, 1);
    } else {
      unsetenv("NUBREL_SHOW_COMMAND");
    }
    EXPECT_EQ(Open().startup_show_command(), r.how) << (r.value ? r.value : "(unset)");
    display_.reset();
  }
}

TEST_F(BackendTest, ShownMaximizedFillsTheScreen) {
  Open();
  const Window w = Show(MainRequest(), platform::show_command::maximized);
  EXPECT_TRUE(x_->has_atom(w, "_NET_WM_STATE", "_NET_WM_STATE_MAXIMIZED_VERT"));
  EXPECT_TRUE(x_->has_atom(w, "_NET_WM_STATE", "_NET_WM_STATE_MAXIMIZED_HORZ"));
  ASSERT_TRUE(PumpUntil([](const platform::event& e) { return e.type == kind::resize; }));
  // The last resize is the size the window settled at.
  const auto resize = Of(kind::resize).back();
  EXPECT_GT(resize.width, 900);
  EXPECT_GT(resize.height, 600);
  EXPECT_EQ(display_->client_rect(w).width, resize.width);
  EXPECT_EQ(display_->client_rect(w).height, resize.height);
  const box frame = x_->frame_of(w);
  EXPECT_EQ(frame.x, 0);
  // The maximised frame starts at the screen's left edge and spans its 1024 pixels.
  EXPECT_EQ(frame.width, 1024);
}

TEST_F(BackendTest, ShownMinimizedStaysIconicAndUnfocused) {
  Open();
  const Window w = Show(MainRequest(), platform::show_command::minimized_no_activate);
  // Gives any activation time to arrive before checking that none did.
  PumpFor(300ms);
  EXPECT_EQ(x_->wm_state(w), IconicState);
  EXPECT_TRUE(x_->has_atom(w, "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN"));
  EXPECT_TRUE(Of(kind::activate).empty());
  EXPECT_NE(x_->focused(), w);

  // Shown normally afterwards, it comes back and takes the focus.
  display_->show_window(w, platform::show_command::normal);
  EXPECT_TRUE(PumpUntil([](const platform::event& e) { return e.type == kind::activate; }));
  EXPECT_EQ(x_->wm_state(w), NormalState);
}

TEST_F(BackendTest, FocusMovesBetweenWindows) {
  Open();
  const Window first = Show();
  auto request = MainRequest();
  request.outer.x = 500;
  // Placed at x 500 so the second window sits apart from the first; it takes the focus, and the
  // first must report deactivate.
  const Window second = Show(request);
  ASSERT_TRUE(PumpUntil([&](const platform::event& e) {
    return e.type == kind::deactivate && e.window == first;
  }));
  // Cleared so the deactivate checked below is the one the click causes, not the earlier one.
  events_.clear();
  x_->click(first, 20, 20);
  ASSERT_TRUE(PumpUntil([&](const platform::event& e) {
    return e.type == kind::activate && e.window == first;
  }));
  EXPECT_FALSE(Of(kind::deactivate).empty());
  EXPECT_EQ(Of(kind::deactivate).front().window, second);
}

TEST_F(BackendTest, ExposuresNameTheAreaToRedraw) {
  Open();
  const Window w = Show();
  events_.clear();
  // XClearArea with exposures on makes the server send an Expose for exactly 5, 6, 20 by 10, which
  // the event's area must name.
  XClearArea(x_->dpy(), w, 5, 6, 20, 10, True);
  x_->sync();
  ASSERT_TRUE(PumpUntil([](const platform::event& e) { return e.type == kind::expose; }));
  const auto e = Of(kind::expose).back();
  EXPECT_EQ((box{e.area.x, e.area.y, e.area.width, e.area.height}), (box{5, 6, 20, 10}));
}

TEST_F(BackendTest, AnswersTheWindowManagersPing) {
  Open();
  const Window w = Show();
  Display* dpy = x_->dpy();
  const Window root = DefaultRootWindow(dpy);
  // The answer goes to the root, so the test's connection listens there for it.
  XSelectInput(dpy, root, SubstructureNotifyMask);
  XEvent ping{};
  ping.xclient.type = ClientMessage;
  ping.xclient.window = w;
  ping.xclient.message_type = x_->atom("WM_PROTOCOLS");
  ping.xclient.format = 32;
  ping.xclient.data.l[0] = static_cast<long>(x_->atom("_NET_WM_PING"));
  // 424242 stands in the timestamp slot and marks the answer as the reply to this ping.
  ping.xclient.data.l[1] = 424242;
  ping.xclient.data.l[2] = static_cast<long>(w);
  XSendEvent(dpy, w, False, NoEventMask, &ping);
  x_->sync();
  bool answered = false;
  EXPECT_TRUE(wait_until([&] {
    Pump();
    XEvent e;
    while (XCheckTypedEvent(dpy, ClientMessage, &e)) {
      // An answer is the same ping sent back with its window set to the root, the timestamp kept
      // and the ping atom first.
      answered |= e.xclient.window == root && e.xclient.data.l[1] == 424242 &&
                  static_cast<Atom>(e.xclient.data.l[0]) == x_->atom("_NET_WM_PING");
    }
    return answered;
  }));
  // A ping must not be taken as a request to close the window.
  for (const auto& e : events_) EXPECT_NE(e.type, kind::close_request);
}

TEST_F(BackendTest, XErrorsAreReportedAndSurvived) {
  platform::set_program_name("nubrel");  // as the application sets it
  Open();
  const Window w = Show();
  testing::internal::CaptureStderr();
  // The error arises on the backend's own connection; in the line expected below, 4.0 is
  // DestroyWindow's major opcode and minor 0.
  XDestroyWindow(display_->conn().dpy(), 0x1fffff0);  // no such window
  PumpFor(100ms);
  // Pumping lets the backend handle the error; the sync makes sure it arrived before stderr is
  // read.
  XSync(display_->conn().dpy(), False);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "nubrel: X error: BadWindow (invalid Window parameter) (request 4.0)\n");
  // The connection must still work after the error, so a later title change reaches the server.
  display_->set_title(w, "Still here");
  Sync();
  EXPECT_EQ(x_->bytes(w, "_NET_WM_NAME"), "Still here");
}

TEST_F(BackendTest, WithoutADisplayOpeningSaysWhatToDo) {
  struct row {
    const char* display;  // nullptr: unset
    std::string message;
  };
  const std::string advice = "; set DISPLAY to a running X server, or run under xvfb-run";
  // Unset and empty DISPLAY are both reported as "(unset)"; a display with no server names the
  // socket path and the errno text, and every message ends with the same advice.
  const row rows[] = {
      {nullptr, "cannot open X display \"(unset)\": DISPLAY is not set" + advice},
      {"", "cannot open X display \"(unset)\": DISPLAY is not set" + advice},
      {":65431",
       "cannot open X display \":65431\": no X server is running there (/tmp/.X11-unix/X65431: No such "
       "file or directory)" + advice},
  };
  for (const row& r : rows) {
    if (r.display) {
      setenv("DISPLAY", r.display, 1);
    } else {
      unsetenv("DISPLAY");
    }
    try {
      platform::open_display();
      ADD_FAILURE() << "opened " << (r.display ? r.display : "(unset)");
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(e.what(), r.message);
    }
  }
}

TEST(BackendDeathTest, LosingTheServerEndsTheProgramWithAClearLine) {
  // The child (forked: this process holds no X connection here) never gets
  // to clean up after itself; we do.
  const std::string scratch = make_scratch_dir();
  // The child starts its own server in the scratch directory, kills it, then waits for events
  // forever; only the backend ending the process with code 1 and the matching line passes.
  EXPECT_EXIT(
      {
        x_session x(false, scratch);
        setenv("DISPLAY", x.display_name().c_str(), 1);
        platform::set_program_name("nubrel");  // as the application sets it
        auto display = platform::open_display();
        const platform::window_id w = display->create_window({{10, 10, 100, 100}, "Doomed", "Nubrel", 0, false, true, {}});
        display->show_window(w, platform::show_command::normal);
        x.kill_server();
        for (;;) display->wait_event();
      },
      testing::ExitedWithCode(1), "nubrel: lost the connection to X display \":[0-9]+\"");
  // The child exits without its destructors, so the parent removes the scratch directory.
  std::filesystem::remove_all(scratch);
}

}  // namespace
