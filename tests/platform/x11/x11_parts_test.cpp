// The parts of the X11 backend that need no X server: reading Xft.dpi and
// the show command, keysyms and modifier masks, pixel conversion and
// clipping, frame arithmetic, the title's WM_NAME, the icon property, and
// failure reasons.
// GoogleTest before Xlib, whose macros (None, Bool) would break it.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/x11/x11_connection.h"
#include "platform/x11/x11_events.h"
#include "platform/x11/x11_presenter.h"
#include "platform/x11/x11_settings.h"
#include "platform/x11/x11_window.h"
#include "tests/platform/x11/x11_keys.h"
#include "tests/support/key_presses.h"

namespace {

using platform::key;
using platform::show_command;
namespace x11 = platform::x11;

// A missing, empty or unrelated resource string gives the default of 96. Xft.dpi is rounded to the
// nearest whole number: 120.4 gives 120, 120.5 gives 121 and 95.6 gives 96. A value with trailing
// text, an empty value, zero, a negative number, 1e9 or nan also falls back to 96.
TEST(X11Settings, PixelsPerInchComesFromXftDpi) {
  struct row {
    const char* resources;
    int ppi;
  };
  const row rows[] = {
      {nullptr, 96},
      {"", 96},
      {"Xcursor.size:\t24\n", 96},
      {"Xft.dpi:\t120\n", 120},
      {"Xft.antialias:\t1\nXft.dpi:\t192\nXft.hinting:\t1\n", 192},
      {"Xft.dpi: 144", 144},
      {"Xft.dpi:\t120.4\n", 120},
      {"Xft.dpi:\t120.5\n", 121},
      {"Xft.dpi:\t95.6\n", 96},
      {"*dpi:\t110\n", 110},  // a looser binding still names Xft.dpi
      {"Xft.dpi:\tabc\n", 96},
      {"Xft.dpi:\t120px\n", 96},
      {"Xft.dpi:\t\n", 96},
      {"Xft.dpi:\t0\n", 96},
      {"Xft.dpi:\t-120\n", 96},
      {"Xft.dpi:\t1e9\n", 96},
      {"Xft.dpi:\tnan\n", 96},
  };
  // The row's resource string is streamed so that a failing row can be told apart; null is printed
  // as "(null)" because streaming a null char pointer is undefined.
  for (const row& r : rows) {
    EXPECT_EQ(x11::pixels_per_inch_from_resources(r.resources), r.ppi)
        << (r.resources ? r.resources : "(null)");
  }
}

// Names are matched without regard to case but exactly otherwise, so "maximized " with a trailing
// blank, or "max", gives normal. Both spellings of minimized give minimized_no_activate. Null,
// empty and unknown names give normal.
TEST(X11Settings, ShowCommandComesFromItsName) {
  struct row {
    const char* name;
    show_command how;
  };
  const row rows[] = {
      {nullptr, show_command::normal},
      {"", show_command::normal},
      {"normal", show_command::normal},
      {"maximized", show_command::maximized},
      {"Maximized", show_command::maximized},
      {"MINIMIZED", show_command::minimized_no_activate},
      {"minimized", show_command::minimized_no_activate},
      {"max", show_command::normal},
      {"fullscreen", show_command::normal},
      {"maximized ", show_command::normal},
  };
  for (const row& r : rows) {
    EXPECT_EQ(x11::show_command_from_name(r.name), r.how) << (r.name ? r.name : "(null)");
  }
}

// Every key of the shared table arrives as the key it is; then what only
// X11 gives: other keysyms for the same keys, keypad keys that are not the
// keys they stand for, and no keysym at all.
TEST(X11Events, KeysComeFromTheirKeysyms) {
  // Keysym adds a test failure for a key its table does not spell and returns NoSymbol, so a
  // missing entry shows up here rather than as a wrong key.
  for (const test_support::key_press& p : test_support::KeyPresses()) {
    EXPECT_EQ(x11::key_from_keysym(x11_keys::Keysym(p.pressed)), p.arrives_as) << p.what;
  }
  for (const test_support::modifier_press& p : test_support::ModifierPresses()) {
    EXPECT_EQ(x11::key_from_keysym(x11_keys::Keysym(p.pressed)), p.arrives_as) << p.what;
  }
  // The rows below cover keysyms that only X11 produces, so the shared table cannot hold them.
  struct row {
    const char* what;
    KeySym sym;
    key k;
  };
  const row rows[] = {
      {"Shift+Tab, as common layouts give it", XK_ISO_Left_Tab, key::tab},
      {"left Alt with Shift held, as common layouts give it", XK_Meta_L, key::alt},
      {"right Alt with Shift held", XK_Meta_R, key::alt},
      {"keypad Space", XK_KP_Space, key::other},
      {"keypad Left without NumLock", XK_KP_Left, key::other},
      {"no keysym", NoSymbol, key::other},
  };
  for (const row& r : rows) EXPECT_EQ(x11::key_from_keysym(r.sym), r.k) << r.what;
}

// alt_mask says which ModN bit the server's modifier map gives to Alt. With Mod4Mask as Alt, a
// bare Mod1Mask maps to nothing. Lock (Caps), Mod2 (NumLock) and button bits never become
// modifiers.
TEST(X11Events, ModifiersComeFromTheStateMask) {
  struct row {
    unsigned state;
    unsigned alt_mask;
    unsigned modifiers;
  };
  const row rows[] = {
      {0, Mod1Mask, platform::mod_none},
      {ShiftMask, Mod1Mask, platform::mod_shift},
      {ControlMask, Mod1Mask, platform::mod_control},
      {Mod1Mask, Mod1Mask, platform::mod_alt},
      {ShiftMask | ControlMask | Mod1Mask, Mod1Mask,
       platform::mod_shift | platform::mod_control | platform::mod_alt},
      {Mod1Mask, Mod4Mask, platform::mod_none},  // Alt moved elsewhere: Mod1 is something else
      {Mod4Mask, Mod4Mask, platform::mod_alt},
      {LockMask | Mod2Mask | Button1Mask, Mod1Mask, platform::mod_none},  // Caps, NumLock, buttons
  };
  for (const row& r : rows) {
    EXPECT_EQ(x11::modifiers_from_state(r.state, r.alt_mask), r.modifiers) << std::hex << r.state;
  }
}

// press returns true only when the code is already held, which marks a repeat. release forgets one
// code and clear forgets all of them. Code 1000 is never remembered, so a second press of it is
// still not a repeat.
TEST(X11Events, KeyTrackerTellsRepeatsFromNewPresses) {
  x11::key_tracker keys;
  EXPECT_FALSE(keys.press(36));
  EXPECT_TRUE(keys.press(36));
  EXPECT_TRUE(keys.press(36));
  EXPECT_FALSE(keys.press(65)) << "another key is a press of its own";
  keys.release(36);
  EXPECT_FALSE(keys.press(36));
  keys.clear();
  EXPECT_FALSE(keys.press(36)) << "after losing the focus no key counts as held";
  EXPECT_FALSE(keys.press(65));
  EXPECT_FALSE(keys.press(1000)) << "out of range codes are never repeats";
  EXPECT_FALSE(keys.press(1000));
}

// The source is width 3, height 2 and stride 4, and the area is x 1, y 0, 2 by 2. It covers source
// indices 1, 2, 5 and 6: 0x123456, 0xabcdef, 0xff0000 and 0x00ff80.
TEST(X11Presenter, ConvertsToTheServersPixelLayout) {
  // Two rows of three pixels with a stride of four; the area is the right
  // two columns of both rows.
  const std::vector<std::uint32_t> src = {0x000000, 0x123456, 0xabcdef, 0xdead,
                                          0x111111, 0xff0000, 0x00ff80, 0xbeef};
  const platform::pixels_view view{src.data(), 3, 2, 4};
  const platform::rect area{1, 0, 2, 2};
  struct row {
    const char* name;
    x11::pixel_format format;
    std::vector<std::uint32_t> out;
  };
  // The expected values show how each format is read. The first three masks take red, green and
  // blue: with bgr masks, 0x123456 becomes 0x563412. A fourth mask is filled with ones
  // (0xff123456). The flag reverses the four bytes: 0x00123456 becomes 0x56341200. With 10-bit
  // masks each 8-bit channel is shifted up by two within its field.
  const row rows[] = {
      {"rgb", {}, {0x123456, 0xabcdef, 0xff0000, 0x00ff80}},
      {"bgr", {0x0000ff, 0x00ff00, 0xff0000, 0, false}, {0x563412, 0xefcdab, 0x0000ff, 0x80ff00}},
      {"argb depth 32", {0xff0000, 0x00ff00, 0x0000ff, 0xff000000, false},
       {0xff123456, 0xffabcdef, 0xffff0000, 0xff00ff80}},
      {"other byte order", {0xff0000, 0x00ff00, 0x0000ff, 0, true},
       {0x56341200, 0xefcdab00, 0x0000ff00, 0x80ff0000}},
      {"10 bits a channel", {0x3ff00000, 0x000ffc00, 0x000003ff, 0, false},
       {(0x12u << 22) | (0x34u << 12) | (0x56u << 2), (0xabu << 22) | (0xcdu << 12) | (0xefu << 2),
        0xffu << 22, (0xffu << 12) | (0x80u << 2)}},
  };
  for (const row& r : rows) {
    // The destination stride is 3, so the area lands in out[0], out[1], out[3] and out[4]. The
    // 0x99999999 sentinel must survive in out[2] and out[5].
    std::vector<std::uint32_t> out(6, 0x99999999);  // rows of three: the third is padding
    x11::convert_pixels(view, area, r.format, out.data(), 3);
    EXPECT_EQ((std::vector<std::uint32_t>{out[0], out[1], out[3], out[4]}), r.out) << r.name;
    EXPECT_EQ(out[2], 0x99999999u) << r.name << ": wrote past the area";
    EXPECT_EQ(out[5], 0x99999999u) << r.name << ": wrote past the area";
  }
}

// Only the buffer's 100 by 80 size takes part here, so its pixel pointer is null.
TEST(X11Presenter, ClipsTheAreaToBufferAndWindow) {
  const platform::pixels_view buffer{nullptr, 100, 80, 100};
  struct row {
    platform::rect area;
    int window_w;
    int window_h;
    platform::rect clipped;
  };
  // Each edge is cut by whichever limit is tighter. Starting at -5 trims 5 from width 20, leaving
  // 15. Starting at 90 leaves 100 - 90 = 10 columns. A 60 by 50 window limits a full-buffer area,
  // and a 300 by 300 window leaves the buffer's 100 by 80 as the limit.
  const row rows[] = {
      {{10, 20, 30, 40}, 100, 80, {10, 20, 30, 40}},
      {{-5, -5, 20, 20}, 100, 80, {0, 0, 15, 15}},
      {{90, 70, 50, 50}, 100, 80, {90, 70, 10, 10}},
      {{0, 0, 100, 80}, 60, 50, {0, 0, 60, 50}},  // window smaller than the buffer
      {{0, 0, 200, 200}, 300, 300, {0, 0, 100, 80}},
  };
  for (const row& r : rows) {
    const auto c = x11::clip_area(r.area, buffer, r.window_w, r.window_h);
    EXPECT_EQ((std::vector<int>{c.x, c.y, c.width, c.height}),
              (std::vector<int>{r.clipped.x, r.clipped.y, r.clipped.width, r.clipped.height}));
  }
  // These areas lie past the right edge, have zero width, end left of zero (-20 + 10) or have a
  // negative width. Only an empty result is required, not any particular position.
  for (const platform::rect empty : {platform::rect{100, 0, 10, 10}, platform::rect{0, 0, 0, 10},
                                     platform::rect{-20, 0, 10, 10}, platform::rect{5, 5, -3, 4}}) {
    const auto c = x11::clip_area(empty, buffer, 100, 80);
    EXPECT_TRUE(c.width == 0 || c.height == 0) << empty.x << "," << empty.y;
  }
}

TEST(X11Window, ClientSizeIsTheOuterSizeLessTheFrame) {
  struct row {
    platform::rect outer;
    x11::frame_extents frame;
    int width;
    int height;
  };
  // The first two extents come off the width and the last two off the height. For example {1, 1,
  // 22, 1} gives 132 - 2 = 130 and 190 - 23 = 167. A frame larger than the outer size, as in 10 -
  // 16, is clamped to 1.
  const row rows[] = {
      {{245, 183, 132, 190}, {}, 132, 190},
      {{245, 183, 132, 190}, {1, 1, 22, 1}, 130, 167},
      {{0, 0, 132, 190}, {4, 6, 30, 8}, 122, 152},
      {{0, 0, 10, 10}, {8, 8, 30, 8}, 1, 1},  // never below X's smallest window
  };
  for (const row& r : rows) {
    const auto c = x11::client_size_within(r.outer, r.frame);
    EXPECT_EQ(c.width, r.width);
    EXPECT_EQ(c.height, r.height);
  }
}

// The title arrives as UTF-8. It is re-encoded to Latin-1 only when every character is at most
// U+00FF and is not a control other than tab or newline: é (C3 A9) becomes E9 and U+00A0 becomes
// A0. Otherwise, including for bell, DEL, U+0085 and malformed sequences, the bytes are passed on
// unchanged as UTF-8.
TEST(X11Window, WmNameIsLatin1WhereThatHoldsTheTitleElseUtf8) {
  struct row {
    const char* title;
    bool latin1;
    std::string bytes;
  };
  const row rows[] = {
      {"Nubrel", true, "Nubrel"},
      {"", true, ""},
      {"Caf\xc3\xa9 \xc2\xa0\xc3\xbf", true, "Caf\xe9 \xa0\xff"},
      {"tab\tand\nnewline", true, "tab\tand\nnewline"},
      {"\xd0\x91\xd1\x80\xd0\xbe\xd1\x81\xd0\xb8\xd1\x82\xd1\x8c", false,
       "\xd0\x91\xd1\x80\xd0\xbe\xd1\x81\xd0\xb8\xd1\x82\xd1\x8c"},
      {"Nubrel \xe2\x80\x94 \xf0\x9f\x8e\xb2", false, "Nubrel \xe2\x80\x94 \xf0\x9f\x8e\xb2"},
      // Controls are no STRING text; neither are broken sequences.
      {"bell\a", false, "bell\a"},
      {"del\x7f", false, "del\x7f"},
      {"c1 \xc2\x85", false, "c1 \xc2\x85"},
      {"cut \xc3", false, "cut \xc3"},
      {"lone \xa9", false, "lone \xa9"},
  };
  for (const row& r : rows) {
    const x11::wm_name_value v = x11::wm_name_of(r.title);
    EXPECT_EQ(v.latin1, r.latin1) << r.title;
    EXPECT_EQ(v.bytes, r.bytes) << r.title;
  }
}

// Each icon contributes its width, its height and then its pixels as longs. An icon whose pixel
// count differs from width times height, such as 3 for 2 by 2, is skipped, and an empty list gives
// no items.
TEST(X11Window, IconItemsAreSizeThenPixelsForEachIcon) {
  std::vector<platform::icon_image> icons(3);
  icons[0] = {2, 1, {0xff000000, 0x80ffffff}};
  icons[1] = {2, 2, {1, 2, 3}};  // one pixel short: left out
  icons[2] = {1, 1, {0x00123456}};
  const std::vector<long> expected = {2, 1, 0xff000000L, 0x80ffffffL, 1, 1, 0x00123456L};
  EXPECT_EQ(x11::net_wm_icon_items(icons), expected);
  EXPECT_TRUE(x11::net_wm_icon_items({}).empty());
}

TEST(X11Connection, OpenFailureReasonsSayWhatIsWrong) {
  struct row {
    const char* name;
    std::string reason_start;
  };
  // A local display number maps to the socket /tmp/.X11-unix/X<n>. The expected text stops after
  // ": " because the rest of the reason varies.
  const row rows[] = {
      {nullptr, "DISPLAY is not set"},
      {"", "DISPLAY is not set"},
      {"nonsense", "that is not a display name"},
      {":x", "that is not a display name"},
      {":", "that is not a display name"},
      {"far.example:0", "no X server answered on far.example or it refused the connection"},
      {":65431", "no X server is running there (/tmp/.X11-unix/X65431: "},
      {"unix:65431.0", "no X server is running there (/tmp/.X11-unix/X65431: "},
  };
  for (const row& r : rows) {
    const std::string reason = x11::open_failure_reason(r.name);
    // Only the leading part is compared; substr copes with a reason shorter than the expected
    // prefix.
    EXPECT_EQ(reason.substr(0, r.reason_start.size()), r.reason_start) << (r.name ? r.name : "(null)");
  }
}

}  // namespace
