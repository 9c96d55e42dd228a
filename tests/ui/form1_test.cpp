// The main window as a user meets it: its layout, what the keys and the mouse
// do, the face each roll shows, scaling, scroll bars and show commands.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <ostream>
#include <string>
#include <vector>

#include "dice/random.h"
#include "tests/support/form_layout.h"
#include "tests/ui/main_window_fixture.h"

namespace {

using platform::key;
using kind = platform::event::kind;
using test_support::box;
using test_support::stored_layout;

// Gives left, top, width and height in that order, so that one EXPECT_EQ against Of() compares all
// four numbers and prints them all when any of them differs.
std::vector<int> BoundsOf(const TControl* c) {
  return {c->Left(), c->Top(), c->Width(), c->Height()};
}
// Must keep the same order as BoundsOf: x, y, width, height. Otherwise a control placed correctly
// would still fail the comparison.
std::vector<int> Of(const box& b) { return {b.x, b.y, b.width, b.height}; }

// Where the stored description puts the window and its controls.
const box kOuter = stored_layout().outer;
// Copies taken once, before any test runs. The tests compare the live controls against these
// values, never against the controls' own values read back.
const box kButton = stored_layout().button;
const box kPanel = stored_layout().panel;
const box kFace = stored_layout().face;

// The worked example of the scaling rule: a screen of 120 pixels per inch,
// where "0" is 16 pixels high in the form's font. The window keeps its
// stored size.
const box kButtonAt120 = {10, 148, 119, 30};
const box kPanelAt120 = {10, 10, 119, 129};
const box kFaceAt120 = {0, 0, 129, 129};
// This is the measured text height handed to scaled_layout below. It is not the font's Height(),
// which the 120 case of ScaleTest expects to be -14.
constexpr int kTextHeightAt120 = 16;

// Points on the button, below it, and on the panel.
const int kOnButtonX = kButton.x + kButton.width / 2, kOnButtonY = kButton.y + kButton.height / 2;
const int kBelowButtonY = kButton.y + kButton.height + 15;
const int kOnPanelX = kPanel.x + kPanel.width / 2, kOnPanelY = kPanel.y + kPanel.height / 2;

// A case's description as a test name: its words run together, capitalised,
// without what is not a letter or a digit.
std::string CaseName(const std::string& description) {
  // Builds the name a character at a time. A run of non-alphanumeric characters only marks the
  // next letter as a word start. For example, "Space held: repeats do not click" becomes
  // "SpaceHeldRepeatsDoNotClick". An empty or all-punctuation description gives an empty name.
  std::string name;
  bool word_start = true;
  for (const char c : description) {
    // The cast to unsigned char keeps isalnum and toupper defined for bytes above 127. Under the
    // default C locale, such bytes (the UTF-8 of non-ASCII text) count as separators and are
    // dropped.
    if (!std::isalnum(static_cast<unsigned char>(c))) {
      word_start = true;
      continue;
    }
    // Only a word's first character is upper-cased; the rest are kept as written, so "after Right"
    // becomes "AfterRight".
    name += word_start ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
    word_start = false;
  }
  return name;
}

// Checks, before the window is shown, what creating the form read from its description: captions,
// bounds, parents, font, bevels, tab stops, border and scrolling.
TEST_F(MainWindowTest, IsBuiltFromItsStoredDescription) {
  Create();
  ASSERT_NE(Form1, nullptr);
  EXPECT_EQ(Form1->Caption(), "Nubrel");
  EXPECT_EQ(BoundsOf(Form1), Of(kOuter));
  EXPECT_EQ(BoundsOf(Form1->btn1), Of(kButton));
  EXPECT_EQ(BoundsOf(Form1->pnl1), Of(kPanel));
  EXPECT_EQ(Form1->btn1->Caption(), "Бросить кости");
  EXPECT_EQ(Form1->btn1->Parent(), Form1);
  EXPECT_EQ(Form1->pnl1->Parent(), Form1);
  EXPECT_EQ(Form1->Font().Height(), stored_layout().font_height);
  EXPECT_EQ(Form1->Font().Name(), "Tahoma");
  EXPECT_TRUE(Form1->btn1->TabStop());
  EXPECT_FALSE(Form1->pnl1->TabStop());
  EXPECT_FALSE(Form1->btn1->Default());
  EXPECT_EQ(Form1->pnl1->BevelOuter(), TBevelCut::bvRaised);
  EXPECT_EQ(Form1->pnl1->BevelInner(), TBevelCut::bvNone);
  EXPECT_EQ(Form1->BorderStyle(), TFormBorderStyle::bsSizeable);
  EXPECT_EQ(Form1->Position(), TPosition::poDesigned);
  EXPECT_TRUE(Form1->AutoScroll());

  // Components() must list the controls in exactly this order. A reordering fails even when every
  // control is present.
  std::vector<std::string> order;
  for (const TComponent* c : Form1->Components()) order.push_back(c->Name());
  EXPECT_EQ(order, (std::vector<std::string>{"btn1", "pnl1", "img1", "img2", "img3", "img4",
                                             "img5", "img6"}));
  // Every face has the same bounds on the panel, so the six images stack in one place. Which face
  // shows depends only on which image is visible.
  for (const TImage* img : {Form1->img1, Form1->img2, Form1->img3, Form1->img4, Form1->img5,
                            Form1->img6}) {
    EXPECT_EQ(img->Parent(), Form1->pnl1);
    EXPECT_EQ(BoundsOf(img), Of(kFace));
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
  EXPECT_EQ(w->request.outer, (platform::rect{kOuter.x, kOuter.y, kOuter.width, kOuter.height}));
  EXPECT_EQ(w->request.title, "Nubrel");
  EXPECT_EQ(VisibleFaces(), 0u);

  // The panel's raised bevel: a highlight along its top and left edges, a
  // shadow along its right and bottom ones, the face inside and around.
  const std::uint32_t highlight = 0xFFFFFF, shadow = 0x808080, face = 0xD4D0C8;
  // right and bottom are the last pixel column and row, hence the -1. A panel at x 10 with width
  // 119 has its right column at 128.
  const int left = kPanel.x, top = kPanel.y;
  const int right = kPanel.x + kPanel.width - 1, bottom = kPanel.y + kPanel.height - 1;
  const int mid_x = (left + right) / 2, mid_y = (top + bottom) / 2;
  // The shadow takes the top-right and bottom-left corner pixels, which is why the highlight is
  // probed one pixel short of them. The probes at left - 1, right + 1 and bottom + 1 check that
  // nothing is drawn outside the panel. The probe at left + 1, top + 1 checks that BevelInner
  // bvNone adds no second ring.
  struct Probe {
    int x, y;
    std::uint32_t color;
  } probes[] = {
      {left, top, highlight},         {right - 1, top, highlight},    {left, bottom - 1, highlight},
      {right, top, shadow},           {right, bottom, shadow},        {left, bottom, shadow},
      {mid_x, bottom, shadow},        {right, mid_y, shadow},         {left + 1, top + 1, face},
      {mid_x, mid_y, face},           {right - 1, bottom - 1, face},  {left - 1, mid_y, face},
      {right + 1, mid_y, face},       {mid_x, bottom + 1, face},
  };
  for (const auto& p : probes) {
    // The message names the probe that failed, since several probes share a colour.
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
  // The configure callback runs on the display before the form is made, so both the pixel density
  // and the show hook are in place while the description is read.
  Create([&](platform::headless_display& d) {
    d.set_pixels_per_inch(120);
    d.set_on_show([&](platform::window_id w) {
      ++shown;
      const auto* s = display_->window(w);
      EXPECT_EQ(s->request.background, 0xD4D0C8u) << "the window's colour, clBtnFace";
      EXPECT_EQ(s->request.outer.width, kOuter.width);
      EXPECT_EQ(s->request.outer.height, kOuter.height);
      // Records the button's bounds at the moment of showing. Comparing them below with the later
      // bounds proves that scaling happens after the show.
      button_when_shown = BoundsOf(Form1->btn1);
    });
  });
  EXPECT_EQ(shown, 1) << "shown while the form was made";
  // At show time the button still has its stored bounds. By the end of Create it has the bounds
  // scaled for 120 pixels per inch.
  EXPECT_EQ(button_when_shown, Of(kButton));
  EXPECT_EQ(BoundsOf(Form1->btn1), Of(kButtonAt120));
  // The window has been shown but not yet presented, because presents happen only while messages
  // are processed.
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
  // VisibleFaces is a bit mask, so a population count of 1 means exactly one face is visible,
  // whichever one was rolled.
  EXPECT_EQ(__builtin_popcount(VisibleFaces()), 1);
}

// A key script for KeyScriptTest. `events` builds the key events for the window being tested.
// `rolls` is the number of counter reads the script must cause. `button_focused_after` is false
// when the panel must end up holding the focus.
struct KeyScript {
  const char* name;
  std::vector<platform::event> (*events)(platform::window_id w);
  int rolls;
  bool button_focused_after;
};

// A key event with no modifiers and no auto-repeat unless asked. `mods` takes platform::mod_*
// bits.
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

// The lambdas capture nothing, so each one converts to the function pointer that KeyScript stores.
const KeyScript kKeyScripts[] = {
    {"Enter", [](platform::window_id w) { return std::vector{KeyEvent(w, key::enter, true), KeyEvent(w, key::enter, false)}; }, 1, true},
    {"Space pushes on down, clicks on up",
     [](platform::window_id w) { return std::vector{KeyEvent(w, key::space, true), KeyEvent(w, key::space, false)}; }, 1, true},
    {"Space held: repeats do not click",
     [](platform::window_id w) {
       // One initial key-down, two repeats and a key-up give one roll: Space clicks only on
       // release, and repeats do not restart the press.
       return std::vector{KeyEvent(w, key::space, true), KeyEvent(w, key::space, true, 0, true),
                          KeyEvent(w, key::space, true, 0, true), KeyEvent(w, key::space, false)};
     }, 1, true},
    {"Space down alone rolls nothing yet", [](platform::window_id w) { return std::vector{KeyEvent(w, key::space, true)}; }, 0, true},
    {"Enter held rolls on every key-down",
     [](platform::window_id w) {
       // Unlike Space, Enter rolls on each of its four key-downs (one plus three repeats), and the
       // key-up adds nothing.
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
       // Right moves the focus to the panel, where neither Enter nor Space rolls, and the focus
       // stays there.
       return std::vector{KeyEvent(w, key::right, true), KeyEvent(w, key::enter, true),
                          KeyEvent(w, key::space, true), KeyEvent(w, key::space, false)};
     }, 0, false},
    {"Tab gives the button the focus again",
     [](platform::window_id w) {
       // Down leaves the button, so the first Enter rolls nothing. Tab brings the focus back, so
       // the second Enter is the script's one roll.
       return std::vector{KeyEvent(w, key::down, true), KeyEvent(w, key::enter, true),
                          KeyEvent(w, key::tab, true), KeyEvent(w, key::enter, true)};
     }, 1, true},
    {"another arrow gives the button the focus again",
     [](platform::window_id w) {
       // Space while the panel has the focus rolls nothing. After Up, the same Space press rolls
       // once.
       return std::vector{KeyEvent(w, key::left, true), KeyEvent(w, key::space, true), KeyEvent(w, key::space, false),
                          KeyEvent(w, key::up, true), KeyEvent(w, key::space, true), KeyEvent(w, key::space, false)};
     }, 1, true},
    {"arrows wrap between the two controls",
     [](platform::window_id w) {
       // Three moves between two controls end on the panel: right to the panel, right wrapping
       // back to the button, up to the panel.
       return std::vector{KeyEvent(w, key::right, true), KeyEvent(w, key::right, true), KeyEvent(w, key::up, true)};
     }, 0, false},
    {"Shift+Tab stays on the only tab stop",
     [](platform::window_id w) { return std::vector{KeyEvent(w, key::tab, true, platform::mod_shift), KeyEvent(w, key::enter, true)}; }, 1, true},
    {"Ctrl+Tab and Alt+arrows move nothing",
     [](platform::window_id w) {
       // Alt+Right and Ctrl+Tab leave the focus on the button, so the Enter that follows still
       // rolls once.
       return std::vector{KeyEvent(w, key::right, true, platform::mod_alt), KeyEvent(w, key::tab, true, platform::mod_control),
                          KeyEvent(w, key::enter, true)};
     }, 1, true},
};

// GoogleTest uses this to print the parameter in failure messages instead of dumping its bytes.
void PrintTo(const KeyScript& script, std::ostream* os) { *os << script.name; }

class KeyScriptTest : public MainWindowTest, public ::testing::WithParamInterface<KeyScript> {};

TEST_P(KeyScriptTest, KeysRollAndMoveTheFocusAsScripted) {
  const KeyScript& script = GetParam();
  Create();
  Start();
  // The fixture's counter source increments rolls_ on each reading, so it is zeroed here to count
  // only what the script causes.
  rolls_ = 0;
  // All the events are queued first and handled in order by the single Pump that follows.
  for (const auto& e : script.events(Window())) display_->push(e);
  Pump();
  EXPECT_EQ(rolls_, script.rolls);
  // When the button must not have the focus, the check below also demands that the panel has it,
  // not no control at all.
  EXPECT_EQ(Form1->ActiveControl() == Form1->btn1, script.button_focused_after);
  if (!script.button_focused_after) {
    EXPECT_EQ(Form1->ActiveControl(), Form1->pnl1);
  }
}

// Test names come from CaseName and must come out distinct, because GoogleTest rejects duplicate
// or empty parameter names.
INSTANTIATE_TEST_SUITE_P(MainWindow, KeyScriptTest, ::testing::ValuesIn(kKeyScripts),
                         [](const auto& info) { return CaseName(info.param.name); });

TEST_F(MainWindowTest, TheMouseRollsOnlyWhenReleasedOverTheButton) {
  Create();
  Start();
  Mouse(kind::mouse_down, kOnButtonX, kOnButtonY);
  Pump();
  EXPECT_TRUE(Form1->btn1->Pushed());
  EXPECT_EQ(rolls_, 0);
  // Moving the pointer off the button while the mouse button is held draws the button raised but
  // keeps the press. Only releasing over the button clicks.
  Mouse(kind::mouse_move, kOnButtonX, kBelowButtonY);
  Pump();
  EXPECT_FALSE(Form1->btn1->Pushed()) << "drawn raised while the pointer is away";
  Mouse(kind::mouse_up, kOnButtonX, kBelowButtonY);
  Pump();
  EXPECT_EQ(rolls_, 0) << "released elsewhere: no click";

  // A point 12 pixels in from the left and 5 up from the bottom edge, to show that the whole
  // button area clicks and not just its centre.
  display_->push_click(Window(), kButton.x + 12, kButton.y + kButton.height - 5);
  Pump();
  EXPECT_EQ(rolls_, 1);
  EXPECT_FALSE(Form1->btn1->Pushed());

  // The panel and the faces on it do nothing.
  display_->push_click(Window(), kOnPanelX, kOnPanelY);
  // The click above and the one below are only queued. Both are handled at the Pump below, after
  // img3 has been made visible.
  Form1->img3->SetVisible(true);
  display_->push_click(Window(), kOnPanelX + 10, kOnPanelY + 10);
  Pump();
  EXPECT_EQ(rolls_, 1);
  // Clicks on the panel or on a face leave the focus with the button.
  EXPECT_EQ(Form1->ActiveControl(), Form1->btn1);
}

TEST_F(MainWindowTest, AnotherMouseButtonDuringAClickChangesNothing) {
  Create();
  Start();
  // One event is reused: only type and button change between pushes, keeping the same window and
  // point.
  platform::event e;
  e.window = Window();
  e.x = kOnButtonX;
  e.y = kOnButtonY;
  // Left down, then right down and right up while left is still held. The right button's release
  // must not count as the click.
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
  // Checks that the extra button left no state behind that would block keyboard clicks.
  Press(key::space);
  Pump();
  EXPECT_EQ(rolls_, 2) << "Space still rolls afterwards";
}

TEST_F(MainWindowTest, EachRollShowsExactlyTheRolledFace) {
  Create();
  Start();
  for (int face : {1, 4, 6, 2, 2, 3, 5, 1}) {
    // The counter source returns reading_, so setting it fixes the face the next roll gives.
    // Repeats such as 2, 2 check that an unchanged face stays shown.
    reading_ = kReadingFor[face];
    Press(key::enter);
    Pump();
    // Face f sets bit f - 1, so face 4 gives 8 and face 1 gives 1, with no other bit set.
    EXPECT_EQ(VisibleFaces(), 1u << (face - 1)) << "face " << face;
  }
}

TEST_F(MainWindowTest, TheSameFaceTwiceChangesNothingOnScreen) {
  Create();
  Start();
  reading_ = kReadingFor[4];
  Press(key::enter);
  Pump();
  // Counts the frames after the first roll of 4. A second 4 must present nothing new, while a 5
  // must present.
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
  box button, panel, face;
};

void PrintTo(const ScaleCase& c, std::ostream* os) { *os << c.ppi << " pixels per inch"; }

class ScaleTest : public MainWindowTest, public ::testing::WithParamInterface<ScaleCase> {};

// The pixel density is set before the form is made, so scaling happens during Create without
// Start.
TEST_P(ScaleTest, ScalesToTheScreenWhenCreated) {
  const ScaleCase& c = GetParam();
  Create([&](platform::headless_display& d) { d.set_pixels_per_inch(c.ppi); });
  EXPECT_EQ(Form1->Font().Height(), c.font_height);
  EXPECT_EQ(BoundsOf(Form1->btn1), Of(c.button));
  EXPECT_EQ(BoundsOf(Form1->pnl1), Of(c.panel));
  EXPECT_EQ(BoundsOf(Form1->img6), Of(c.face));
  EXPECT_EQ(BoundsOf(Form1), Of(kOuter));
}

// At 96 pixels per inch the stored layout must come out unchanged. The parameters produce the
// names 96Dpi and 120Dpi.
INSTANTIATE_TEST_SUITE_P(MainWindow, ScaleTest,
                         ::testing::Values(ScaleCase{96, stored_layout().font_height, kButton, kPanel, kFace},
                                           ScaleCase{120, -14, kButtonAt120, kPanelAt120, kFaceAt120}),
                         [](const auto& info) { return std::to_string(info.param.ppi) + "Dpi"; });

// The layout the end-to-end tests expect of a scaled window follows the
// worked example.
TEST(StoredLayout, ScaledForTheWorkedExampleIsItsLayout) {
  // Ties the hand-written 120 boxes to the same scaling rule that the end-to-end tests use, with
  // the outer size unscaled.
  const test_support::form_layout scaled = test_support::scaled_layout(kTextHeightAt120);
  EXPECT_EQ(Of(scaled.button), Of(kButtonAt120));
  EXPECT_EQ(Of(scaled.panel), Of(kPanelAt120));
  EXPECT_EQ(Of(scaled.face), Of(kFaceAt120));
  EXPECT_EQ(Of(scaled.outer), Of(kOuter));
}

// A client size and whether each scroll bar must show at that size.
struct ScrollCase {
  int width, height;
  bool horizontal, vertical;
};

TEST_F(MainWindowTest, ShowsScrollBarsWhenTheClientIsTooSmall) {
  // Where the controls end, and the room a bar takes from the other side.
  const int right = std::max(kButton.x + kButton.width, kPanel.x + kPanel.width);
  const int bottom = std::max(kButton.y + kButton.height, kPanel.y + kPanel.height);
  const int bar = TControlScrollBar::kSize;
  // A bar in one direction takes kSize pixels from the other direction. For example, at width
  // right + kSize - 1 the vertical bar leaves right - 1, so a horizontal bar follows.
  const ScrollCase cases[] = {
      {right + 19, bottom + 18, false, false},      // the stored window's client
      {right, bottom, false, false},                // just fits
      {right - 1, bottom + 18, true, false},
      {right + 19, bottom - 1, false, true},
      {right - 1, bottom - 1, true, true},
      {right + bar - 1, bottom - 5, true, true},    // the vertical bar leaves too little width
      {right + 25, bottom + 5, false, false},
      {right - 1, bottom + bar, true, false},       // room for the controls above the bar
      {right - 1, bottom + bar - 1, true, true},    // the horizontal bar leaves too little height
  };
  Create();
  Start();
  for (const auto& c : cases) {
    display_->resize_client(Window(), c.width, c.height);
    Pump();
    EXPECT_EQ(Form1->HorzScrollBar().Visible(), c.horizontal) << c.width << "x" << c.height;
    EXPECT_EQ(Form1->VertScrollBar().Visible(), c.vertical) << c.width << "x" << c.height;
    // Resizing only adds or removes bars: the controls keep their stored bounds whatever the
    // client size.
    EXPECT_EQ(BoundsOf(Form1->btn1), Of(kButton)) << "never moved";
    EXPECT_EQ(BoundsOf(Form1->pnl1), Of(kPanel)) << "never stretched";
  }
}

TEST_F(MainWindowTest, ScrollBarsScrollTheControls) {
  Create();
  Start();
  // An 80 by 80 client is smaller than the controls in both directions, so both bars must show.
  display_->resize_client(Window(), 80, 80);
  Pump();
  ASSERT_TRUE(Form1->VertScrollBar().Visible());
  ASSERT_TRUE(Form1->HorzScrollBar().Visible());
  // The panel's top-left highlight before scrolling.
  EXPECT_EQ(display_->pixel(Window(), kPanel.x, kPanel.y), 0xFFFFFFu);

  platform::event wheel;
  wheel.type = kind::wheel;
  wheel.window = Window();
  wheel.wheel_delta = -1;
  display_->push(wheel);
  Pump();
  // One wheel notch down scrolls 8 pixels, and drawing moves by the same amount.
  EXPECT_EQ(Form1->ScrollY(), 8);
  EXPECT_EQ(display_->pixel(Window(), kPanel.x, kPanel.y - 8), 0xFFFFFFu) << "the panel moved up by 8";

  // The down arrow at the bottom of the vertical bar, then a track click.
  display_->push_click(Window(), 72, 64 - 8);
  Pump();
  EXPECT_EQ(Form1->ScrollY(), 16);
  display_->push_click(Window(), 72, 44);  // the track below the thumb
  Pump();
  // A page is 64 pixels, the height left visible above the horizontal bar.
  EXPECT_EQ(Form1->ScrollY(), 16 + 64) << "a page down";
  display_->push_click(Window(), 72, 47);
  Pump();
  // A second page would pass the end, so ScrollY stops where the button's bottom edge meets the
  // visible area's bottom: its bottom minus 64.
  EXPECT_EQ(Form1->ScrollY(), kButton.y + kButton.height - 64) << "and no further than the end";

  // Dragging the horizontal thumb all the way left.
  const TRect bar = Form1->HorzScrollBar().BarRect();
  // BarRect is in client pixels. Clicking just inside its right end hits the right arrow, which
  // scrolls one step of 8.
  display_->push_click(Window(), bar.Right - 1, bar.Top + 8);  // right arrow
  Pump();
  EXPECT_EQ(Form1->ScrollX(), 8);
  // Presses on the thumb and drags it to the bar's left end. The three events are queued and
  // handled by one Pump, and ScrollX cannot go below 0.
  Mouse(kind::mouse_down, bar.Left + 16 + 3, bar.Top + 8);
  Mouse(kind::mouse_move, bar.Left, bar.Top + 8);
  Mouse(kind::mouse_up, bar.Left, bar.Top + 8);
  Pump();
  EXPECT_EQ(Form1->ScrollX(), 0);

  // Scrolled, a click lands where the button is drawn.
  const int before = rolls_;
  // Client coordinates are content coordinates minus the scroll offset, so the click is aimed
  // where the button is now drawn.
  display_->push_click(Window(), kButton.x + 12, kButton.y - Form1->ScrollY() + 5);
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
  // A maximized client is wider than any control edge. The controls still keep their stored bounds
  // and no horizontal bar is needed.
  EXPECT_GT(Form1->ClientWidth(), 900);
  EXPECT_EQ(BoundsOf(Form1->btn1), Of(kButton));
  EXPECT_FALSE(Form1->HorzScrollBar().Visible());
}

TEST_F(MainWindowTest, HonoursTheMinimizedShowCommand) {
  Create([](platform::headless_display& d) {
    d.set_startup_show_command(platform::show_command::minimized_no_activate);
  });
  Start();
  // Shown minimized without activation, the form is inactive and has no active control until an
  // activate event arrives. The button then takes the focus.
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
  // The dotted focus rectangle runs 4 pixels inside the button.
  auto row_changes = [&](int y) {
    int changes = 0;
    for (int x = kButton.x + 5; x < kButton.x + kButton.width - 5; ++x) {
      changes += display_->pixel(Window(), x, y) != display_->pixel(Window(), x + 1, y);
    }
    return changes;
  };
  const int mark_top = kButton.y + 4;
  EXPECT_GT(row_changes(mark_top), 40) << "a dotted line along the top of the focus mark";
  Press(key::right);
  Pump();
  EXPECT_EQ(row_changes(mark_top), 0) << "no mark once the panel holds the focus";
  // Every pixel of the row just inside the panel's top highlight must be the plain face colour.
  for (int x = kPanel.x + 1; x < kPanel.x + kPanel.width - 1; ++x) {
    ASSERT_EQ(display_->pixel(Window(), x, kPanel.y + 1), 0xD4D0C8u) << "the panel draws no focus mark";
  }
}

TEST_F(MainWindowTest, RunEndsWhenTheWindowIsClosed) {
  Create();
  platform::event activate;
  activate.type = kind::activate;
  // Events are queued before Run makes the window, so they are addressed to id 1, the id that
  // Run's window is expected to get.
  activate.window = 1;  // the window Run is about to create
  display_->push(activate);
  display_->push_key(1, key::enter, true);
  // Run handles the queued activate and Enter, which gives one roll, then returns once the window
  // has closed and the application is terminated.
  app_->Run();  // the script runs out: the window is asked to close
  EXPECT_TRUE(app_->Terminated());
  EXPECT_EQ(rolls_, 1);
}

}  // namespace
