// The accessibility model of the main window on the headless display, seen
// through a bridge that records what it is told: the tree, what each roll
// and each focus move tells, a reader's click, and nothing at all while no
// reader is there.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/form_layout.h"
#include "tests/ui/main_window_fixture.h"

namespace a11y = platform::a11y;

namespace platform {
// Lets gtest print rects as "x,y WxH" in failed comparisons; it lives in namespace platform so
// argument-dependent lookup finds it.
static std::ostream& operator<<(std::ostream& out, const rect& r) {
  return out << r.x << "," << r.y << " " << r.width << "x" << r.height;
}
}  // namespace platform

namespace {

// Turns every change the accessibility tree reports into one line, "what name: text", naming the
// node as the tree describes it at that moment, or "?" when it cannot. Tests drain the lines with
// Take and compare them.
class RecordingBridge final : public a11y::bridge {
 public:
  // Tests set this to false to simulate no screen reader being connected.
  bool reader = true;  // connected
  a11y::tree* tree = nullptr;
  std::vector<std::string> told;

  void start(a11y::tree& t) override { tree = &t; }
  bool connected() const override { return reader; }
  // An empty wait source with a no-op dispatch: this bridge never asks the loop to wake.
  platform::wait_source source() override { return {}; }
  void dispatch() override {}
  void changed(const a11y::change& c) override {
    using kind = a11y::change::kind;
    static const std::pair<a11y::state, const char*> names[] = {
        {a11y::enabled, "enabled"}, {a11y::focusable, "focusable"}, {a11y::focused, "focused"},
        {a11y::visible, "visible"}, {a11y::showing, "showing"},     {a11y::active, "active"}};
    switch (c.what) {
      case kind::name:
        return Tell("name", c.id, c.text);
      case kind::description:
        return Tell("description", c.id, c.text);
      case kind::state:
        // Only the six states in `names` are recorded; a change to any other state bit leaves no
        // line.
        for (const auto& [state, name] : names) {
          if (state == c.bit) Tell(std::string(c.on ? "+" : "-") + name, c.id, "");
        }
        return;
      case kind::activation:
        return Tell(c.on ? "activate" : "deactivate", c.id, "");
      case kind::children:
        return Tell(c.on ? "child+" : "child-", c.id, std::to_string(c.child));
      case kind::announcement:
        return Tell("announce", c.id, c.text);
    }
  }

  // Returns everything recorded so far and starts a fresh list, so each check sees only what
  // happened after the previous Take.
  std::vector<std::string> Take() { return std::exchange(told, {}); }
  // What a reader would say: names, descriptions and announcements.
  std::vector<std::string> TakeWords() {
    std::vector<std::string> words;
    for (auto& t : Take()) {
      if (t.starts_with("name ") || t.starts_with("description ") || t.starts_with("announce ")) {
        words.push_back(std::move(t));
      }
    }
    return words;
  }

 private:
  void Tell(const std::string& what, a11y::node_id id, const std::string& text) {
    a11y::node n;
    // The name is read when the change comes in, so a renamed panel shows its new name, e.g. "name
    // Выпало 3: Выпало 3".
    const std::string who = tree && tree->describe(id, n) ? n.name : "?";
    told.push_back(what + " " + who + (text.empty() ? "" : ": " + text));
  }
};

class AccessibilityTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    Create();
    auto b = std::make_unique<RecordingBridge>();
    // The fixture keeps a raw pointer; ownership of the bridge passes to the application's
    // accessibility object.
    bridge_ = b.get();
    app_->Accessibility().Start(std::move(b));
    Start();
  }
  void Roll(int face) {
    // reading_ is set from kReadingFor for the wanted face before Enter is pressed, and the tests
    // then expect that face ("Выпало N") to be shown.
    reading_ = kReadingFor[face];
    Press(platform::key::enter);
    Pump();
  }
  a11y::node Describe(a11y::node_id id) {
    a11y::node n;
    // EXPECT, not ASSERT: a missing node fails the test but gives back an empty node, so the
    // caller goes on.
    EXPECT_TRUE(bridge_->tree->describe(id, n)) << id;
    return n;
  }
  a11y::node_id Panel() { return pnl()->AccessibleId(); }
  TPanel* pnl() { return Form1->pnl1; }

  RecordingBridge* bridge_ = nullptr;
};

TEST_F(AccessibilityTest, TheTreeIsTheWindowWithItsControls) {
  const a11y::node root = Describe(a11y::root_node);
  EXPECT_EQ(root.kind, a11y::role::application);
  EXPECT_EQ(root.name, app_->WindowClassName());  // "Nubrel" in the program
  ASSERT_EQ(root.children, std::vector<a11y::node_id>{Form1->AccessibleId()});
  const a11y::node frame = Describe(Form1->AccessibleId());
  EXPECT_EQ(frame.kind, a11y::role::frame);
  EXPECT_EQ(frame.name, "Nubrel");
  EXPECT_EQ(frame.parent, a11y::root_node);
  EXPECT_TRUE(frame.states & a11y::active);
  EXPECT_EQ(frame.window, Form1->Window()) << "a window's node names its window";
  EXPECT_EQ(frame.identifier, "Form1");
  // The headless window's client lies inside a frame of 4, 23 at the stored place.
  const test_support::form_layout& layout = test_support::stored_layout();
  const test_support::box outer = layout.outer;
  // The client is inset 4 on the left, right and bottom and 23 at the top. For an outer box at
  // 100,100 of size 300x200, that gives 104,123 at 292x173.
  EXPECT_EQ(frame.on_screen, (platform::rect{outer.x + 4, outer.y + 23, outer.width - 8, outer.height - 27}));
  ASSERT_EQ(frame.children, (std::vector<a11y::node_id>{Form1->btn1->AccessibleId(), Panel()}));

  struct Row {
    TControl* control;
    a11y::role role;
    const char* name;
    unsigned has;
    unsigned has_not;
    platform::rect in_window;
  };
  using namespace a11y;
  // Offsets `b` by its parent's position; the images use the panel as parent, so their place is
  // the face box moved by the panel's.
  const auto in_window = [](const test_support::box& b, const test_support::box& parent = {}) {
    return platform::rect{parent.x + b.x, parent.y + b.y, b.width, b.height};
  };
  const Row rows[] = {
      {Form1->btn1, role::push_button, "Бросить кости", enabled | focusable | focused | visible | showing, 0,
       in_window(layout.button)},
      {pnl(), role::panel, "Ничего не выпало", enabled | focusable | visible | showing, focused,
       in_window(layout.panel)},
      {Form1->img1, role::image, "Выпало 1", enabled, visible | showing | focusable, in_window(layout.face, layout.panel)},
      {Form1->img6, role::image, "Выпало 6", enabled, visible | showing | focusable, in_window(layout.face, layout.panel)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const a11y::node n = Describe(row.control->AccessibleId());
    EXPECT_EQ(n.kind, row.role);
    EXPECT_EQ(n.name, row.name);
    EXPECT_EQ(n.window, 0u);
    EXPECT_EQ(n.states & row.has, row.has);
    EXPECT_EQ(n.states & row.has_not, 0u);
    EXPECT_EQ(n.in_window, row.in_window);
    // Screen positions must equal the frame's client origin plus the position in the window.
    EXPECT_EQ(n.on_screen.x, frame.on_screen.x + row.in_window.x);
  }
  EXPECT_EQ(Describe(Form1->btn1->AccessibleId()).actions, std::vector<std::string>{"click"});
  // Identified as the window description names them.
  EXPECT_EQ(Describe(Form1->btn1->AccessibleId()).identifier, "btn1");
  EXPECT_EQ(Describe(Panel()).identifier, "pnl1");
  EXPECT_EQ(Describe(Form1->img6->AccessibleId()).identifier, "img6");
  EXPECT_TRUE(Describe(Panel()).actions.empty());
  // Six children, the panel's face images.
  EXPECT_EQ(Describe(Panel()).children.size(), 6u);
}

TEST_F(AccessibilityTest, EveryRollIsAnnouncedAndAChangedFaceRenamesThePanel) {
  // Drops what start-up recorded, so the test sees only the rolls' changes.
  bridge_->Take();
  struct Step {
    int face;
    std::vector<std::string> told;
  };
  const Step steps[] = {
      {3, {"name Выпало 3: Выпало 3", "announce Выпало 3: Выпало 3"}},
      // The same face again: the panel keeps its name, the press is still heard.
      {3, {"announce Выпало 3: Выпало 3"}},
      {5, {"name Выпало 5: Выпало 5", "announce Выпало 5: Выпало 5"}},
      // A lower face than the one before: the name is the face now shown, not
      // a face still visible halfway through the six assignments.
      {1, {"name Выпало 1: Выпало 1", "announce Выпало 1: Выпало 1"}},
  };
  // Which faces are visible changes the images' states too.
  Roll(6);
  const auto first = bridge_->Take();
  EXPECT_NE(std::find(first.begin(), first.end(), "+showing Выпало 6"), first.end());
  Roll(6);
  // A second roll of the same face changes no state or name; only the announcement is recorded.
  EXPECT_EQ(bridge_->Take(), std::vector<std::string>{"announce Выпало 6: Выпало 6"});
  for (const Step& step : steps) {
    SCOPED_TRACE(step.face);
    Roll(step.face);
    // TakeWords drops state lines, so only names and announcements are compared against the step.
    EXPECT_EQ(bridge_->TakeWords(), step.told);
    EXPECT_EQ(Describe(Panel()).name, "Выпало " + std::to_string(step.face));
  }
}

TEST_F(AccessibilityTest, FocusMovesAreToldLossFirst) {
  bridge_->Take();
  Press(platform::key::right);
  Pump();
  EXPECT_EQ(bridge_->Take(), (std::vector<std::string>{"-focused Бросить кости", "+focused Ничего не выпало"}));
  Press(platform::key::tab);
  Pump();
  EXPECT_EQ(bridge_->Take(), (std::vector<std::string>{"-focused Ничего не выпало", "+focused Бросить кости"}));
  platform::event off;
  off.type = platform::event::kind::deactivate;
  off.window = Window();
  display_->push(off);
  Pump();
  // Deactivating the window reports the window first, then the focus loss of the control that had
  // focus.
  EXPECT_EQ(bridge_->Take(), (std::vector<std::string>{"deactivate Nubrel", "-focused Бросить кости"}));
}

TEST_F(AccessibilityTest, AReadersClickRollsOnceTheBridgeIsDone) {
  reading_ = kReadingFor[4];
  bridge_->Take();
  // The request is accepted, but its effect is deferred until the bridge's dispatch is over.
  ASSERT_TRUE(bridge_->tree->request_action(Form1->btn1->AccessibleId(), 0));
  // Nothing happens inside the bridge's dispatch...
  EXPECT_FALSE(Form1->img4->Visible());
  app_->Accessibility().Dispatch();
  // ...and everything once it is over.
  EXPECT_TRUE(Form1->img4->Visible());
  EXPECT_EQ(bridge_->TakeWords(), (std::vector<std::string>{"name Выпало 4: Выпало 4", "announce Выпало 4: Выпало 4"}));

  struct Refusal {
    const char* why;
    a11y::node_id id;
    int index;
  };
  Form1->btn1->SetEnabled(false);
  const Refusal refusals[] = {{"no such action", Form1->btn1->AccessibleId(), 1},
                              {"a disabled button", Form1->btn1->AccessibleId(), 0},
                              {"a panel has no action", Panel(), 0},
                              {"no such node", 999999, 0}};
  // Each case must be refused: an action index past the only action, a disabled button, a panel
  // with no actions, and an id the tree does not know.
  for (const Refusal& r : refusals) EXPECT_FALSE(bridge_->tree->request_action(r.id, r.index)) << r.why;
  Form1->btn1->SetEnabled(true);
  ASSERT_TRUE(bridge_->tree->request_focus(Panel()));
  app_->Accessibility().Dispatch();
  EXPECT_TRUE(pnl()->Focused());
  // The images are not focusable, so focusing one is refused.
  EXPECT_FALSE(bridge_->tree->request_focus(Form1->img2->AccessibleId()));
}

TEST_F(AccessibilityTest, WhileTheMessageBoxIsOpenAReaderCannotActOnTheWindowBehindIt) {
  reading_ = kReadingFor[4];
  const a11y::node_id button = Form1->btn1->AccessibleId();
  // Taken before the box opens, carried out while it is open: dropped too.
  ASSERT_TRUE(bridge_->tree->request_action(button, 0));
  bool looked = false;
  // The callback runs when a window is shown; for the message box it runs while MessageBox has not
  // yet returned, so the box is open throughout.
  display_->set_on_show([&](platform::window_id w) {
    if (w == Form1->Window()) return;
    // This dispatch carries out the request accepted before the box opened; it must have no
    // effect.
    app_->Accessibility().Dispatch();
    EXPECT_FALSE(bridge_->tree->request_action(button, 0));
    EXPECT_FALSE(bridge_->tree->request_focus(Panel()));
    app_->Accessibility().Dispatch();
    EXPECT_FALSE(Form1->img4->Visible()) << "the main window's button was pressed behind the box";
    EXPECT_FALSE(pnl()->Focused());
    // The box's own button is the reader's to press.
    a11y::node_id ok = a11y::no_node;
    // The box's form is the root's other child; its button is the child that has an action.
    for (const a11y::node_id form : Describe(a11y::root_node).children) {
      if (form == Form1->AccessibleId()) continue;
      for (const a11y::node_id child : Describe(form).children) {
        if (!Describe(child).actions.empty()) ok = child;
      }
    }
    ASSERT_NE(ok, a11y::no_node);
    EXPECT_TRUE(bridge_->tree->request_action(ok, 0));
    looked = true;
  });
  app_->MessageBox("Something broke.", "Nubrel");
  // Confirms that the callback saw the box, so its checks really ran.
  EXPECT_TRUE(looked);
  // The box is gone: the reader's press goes through again.
  EXPECT_TRUE(bridge_->tree->request_action(button, 0));
  app_->Accessibility().Dispatch();
  EXPECT_TRUE(Form1->img4->Visible());
}

TEST_F(AccessibilityTest, NoReaderHearsNothingAndALateOneHearsWhereTheUserIs) {
  bridge_->reader = false;
  // The pump lets the application see the disconnection before the roll and the focus moves.
  Pump();
  bridge_->Take();
  Roll(2);
  Press(platform::key::right);
  Press(platform::key::left);
  Pump();
  EXPECT_TRUE(bridge_->Take().empty());
  bridge_->reader = true;
  // Reconnecting reports only the current window and focus; the roll and moves made while no
  // reader was connected are not replayed.
  Pump();
  // The window and the focus, and no stale roll.
  EXPECT_EQ(bridge_->Take(), (std::vector<std::string>{"activate Nubrel", "+focused Бросить кости"}));
  Roll(2);
  EXPECT_EQ(bridge_->TakeWords(), std::vector<std::string>{"announce Выпало 2: Выпало 2"});
}

TEST_F(AccessibilityTest, TheLoopWakesForTheBridgeAndGoesOn) {
  // A bridge with work at hand wakes the wait at once; its dispatch runs and
  // the loop goes on without a display event.
  struct Ready final : a11y::bridge {
    int dispatched = 0;
    void start(a11y::tree&) override {}
    bool connected() const override { return false; }
    // Descriptor -1 with timeout 0: no descriptor to watch and no waiting, so the loop's wait
    // returns at once.
    platform::wait_source source() override { return {.descriptor = -1, .timeout_ms = 0}; }
    void dispatch() override { ++dispatched; }
    void changed(const a11y::change&) override {}
  };
  // The fixture's application and form are dropped before a new application is built around this
  // bridge.
  app_.reset();
  Form1 = nullptr;
  auto ready = std::make_unique<Ready>();
  Ready* bridge = ready.get();
  StartApplication({}, std::move(ready));
  app_->CreateForm(Form1);
  Form1->Show();
  app_->ProcessMessages();
  app_->HandleMessage();
  app_->HandleMessage();
  // Two dispatches after two HandleMessage calls: each call dispatched the bridge once, and
  // ProcessMessages none, with no display event involved.
  EXPECT_EQ(bridge->dispatched, 2);
  EXPECT_FALSE(app_->Terminated());
}

}  // namespace
