// The X11 backend's keyboard focus where no window manager hands it out, in
// this process against a private Xvfb: a window shown normally takes it,
// once, also when it was shown minimised before; a dialog with the focus
// hands it to its owner when it goes; and focus events another client
// sends are no events at all.
// GoogleTest before Xlib, whose macros (None, Bool) would break it.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

#include "platform/x11/x11_display.h"
#include "tests/support/x_session.h"

namespace {

using namespace test_support;
using kind = platform::event::kind;

class FocusWithoutAManager : public ::testing::Test {
 protected:
  void SetUp() override {
    x_ = std::make_unique<x_session>(/*window_manager=*/false);
    setenv("DISPLAY", x_->display_name().c_str(), 1);
    unsetenv("NUBREL_SHOW_COMMAND");
    auto d = platform::open_display();
    display_.reset(dynamic_cast<platform::x11::x11_display*>(d.release()));
    if (!display_) throw std::logic_error("open_display gave no X11 display");
  }
  void TearDown() override {
    display_.reset();
    x_.reset();
  }

  platform::window_id Create(platform::window_id owner = 0) {
    platform::window_request request;
    request.outer = owner ? platform::rect{300, 250, 200, 120} : platform::rect{245, 183, 132, 190};
    request.title = owner ? "Box" : "Nubrel";
    request.class_name = "Nubrel";
    request.owner = owner;
    request.modal = owner != 0;
    return display_->create_window(request);
  }

  // Takes the display's events until `done` holds.
  bool PumpUntil(const std::function<bool()>& done) {
    return wait_until([&] {
      platform::event e;
      while (display_->poll_event(e)) events_.push_back(e);
      return done();
    });
  }

  // Every request of both connections done and every event taken: what the
  // backend was going to do about them is done.
  void Drain() {
    for (int i = 0; i < 2; ++i) {
      XSync(display_->conn().dpy(), False);
      x_->sync();
      platform::event e;
      while (display_->poll_event(e)) events_.push_back(e);
    }
  }

  bool Viewable(Window w) const {
    XWindowAttributes a;
    return XGetWindowAttributes(x_->dpy(), w, &a) && a.map_state == IsViewable;
  }

  std::size_t Count(kind k, platform::window_id w) const {
    std::size_t n = 0;
    for (const platform::event& e : events_) n += e.type == k && e.window == w;
    return n;
  }

  std::unique_ptr<x_session> x_;
  std::unique_ptr<platform::x11::x11_display> display_;
  std::vector<platform::event> events_;
};

TEST_F(FocusWithoutAManager, AWindowShownMinimisedTakesTheFocusOnlyWhenShownNormally) {
  const platform::window_id w = Create();
  display_->show_window(w, platform::show_command::minimized_no_activate);
  ASSERT_TRUE(PumpUntil([&] { return Viewable(w); })) << "without a manager nothing iconifies it";
  Drain();
  EXPECT_NE(x_->focused(), static_cast<Window>(w));
  EXPECT_EQ(Count(kind::activate, w), 0u);

  // Shown normally while it is mapped already: no MapNotify comes, and it
  // takes the focus all the same.
  display_->show_window(w, platform::show_command::normal);
  EXPECT_TRUE(PumpUntil([&] { return Count(kind::activate, w) == 1; }));
  EXPECT_EQ(x_->focused(), static_cast<Window>(w));
}

TEST_F(FocusWithoutAManager, ADialogWithTheFocusHandsItToItsOwnerWhenItGoes) {
  const platform::window_id main = Create();
  display_->show_window(main, platform::show_command::normal);
  ASSERT_TRUE(PumpUntil([&] { return Count(kind::activate, main) == 1; }));
  const platform::window_id box = Create(main);
  display_->show_window(box, platform::show_command::normal);
  ASSERT_TRUE(PumpUntil([&] { return Count(kind::activate, box) == 1 && Count(kind::deactivate, main) == 1; }));

  // The pointer is nowhere near either window: focus reverting to the
  // pointer's window would leave the keys to the root.
  XWarpPointer(x_->dpy(), 0, DefaultRootWindow(x_->dpy()), 0, 0, 0, 0, 1000, 740);
  x_->sync();
  display_->destroy_window(box);
  EXPECT_TRUE(PumpUntil([&] { return Count(kind::activate, main) == 2; })) << "the owner gets the focus back";
  EXPECT_EQ(x_->focused(), static_cast<Window>(main));

  // A dialog that lost the focus before it goes leaves it where it is.
  const platform::window_id second = Create(main);
  display_->show_window(second, platform::show_command::normal);
  ASSERT_TRUE(PumpUntil([&] { return Count(kind::activate, second) == 1; }));
  const Window other = XCreateSimpleWindow(x_->dpy(), DefaultRootWindow(x_->dpy()), 700, 500, 50, 50, 0, 0, 0);
  XMapWindow(x_->dpy(), other);
  x_->sync();
  XSetInputFocus(x_->dpy(), other, RevertToPointerRoot, CurrentTime);
  x_->sync();
  ASSERT_TRUE(PumpUntil([&] { return Count(kind::deactivate, second) == 1; }));
  display_->destroy_window(second);
  Drain();
  EXPECT_EQ(x_->focused(), other);
}

TEST_F(FocusWithoutAManager, FocusEventsAnotherClientSendsAreNoEvents) {
  const platform::window_id w = Create();
  display_->show_window(w, platform::show_command::normal);
  ASSERT_TRUE(PumpUntil([&] { return Count(kind::activate, w) == 1; }));
  for (const int type : {FocusOut, FocusIn, FocusOut}) {
    XEvent e{};
    e.xfocus.type = type;
    e.xfocus.window = static_cast<Window>(w);
    e.xfocus.mode = NotifyNormal;
    e.xfocus.detail = NotifyNonlinear;
    XSendEvent(x_->dpy(), static_cast<Window>(w), False, FocusChangeMask, &e);
  }
  Drain();
  EXPECT_EQ(Count(kind::deactivate, w), 0u);
  EXPECT_EQ(Count(kind::activate, w), 1u);
  EXPECT_EQ(x_->focused(), static_cast<Window>(w));
}

}  // namespace
