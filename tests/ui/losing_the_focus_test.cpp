// What the button and the form let go of when the focus leaves them: a Space
// held on the button, and the control that has the mouse captured. Neither
// may come back to roll the die after the focus does.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/ui/main_window_fixture.h"

namespace {

using kind = platform::event::kind;

// Client points at 96 pixels per inch.
constexpr int kButtonX = 50, kButtonY = 130;
constexpr int kPanelX = 50, kPanelY = 50;

class LosingTheFocus : public MainWindowTest {
 public:
  void SetUp() override {
    MainWindowTest::SetUp();
    Create();
    Start();
    rolls_ = 0;
  }
  void Send(kind type) { display_->push(Event(type, Window())); }
  void Send(const std::vector<platform::event>& events) {
    for (const auto& e : events) display_->push(e);
  }
  static platform::event Event(kind type, platform::window_id w, platform::key k = platform::key::other) {
    platform::event e;
    e.type = type;
    e.window = w;
    e.k = k;
    return e;
  }
};

using script = std::vector<platform::event> (*)(platform::window_id);

// Ways the focus leaves the button and comes back to it.
struct focus_trip {
  const char* name;
  script leave;
  script come_back;
};

std::vector<platform::event> Tap(platform::window_id w, platform::key k) {
  return {LosingTheFocus::Event(kind::key_down, w, k), LosingTheFocus::Event(kind::key_up, w, k)};
}

void PrintTo(const focus_trip& trip, std::ostream* os) { *os << trip.name; }

class HeldSpace : public LosingTheFocus, public ::testing::WithParamInterface<focus_trip> {};

TEST_P(HeldSpace, IsLetGoWithoutAClickWhenTheButtonLosesTheFocus) {
  Key(platform::key::space, true);
  Pump();
  ASSERT_TRUE(Form1->btn1->Pushed()) << "Space held down pushes the button";
  Send(GetParam().leave(Window()));
  Pump();
  EXPECT_FALSE(Form1->btn1->Pushed()) << "drawn raised once the focus has gone";
  Send(GetParam().come_back(Window()));
  Pump();
  ASSERT_EQ(Form1->ActiveControl(), Form1->btn1);
  Key(platform::key::space, false);
  Pump();
  EXPECT_EQ(rolls_, 0) << "releasing the Space pressed before the focus left rolls nothing";
  EXPECT_EQ(VisibleFaces(), 0u);
  EXPECT_FALSE(Form1->btn1->Pushed());

  // A whole press afterwards is a click again.
  Press(platform::key::space);
  Pump();
  EXPECT_EQ(rolls_, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Button, HeldSpace,
    ::testing::Values(
        focus_trip{"ArrowToThePanelAndBack",
                   [](platform::window_id w) { return Tap(w, platform::key::right); },
                   [](platform::window_id w) { return Tap(w, platform::key::left); }},
        focus_trip{"WindowDeactivatedAndActivated",
                   [](platform::window_id w) { return std::vector{LosingTheFocus::Event(kind::deactivate, w)}; },
                   [](platform::window_id w) { return std::vector{LosingTheFocus::Event(kind::activate, w)}; }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LosingTheFocus, DeactivationEndsTheMouseCapture) {
  // The button takes the mouse; the window loses the focus before the
  // release, which goes elsewhere.
  Mouse(kind::mouse_down, kButtonX, kButtonY);
  Pump();
  ASSERT_TRUE(Form1->btn1->Pushed());
  Send(kind::deactivate);
  Pump();
  EXPECT_FALSE(Form1->btn1->Pushed());
  Send(kind::activate);
  Pump();

  // Back in the window, a press on the panel belongs to the panel: released
  // over the button it is no click.
  Mouse(kind::mouse_down, kPanelX, kPanelY);
  Pump();
  EXPECT_FALSE(Form1->btn1->Pushed()) << "the press went to the control that had the mouse before";
  Mouse(kind::mouse_up, kButtonX, kButtonY);
  Pump();
  EXPECT_EQ(rolls_, 0);
  EXPECT_EQ(VisibleFaces(), 0u);

  // And a click on the button is one.
  display_->push_click(Window(), kButtonX, kButtonY);
  Pump();
  EXPECT_EQ(rolls_, 1);
}

}  // namespace
