// What the display interface promises, checked the same way on every
// backend: the headless display the other tests draw on, the X11 display on
// a private Xvfb with openbox, and in a Windows build the Win32 display (run
// under Wine on a private Xvfb). Each backend comes with the few things a
// test needs from outside the interface: what the screen shows, and a user
// who resizes or closes a window.
// GoogleTest before Xlib, whose macros (None, Bool) would break it.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <X11/Xlib.h>
#include <stdlib.h>
#endif

#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/display.h"
#include "platform/headless/headless_display.h"
#ifdef _WIN32
#include <chrono>
#include <map>
#include <thread>

#include "platform/win32/wide_text.h"
#include "platform/win32/win32_display.h"
#else
#include "platform/x11/x11_display.h"
#include "tests/support/x_session.h"
#endif

// Printing rectangles, for the checks below.
namespace platform {
static std::ostream& operator<<(std::ostream& os, const rect& r) {
  return os << "{" << r.x << ", " << r.y << ", " << r.width << ", " << r.height << "}";
}
}  // namespace platform

namespace {

using kind = platform::event::kind;
using platform::rect;
using platform::window_id;
using namespace std::chrono_literals;

// A client area's pixels as the screen shows them, top row first.
struct picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;
  bool operator==(const picture&) const = default;
};

// One backend under test, and the world around it.
class backend {
 public:
  virtual ~backend() = default;
  virtual platform::display& display() = 0;
  // The window's rectangle on the screen with its frame, and its client
  // area, both in screen coordinates; the title the screen shows.
  virtual rect outer_on_screen(window_id w) = 0;
  virtual rect client_on_screen(window_id w) = 0;
  virtual std::string title_on_screen(window_id w) = 0;
  virtual picture screen(window_id w) = 0;
  virtual bool exists(window_id w) = 0;
  // What a user does through the window manager.
  virtual void resize_as_user(window_id w, int width, int height) = 0;
  virtual void close_as_user(window_id w) = 0;
  // Waits until `done` holds, letting the backend's world move meanwhile.
  virtual bool eventually(const std::function<bool()>& done) = 0;
};

class headless_backend final : public backend {
 public:
  headless_backend() { display_.set_frame(frame_); }
  platform::display& display() override { return display_; }
  rect outer_on_screen(window_id w) override {
    const rect c = client_on_screen(w);
    return {c.x - frame_.left, c.y - frame_.top, c.width + frame_.left + frame_.right,
            c.height + frame_.top + frame_.bottom};
  }
  rect client_on_screen(window_id w) override { return display_.window(w)->client; }
  std::string title_on_screen(window_id w) override { return display_.window(w)->request.title; }
  picture screen(window_id w) override {
    const auto* s = display_.window(w);
    return {s->client.width, s->client.height, s->screen};
  }
  bool exists(window_id w) override { return display_.window(w) != nullptr; }
  void resize_as_user(window_id w, int width, int height) override { display_.resize_client(w, width, height); }
  void close_as_user(window_id w) override {
    platform::event e;
    e.type = kind::close_request;
    e.window = w;
    display_.push(e);
  }
  bool eventually(const std::function<bool()>& done) override { return done(); }

 private:
  // Unlike the default, a frame whose four sides all differ.
  static platform::frame_extents Frame() {
    platform::frame_extents f;
    f.left = 3;
    f.top = 21;
    f.right = 5;
    f.bottom = 7;
    return f;
  }

  platform::frame_extents frame_ = Frame();
  platform::headless_display display_;
};

#ifdef _WIN32
class win32_backend final : public backend {
 public:
  platform::display& display() override { return display_; }
  rect outer_on_screen(window_id w) override {
    RECT r{};
    GetWindowRect(hwnd(w), &r);
    return {r.left, r.top, r.right - r.left, r.bottom - r.top};
  }
  rect client_on_screen(window_id w) override {
    RECT r{};
    GetClientRect(hwnd(w), &r);
    POINT origin{0, 0};
    ClientToScreen(hwnd(w), &origin);
    return {origin.x, origin.y, r.right - r.left, r.bottom - r.top};
  }
  std::string title_on_screen(window_id w) override {
    wchar_t text[256] = {};
    GetWindowTextW(hwnd(w), text, 256);
    return platform::win32::utf8_from_utf16(text);
  }
  // What the window shows, copied from its device context.
  picture screen(window_id w) override {
    const rect c = client_on_screen(w);
    picture p{c.width, c.height, std::vector<std::uint32_t>(static_cast<std::size_t>(c.width) * c.height)};
    HDC window_dc = GetDC(hwnd(w));
    HDC memory = CreateCompatibleDC(window_dc);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = c.width;
    info.bmiHeader.biHeight = -c.height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, c.width, c.height, window_dc, 0, 0, SRCCOPY);
    GdiFlush();
    const auto* px = static_cast<const std::uint32_t*>(bits);
    for (std::size_t i = 0; i < p.pixels.size(); ++i) p.pixels[i] = px[i] & 0xFFFFFFu;
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(hwnd(w), window_dc);
    return p;
  }
  bool exists(window_id w) override {
    const HWND h = hwnd(w);
    return h && IsWindow(h) && IsWindowVisible(h);
  }
  void resize_as_user(window_id w, int width, int height) override {
    const HWND h = hwnd(w);
    RECT r{0, 0, width, height};
    AdjustWindowRectEx(&r, static_cast<DWORD>(GetWindowLongW(h, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongW(h, GWL_EXSTYLE)));
    SetWindowPos(h, nullptr, 0, 0, r.right - r.left, r.bottom - r.top, SWP_NOMOVE | SWP_NOZORDER);
  }
  // As the close button does.
  void close_as_user(window_id w) override { PostMessageW(hwnd(w), WM_SYSCOMMAND, SC_CLOSE, 0); }
  bool eventually(const std::function<bool()>& done) override {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  }

 private:
  // The handle, remembered so that a window the display has let go of can
  // still be asked about.
  HWND hwnd(window_id w) {
    if (const HWND h = display_.handle(w)) handles_[w] = h;
    return handles_[w];
  }

  platform::win32::win32_display display_;
  std::map<window_id, HWND> handles_;
};
#else
class x11_backend final : public backend {
 public:
  x11_backend() {
    setenv("DISPLAY", x_.display_name().c_str(), 1);
    unsetenv("NUBREL_SHOW_COMMAND");
    display_ = std::make_unique<platform::x11::x11_display>();
  }
  platform::display& display() override { return *display_; }
  rect outer_on_screen(window_id w) override { return as_rect(x_.frame_of(w)); }
  rect client_on_screen(window_id w) override { return as_rect(x_.client_of(w)); }
  std::string title_on_screen(window_id w) override { return x_.bytes(w, "_NET_WM_NAME"); }
  picture screen(window_id w) override {
    sync();
    const test_support::snapshot s = x_.grab(w);
    return {s.width, s.height, s.pixels};
  }
  bool exists(window_id w) override {
    sync();
    for (const Window managed : x_.managed_windows()) {
      if (managed == w) return true;
    }
    return false;
  }
  void resize_as_user(window_id w, int width, int height) override {
    XResizeWindow(x_.dpy(), w, static_cast<unsigned>(width), static_cast<unsigned>(height));
    x_.sync();
  }
  void close_as_user(window_id w) override { x_.send_delete(w); }
  bool eventually(const std::function<bool()>& done) override { return test_support::wait_until(done); }

 private:
  static rect as_rect(test_support::box b) { return {b.x, b.y, b.width, b.height}; }
  // The backend's requests done, then ours.
  void sync() {
    XSync(display_->conn().dpy(), False);
    x_.sync();
  }

  test_support::x_session x_;
  std::unique_ptr<platform::x11::x11_display> display_;
};
#endif

struct backend_kind {
  const char* name;
  std::function<std::unique_ptr<backend>()> make;
};

void PrintTo(const backend_kind& k, std::ostream* os) { *os << k.name; }

// A picture in which every pixel differs from its neighbours and from the
// same place in a picture of another seed.
std::vector<std::uint32_t> Pattern(int stride, int height, std::uint32_t seed) {
  std::vector<std::uint32_t> p(static_cast<std::size_t>(stride) * height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < stride; ++x) {
      p[static_cast<std::size_t>(y) * stride + x] =
          ((static_cast<std::uint32_t>(x) * 2654435761u) ^ (static_cast<std::uint32_t>(y) * 40503u) ^
           (seed * 0x9E3779B9u)) & 0xFFFFFFu;
    }
  }
  return p;
}

class DisplayConformance : public ::testing::TestWithParam<backend_kind> {
 protected:
  void SetUp() override { backend_ = GetParam().make(); }
  void TearDown() override { backend_.reset(); }

  platform::display& Display() { return backend_->display(); }

  static platform::window_request Request(rect outer = {245, 183, 132, 190}) {
    platform::window_request r;
    r.outer = outer;
    r.title = "Nubrel";
    r.class_name = "Nubrel";
    return r;
  }

  // Creates and shows a window normally, and waits until it is active.
  window_id Shown(const platform::window_request& request = Request()) {
    const window_id w = Display().create_window(request);
    Display().show_window(w, platform::show_command::normal);
    EXPECT_TRUE(TakeUntil([&](const platform::event& e) { return e.type == kind::activate && e.window == w; }))
        << "a window shown normally becomes active";
    return w;
  }

  // Takes events until one of events_ matches; they all stay there.
  bool TakeUntil(const std::function<bool(const platform::event&)>& match) {
    std::size_t seen = 0;
    return backend_->eventually([&] {
      platform::event e;
      while (Display().poll_event(e)) events_.push_back(e);
      for (; seen < events_.size(); ++seen) {
        if (match(events_[seen])) return true;
      }
      return false;
    });
  }

  // The client area of `w` as it should read after presenting `pixels`.
  picture Expected(int width, int height, const std::vector<std::uint32_t>& pixels, int stride) {
    picture p{width, height, {}};
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) p.pixels.push_back(pixels[static_cast<std::size_t>(y) * stride + x]);
    }
    return p;
  }

  std::unique_ptr<backend> backend_;
  std::vector<platform::event> events_;
};

TEST_P(DisplayConformance, TellsItsDensityAndShowCommandWhenNothingIsSet) {
  EXPECT_EQ(Display().pixels_per_inch(), 96);
  EXPECT_EQ(Display().startup_show_command(), platform::show_command::normal);
}

TEST_P(DisplayConformance, TheOuterRectangleIsTheFrameAndTheClientIsWhatItLeaves) {
  struct row {
    rect outer;
  };
  const row rows[] = {{{245, 183, 132, 190}}, {{40, 60, 300, 120}}};
  for (const row& r : rows) {
    const window_id w = Shown(Request(r.outer));
    ASSERT_NE(w, 0u);
    EXPECT_TRUE(backend_->eventually([&] { return backend_->outer_on_screen(w) == r.outer; }))
        << "frame at " << backend_->outer_on_screen(w) << ", asked for " << r.outer;
    const rect client = Display().client_rect(w);
    const rect on_screen = backend_->client_on_screen(w);
    EXPECT_EQ(client, (rect{0, 0, on_screen.width, on_screen.height}));
    // The client lies inside the frame, which has at least a title bar.
    EXPECT_GE(on_screen.x, r.outer.x);
    EXPECT_GT(on_screen.y, r.outer.y);
    EXPECT_LE(on_screen.x + on_screen.width, r.outer.x + r.outer.width);
    EXPECT_LE(on_screen.y + on_screen.height, r.outer.y + r.outer.height);
    Display().destroy_window(w);
  }
}

TEST_P(DisplayConformance, TitlesAreUtf8) {
  const window_id w = Shown();
  EXPECT_TRUE(backend_->eventually([&] { return backend_->title_on_screen(w) == "Nubrel"; }));
  Display().set_title(w, "Бросить кости — Nubrel");
  EXPECT_TRUE(backend_->eventually([&] { return backend_->title_on_screen(w) == "Бросить кости — Nubrel"; }))
      << backend_->title_on_screen(w);
}

TEST_P(DisplayConformance, PresentingCopiesOnlyTheAreaAskedFor) {
  const window_id w = Shown();
  const rect r = Display().client_rect(w);
  ASSERT_GT(r.width, 40);
  ASSERT_GT(r.height, 40);
  // Rows longer than the window, as a view into a bigger buffer gives.
  const int stride = r.width + 7;
  const auto first = Pattern(stride, r.height, 1);
  Display().present(w, {first.data(), r.width, r.height, stride}, {0, 0, r.width, r.height});
  picture want = Expected(r.width, r.height, first, stride);
  EXPECT_TRUE(backend_->eventually([&] { return backend_->screen(w) == want; })) << "the whole buffer";

  const auto second = Pattern(stride, r.height, 2);
  const rect area{10, 20, 30, 15};
  Display().present(w, {second.data(), r.width, r.height, stride}, area);
  for (int y = area.y; y < area.y + area.height; ++y) {
    for (int x = area.x; x < area.x + area.width; ++x) {
      want.pixels[static_cast<std::size_t>(y) * r.width + x] = second[static_cast<std::size_t>(y) * stride + x];
    }
  }
  picture seen;
  EXPECT_TRUE(backend_->eventually([&] { return (seen = backend_->screen(w)) == want; }));
  ASSERT_EQ(seen.pixels.size(), want.pixels.size());
  int wrong = 0;
  for (std::size_t i = 0; i < want.pixels.size(); ++i) wrong += seen.pixels[i] != want.pixels[i];
  EXPECT_EQ(wrong, 0) << "pixels that differ from the presented ones";
}

TEST_P(DisplayConformance, AnAreaReachingPastTheClientIsCutToIt) {
  const window_id w = Shown();
  const rect r = Display().client_rect(w);
  const auto pixels = Pattern(r.width, r.height, 3);
  Display().present(w, {pixels.data(), r.width, r.height, r.width}, {-10, -10, r.width + 20, r.height + 20});
  const picture want = Expected(r.width, r.height, pixels, r.width);
  EXPECT_TRUE(backend_->eventually([&] { return backend_->screen(w) == want; }));
}

TEST_P(DisplayConformance, AUserResizeArrivesAsTheNewClientSize) {
  const window_id w = Shown();
  struct row {
    int width, height;
  };
  // Smaller, then larger than at first; the smaller one still as wide as
  // Windows lets a window with a caption be (its minimum tracking size).
  for (const row size : {row{120, 100}, row{200, 210}}) {
    events_.clear();
    backend_->resize_as_user(w, size.width, size.height);
    ASSERT_TRUE(TakeUntil([&](const platform::event& e) {
      return e.type == kind::resize && e.window == w && e.width == size.width && e.height == size.height;
    })) << size.width << "x" << size.height;
    EXPECT_EQ(Display().client_rect(w), (rect{0, 0, size.width, size.height}));
  }
  // Having grown, the part that was not there before has to be drawn.
  EXPECT_TRUE(TakeUntil([&](const platform::event& e) {
    return e.type == kind::expose && e.window == w && e.area.x + e.area.width > 120 &&
           e.area.y + e.area.height > 100;
  }));
}

TEST_P(DisplayConformance, ShowingASecondWindowDeactivatesTheFirst) {
  const window_id first = Shown();
  const window_id second = Shown(Request({400, 300, 200, 120}));
  EXPECT_TRUE(TakeUntil([&](const platform::event& e) { return e.type == kind::deactivate && e.window == first; }));
  EXPECT_NE(first, second);
}

TEST_P(DisplayConformance, AUserCloseIsARequestForTheProgramToDecide) {
  const window_id w = Shown();
  backend_->close_as_user(w);
  ASSERT_TRUE(TakeUntil([&](const platform::event& e) { return e.type == kind::close_request && e.window == w; }));
  EXPECT_TRUE(backend_->exists(w)) << "closing is the program's decision";
  Display().destroy_window(w);
  EXPECT_TRUE(backend_->eventually([&] { return !backend_->exists(w); }));
}

INSTANTIATE_TEST_SUITE_P(Headless, DisplayConformance,
                         ::testing::Values(backend_kind{"headless", [] {
                           return std::unique_ptr<backend>(std::make_unique<headless_backend>());
                         }}),
                         [](const auto& info) { return std::string(info.param.name); });

#ifdef _WIN32
INSTANTIATE_TEST_SUITE_P(Win32, DisplayConformance,
                         ::testing::Values(backend_kind{"win32", [] {
                           return std::unique_ptr<backend>(std::make_unique<win32_backend>());
                         }}),
                         [](const auto& info) { return std::string(info.param.name); });
#else
INSTANTIATE_TEST_SUITE_P(X11, DisplayConformance,
                         ::testing::Values(backend_kind{"x11", [] {
                           return std::unique_ptr<backend>(std::make_unique<x11_backend>());
                         }}),
                         [](const auto& info) { return std::string(info.param.name); });
#endif

}  // namespace
