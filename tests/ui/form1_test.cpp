// The main window as a user meets it: its layout, what the keys and the mouse
// do, the face each roll shows, scaling, scroll bars and show commands.
#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <vector>

#include "dice/random.h"
#include "tests/ui/main_window_fixture.h"

namespace {

using platform::key;
using kind = platform::event::kind;

std::vector<int> BoundsOf(const TControl* c) {
  return {c->Left(), c->Top(), c->Width(), c->Height()};
}

// A case's description as a test name: its words run together, capitalised,
// without what is not a letter or a digit.
std::string CaseName(const std::string& description) {
  std::string name;
  bool word_start = true;
  for (const char c : description) {
    if (!std::isalnum(static_cast<unsigned char>(c))) {
      word_start = true;
      continue;
    }
    name += word_start ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
    word_start = false;
  }
  return name;
}

TEST_F(MainWindowTest, IsBuiltFromItsStoredDescription) {
  Create();
  ASSERT_NE(Form1, nullptr);
  EXPECT_EQ(Form1->Caption(), "Nubrel");
  EXPECT_EQ(BoundsOf(Form1), (std::vector<int>{245, 183, 132, 190}));
  EXPECT_EQ(BoundsOf(Form1->btn1), (std::vector<int>{8, 120, 97, 25}));
  EXPECT_EQ(BoundsOf(Form1->pnl1), (std::vector<int>{8, 8, 97, 105}));
  EXPECT_EQ(Form1->btn1->Caption(), "Бросить кости");
  EXPECT_EQ(Form1->btn1->Parent(), Form1);
  EXPECT_EQ(Form1->pnl1->Parent(), Form1);
  EXPECT_EQ(Form1->Font().Height(), -11);
  EXPECT_EQ(Form1->Font().Name(), "Tahoma");
  EXPECT_TRUE(Form1->btn1->TabStop());
  EXPECT_FALSE(Form1->pnl1->TabStop());
  EXPECT_FALSE(Form1->btn1->Default());
  EXPECT_EQ(Form1->pnl1->BevelOuter(), TBevelCut::bvRaised);
  EXPECT_EQ(Form1->pnl1->BevelInner(), TBevelCut::bvNone);
  EXPECT_EQ(Form1->BorderStyle(), TFormBorderStyle::bsSizeable);
  EXPECT_EQ(Form1->Position(), TPosition::poDesigned);
  EXPECT_TRUE(Form1->AutoScroll());

  std::vector<std::string> order;
  for (const TComponent* c : Form1->Components()) order.push_back(c->Name());
  EXPECT_EQ(order, (std::vector<std::string>{"btn1", "pnl1", "img1", "img2", "img3", "img4",
                                             "img5", "img6"}));
  for (const TImage* img : {Form1->img1, Form1->img2, Form1->img3, Form1->img4, Form1->img5,
                            Form1->img6}) {
    EXPECT_EQ(img->Parent(), Form1->pnl1);
    EXPECT_EQ(BoundsOf(img), (std::vector<int>{0, 0, 105, 105}));
    EXPECT_FALSE(img->Stretch() || img->Center() || img->Proportional() || img->Transparent() ||
                 img->AutoSize());
  }
  EXPECT_EQ(VisibleFaces(), 0u) << "FormCreate hides every face before the window is shown";
}

TEST_F(MainWindowTest, OpensAtItsStoredPlaceWithAnEmptyRaisedPanel) {
  Create();
  Start();
  const auto* w = display_->window(Window());
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->request.outer.x, 245);
  EXPECT_EQ(w->request.outer.y, 183);
  EXPECT_EQ(w->request.outer.width, 132);
  EXPECT_EQ(w->request.outer.height, 190);
  EXPECT_EQ(w->request.title, "Nubrel");
  EXPECT_EQ(VisibleFaces(), 0u);

  // The panel covers client x 8..104, y 8..112.
  const std::uint32_t highlight = 0xFFFFFF, shadow = 0x808080, face = 0xD4D0C8;
  struct Probe {
    int x, y;
    std::uint32_t color;
  } probes[] = {
      {8, 8, highlight},    {103, 8, highlight}, {8, 111, highlight}, {104, 8, shadow},
      {104, 112, shadow},   {8, 112, shadow},    {60, 112, shadow},   {104, 60, shadow},
      {9, 9, face},         {56, 60, face},      {103, 111, face},    {7, 60, face},
      {105, 60, face},      {56, 113, face},
  };
  for (const auto& p : probes) {
    EXPECT_EQ(display_->pixel(Window(), p.x, p.y), p.color) << "at " << p.x << "," << p.y;
  }
}

// The window's place and outer size are never scaled, so the window is
// shown, in the button-face colour, while the description is read: before
// the font is measured and the controls are scaled to it (here at 120
// pixels per inch, where they grow), and before any face is hidden.
TEST_F(MainWindowTest, ItsWindowIsShownInTheButtonFaceColourBeforeTheFontIsMeasured) {
  std::vector<int> button_when_shown;
  int shown = 0;
  Create([&](platform::headless_display& d) {
    d.set_pixels_per_inch(120);
    d.set_on_show([&](platform::window_id w) {
      ++shown;
      const auto* s = display_->window(w);
      EXPECT_EQ(s->request.background, 0xD4D0C8u) << "the window's colour, clBtnFace";
      EXPECT_EQ(s->request.outer.width, 132);
      EXPECT_EQ(s->request.outer.height, 190);
      button_when_shown = BoundsOf(Form1->btn1);
    });
  });
  EXPECT_EQ(shown, 1) << "shown while the form was made";
  EXPECT_EQ(button_when_shown, (std::vector<int>{8, 120, 97, 25}));
  EXPECT_EQ(BoundsOf(Form1->btn1), (std::vector<int>{10, 148, 119, 30}));
  EXPECT_EQ(display_->total_presents(), 0) << "nothing is drawn before the loop runs";
  Start();
  EXPECT_EQ(shown, 1) << "the program's run shows it no second time";
  EXPECT_EQ(VisibleFaces(), 0u);
}

TEST_F(MainWindowTest, TheButtonHasTheFocusFromTheStart) {
  Create();
  Start();
  EXPECT_TRUE(Form1->Active());
  EXPECT_EQ(Form1->ActiveControl(), Form1->btn1);
  Press(key::enter);
  Pump();
  EXPECT_EQ(rolls_, 1);
  EXPECT_EQ(__builtin_popcount(VisibleFaces()), 1);
}

struct KeyScript {
  const char* name;
  std::vector<platform::event> (*events)(platform::window_id w);
  int rolls;
  bool button_focused_after;
};

platform::event KeyEvent(platform::window_id w, key k, bool down, unsigned mods = 0,
                         bool repeat = false) {
  platform::event e;
  e.type = down ? kind::key_down : kind::key_up;
  e.window = w;
  e.k = k;
  e.modifiers = mods;
  e.auto_repeat = repeat;
  return e;
}

const KeyScript kKeyScripts[] = {
    {"Enter", [](platform::window_id w) { return std::vector{KeyEvent(w, key::enter, true), KeyEvent(w, key::enter, false)}; }, 1, true},
    {"Space pushes on down, clicks on up",
     [](platform::window_id w) { return std::vector{KeyEvent(w, key::space, true), KeyEvent(w, key::space, false)}; }, 1, true},
    {"Space held: repeats do not click",
     [](platform::window_id w) {
       return std::vector{KeyEvent(w, key::space, true), KeyEvent(w, key::space, true, 0, true),
                          KeyEvent(w, key::space, true, 0, true), KeyEvent(w, key::space, false)};
     }, 1, true},
    {"Space down alone rolls nothing yet", [](platform::window_id w) { return std::vector{KeyEvent(w, key::space, true)}; }, 0, true},
    {"Enter held rolls on every key-down",
     [](platform::window_id w) {
       return std::vector{KeyEvent(w, key::enter, true), KeyEvent(w, key::enter, true, 0, true),
                          KeyEvent(w, key::enter, true, 0, true), KeyEvent(w, key::enter, true, 0, true),
                          KeyEvent(w, key::enter, false)};
     }, 4, true},
    {"Shift+Enter, Ctrl+Enter, Alt+Enter roll nothing",
     [](platform::window_id w) {
       return std::vector{KeyEvent(w, key::enter, true, platform::mod_shift),
                          KeyEvent(w, key::enter, true, platform::mod_control),
                          KeyEvent(w, key::enter, true, platform::mod_alt)};
     }, 0, true},
    {"after Right, Enter and Space roll nothing",
     [](platform::window_id w) {
       return std::vector{KeyEvent(w, key::right, true), KeyEvent(w, key::enter, true),
                          KeyEvent(w, key::space, true), KeyEvent(w, key::space, false)};
     }, 0, false},
    {"Tab gives the button the focus again",
     [](platform::window_id w) {
       return std::vector{KeyEvent(w, key::down, true), KeyEvent(w, key::enter, true),
                          KeyEvent(w, key::tab, true), KeyEvent(w, key::enter, true)};
     }, 1, true},
    {"another arrow gives the button the focus again",
     [](platform::window_id w) {
       return std::vector{KeyEvent(w, key::left, true), KeyEvent(w, key::space, true), KeyEvent(w, key::space, false),
                          KeyEvent(w, key::up, true), KeyEvent(w, key::space, true), KeyEvent(w, key::space, false)};
     }, 1, true},
    {"arrows wrap between the two controls",
     [](platform::window_id w) {
       return std::vector{KeyEvent(w, key::right, true), KeyEvent(w, key::right, true), KeyEvent(w, key::up, true)};
     }, 0, false},
    {"Shift+Tab stays on the only tab stop",
     [](platform::window_id w) { return std::vector{KeyEvent(w, key::tab, true, platform::mod_shift), KeyEvent(w, key::enter, true)}; }, 1, true},
    {"Ctrl+Tab and Alt+arrows move nothing",
     [](platform::window_id w) {
       return std::vector{KeyEvent(w, key::right, true, platform::mod_alt), KeyEvent(w, key::tab, true, platform::mod_control),
                          KeyEvent(w, key::enter, true)};
     }, 1, true},
};

void PrintTo(const KeyScript& script, std::ostream* os) { *os << script.name; }

class KeyScriptTest : public MainWindowTest, public ::testing::WithParamInterface<KeyScript> {};

TEST_P(KeyScriptTest, KeysRollAndMoveTheFocusAsScripted) {
  const KeyScript& script = GetParam();
  Create();
  Start();
  rolls_ = 0;
  for (const auto& e : script.events(Window())) display_->push(e);
  Pump();
  EXPECT_EQ(rolls_, script.rolls);
  EXPECT_EQ(Form1->ActiveControl() == Form1->btn1, script.button_focused_after);
  if (!script.button_focused_after) {
    EXPECT_EQ(Form1->ActiveControl(), Form1->pnl1);
  }
}

INSTANTIATE_TEST_SUITE_P(MainWindow, KeyScriptTest, ::testing::ValuesIn(kKeyScripts),
                         [](const auto& info) { return CaseName(info.param.name); });

TEST_F(MainWindowTest, TheMouseRollsOnlyWhenReleasedOverTheButton) {
  Create();
  Start();
  Mouse(kind::mouse_down, 50, 130);
  Pump();
  EXPECT_TRUE(Form1->btn1->Pushed());
  EXPECT_EQ(rolls_, 0);
  Mouse(kind::mouse_move, 50, 160);
  Pump();
  EXPECT_FALSE(Form1->btn1->Pushed()) << "drawn raised while the pointer is away";
  Mouse(kind::mouse_up, 50, 160);
  Pump();
  EXPECT_EQ(rolls_, 0) << "released elsewhere: no click";

  display_->push_click(Window(), 20, 140);
  Pump();
  EXPECT_EQ(rolls_, 1);
  EXPECT_FALSE(Form1->btn1->Pushed());

  // The panel and the faces on it do nothing.
  display_->push_click(Window(), 50, 50);
  Form1->img3->SetVisible(true);
  display_->push_click(Window(), 60, 60);
  Pump();
  EXPECT_EQ(rolls_, 1);
  EXPECT_EQ(Form1->ActiveControl(), Form1->btn1);
}

TEST_F(MainWindowTest, AnotherMouseButtonDuringAClickChangesNothing) {
  Create();
  Start();
  platform::event e;
  e.window = Window();
  e.x = 50;
  e.y = 130;
  for (auto [type, button] : {std::pair{kind::mouse_down, platform::mouse_button::left},
                              std::pair{kind::mouse_down, platform::mouse_button::right},
                              std::pair{kind::mouse_up, platform::mouse_button::right}}) {
    e.type = type;
    e.button = button;
    display_->push(e);
  }
  Pump();
  EXPECT_TRUE(Form1->btn1->Pushed()) << "the left button still holds it";
  EXPECT_EQ(rolls_, 0);
  e.type = kind::mouse_up;
  e.button = platform::mouse_button::left;
  display_->push(e);
  Pump();
  EXPECT_EQ(rolls_, 1);
  EXPECT_FALSE(Form1->btn1->Pushed());
  Press(key::space);
  Pump();
  EXPECT_EQ(rolls_, 2) << "Space still rolls afterwards";
}

TEST_F(MainWindowTest, EachRollShowsExactlyTheRolledFace) {
  Create();
  Start();
  for (int face : {1, 4, 6, 2, 2, 3, 5, 1}) {
    reading_ = kReadingFor[face];
    Press(key::enter);
    Pump();
    EXPECT_EQ(VisibleFaces(), 1u << (face - 1)) << "face " << face;
  }
}

TEST_F(MainWindowTest, TheSameFaceTwiceChangesNothingOnScreen) {
  Create();
  Start();
  reading_ = kReadingFor[4];
  Press(key::enter);
  Pump();
  const int presents = display_->total_presents();
  Press(key::enter);
  Pump();
  EXPECT_EQ(rolls_, 2);
  EXPECT_EQ(display_->total_presents(), presents);
  reading_ = kReadingFor[5];
  Press(key::enter);
  Pump();
  EXPECT_GT(display_->total_presents(), presents);
}

struct ScaleCase {
  int ppi;
  int font_height;
  std::vector<int> button, panel, face;
};

void PrintTo(const ScaleCase& c, std::ostream* os) { *os << c.ppi << " pixels per inch"; }

class ScaleTest : public MainWindowTest, public ::testing::WithParamInterface<ScaleCase> {};

TEST_P(ScaleTest, ScalesToTheScreenWhenCreated) {
  const ScaleCase& c = GetParam();
  Create([&](platform::headless_display& d) { d.set_pixels_per_inch(c.ppi); });
  EXPECT_EQ(Form1->Font().Height(), c.font_height);
  EXPECT_EQ(BoundsOf(Form1->btn1), c.button);
  EXPECT_EQ(BoundsOf(Form1->pnl1), c.panel);
  EXPECT_EQ(BoundsOf(Form1->img6), c.face);
  EXPECT_EQ(BoundsOf(Form1), (std::vector<int>{245, 183, 132, 190}));
}

INSTANTIATE_TEST_SUITE_P(MainWindow, ScaleTest,
                         ::testing::Values(ScaleCase{96, -11, {8, 120, 97, 25}, {8, 8, 97, 105}, {0, 0, 105, 105}},
                                           ScaleCase{120, -14, {10, 148, 119, 30}, {10, 10, 119, 129},
                                                     {0, 0, 129, 129}}),
                         [](const auto& info) { return std::to_string(info.param.ppi) + "Dpi"; });

struct ScrollCase {
  int width, height;
  bool horizontal, vertical;
};

TEST_F(MainWindowTest, ShowsScrollBarsWhenTheClientIsTooSmall) {
  const ScrollCase cases[] = {
      {124, 163, false, false}, {105, 145, false, false}, {104, 163, true, false},
      {124, 144, false, true},  {104, 144, true, true},   {120, 140, true, true},
      {130, 150, false, false}, {104, 161, true, false},  {104, 160, true, true},
  };
  Create();
  Start();
  for (const auto& c : cases) {
    display_->resize_client(Window(), c.width, c.height);
    Pump();
    EXPECT_EQ(Form1->HorzScrollBar().Visible(), c.horizontal) << c.width << "x" << c.height;
    EXPECT_EQ(Form1->VertScrollBar().Visible(), c.vertical) << c.width << "x" << c.height;
    EXPECT_EQ(BoundsOf(Form1->btn1), (std::vector<int>{8, 120, 97, 25})) << "never moved";
    EXPECT_EQ(BoundsOf(Form1->pnl1), (std::vector<int>{8, 8, 97, 105})) << "never stretched";
  }
}

TEST_F(MainWindowTest, ScrollBarsScrollTheControls) {
  Create();
  Start();
  display_->resize_client(Window(), 80, 80);
  Pump();
  ASSERT_TRUE(Form1->VertScrollBar().Visible());
  ASSERT_TRUE(Form1->HorzScrollBar().Visible());
  // The panel's top-left highlight sits at (8, 8) before scrolling.
  EXPECT_EQ(display_->pixel(Window(), 8, 8), 0xFFFFFFu);

  platform::event wheel;
  wheel.type = kind::wheel;
  wheel.window = Window();
  wheel.wheel_delta = -1;
  display_->push(wheel);
  Pump();
  EXPECT_EQ(Form1->ScrollY(), 8);
  EXPECT_EQ(display_->pixel(Window(), 8, 0), 0xFFFFFFu) << "the panel moved up by 8";

  // The down arrow at the bottom of the vertical bar, then a track click.
  display_->push_click(Window(), 72, 64 - 8);
  Pump();
  EXPECT_EQ(Form1->ScrollY(), 16);
  display_->push_click(Window(), 72, 44);  // the track below the thumb
  Pump();
  EXPECT_EQ(Form1->ScrollY(), 16 + 64) << "a page down";
  display_->push_click(Window(), 72, 47);
  Pump();
  EXPECT_EQ(Form1->ScrollY(), 145 - 64) << "and no further than the end";

  // Dragging the horizontal thumb all the way left.
  const TRect bar = Form1->HorzScrollBar().BarRect();
  display_->push_click(Window(), bar.Right - 1, bar.Top + 8);  // right arrow
  Pump();
  EXPECT_EQ(Form1->ScrollX(), 8);
  Mouse(kind::mouse_down, bar.Left + 16 + 3, bar.Top + 8);
  Mouse(kind::mouse_move, bar.Left, bar.Top + 8);
  Mouse(kind::mouse_up, bar.Left, bar.Top + 8);
  Pump();
  EXPECT_EQ(Form1->ScrollX(), 0);

  // Scrolled, a click lands where the button is drawn.
  const int before = rolls_;
  display_->push_click(Window(), 20, 120 - Form1->ScrollY() + 5);
  Pump();
  EXPECT_EQ(rolls_, before + 1);

  // Growing the window again brings everything back.
  display_->resize_client(Window(), 200, 200);
  Pump();
  EXPECT_EQ(Form1->ScrollX(), 0);
  EXPECT_EQ(Form1->ScrollY(), 0);
  EXPECT_FALSE(Form1->VertScrollBar().Visible());
}

TEST_F(MainWindowTest, HonoursTheMaximizedShowCommand) {
  Create([](platform::headless_display& d) {
    d.set_startup_show_command(platform::show_command::maximized);
  });
  Start();
  EXPECT_TRUE(display_->window(Window())->maximized);
  EXPECT_GT(Form1->ClientWidth(), 900);
  EXPECT_EQ(BoundsOf(Form1->btn1), (std::vector<int>{8, 120, 97, 25}));
  EXPECT_FALSE(Form1->HorzScrollBar().Visible());
}

TEST_F(MainWindowTest, HonoursTheMinimizedShowCommand) {
  Create([](platform::headless_display& d) {
    d.set_startup_show_command(platform::show_command::minimized_no_activate);
  });
  Start();
  EXPECT_TRUE(display_->window(Window())->minimized);
  EXPECT_FALSE(Form1->Active());
  EXPECT_EQ(Form1->ActiveControl(), nullptr);
  platform::event activate;
  activate.type = kind::activate;
  activate.window = Window();
  display_->push(activate);
  Pump();
  EXPECT_EQ(Form1->ActiveControl(), Form1->btn1);
}

TEST_F(MainWindowTest, TheFocusedButtonShowsItsFocusMarkAndThePanelNone) {
  Create();
  Start();
  // The dotted focus rectangle runs 4 pixels inside the button (client x 12).
  auto row_changes = [&](int y) {
    int changes = 0;
    for (int x = 13; x < 100; ++x) {
      changes += display_->pixel(Window(), x, y) != display_->pixel(Window(), x + 1, y);
    }
    return changes;
  };
  EXPECT_GT(row_changes(124), 40) << "a dotted line along the top of the focus mark";
  Press(key::right);
  Pump();
  EXPECT_EQ(row_changes(124), 0) << "no mark once the panel holds the focus";
  for (int x = 9; x < 104; ++x) {
    ASSERT_EQ(display_->pixel(Window(), x, 9), 0xD4D0C8u) << "the panel draws no focus mark";
  }
}

TEST_F(MainWindowTest, RunEndsWhenTheWindowIsClosed) {
  Create();
  platform::event activate;
  activate.type = kind::activate;
  activate.window = 1;  // the window Run is about to create
  display_->push(activate);
  display_->push_key(1, key::enter, true);
  app_->Run();  // the script runs out: the window is asked to close
  EXPECT_TRUE(app_->Terminated());
  EXPECT_EQ(rolls_, 1);
}

}  // namespace
