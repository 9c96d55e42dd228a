// Windows' message values turned into the display's terms: virtual keys,
// the repeat count and previous-state bit of a key message, the wheel's
// notches and the show command the process is started with.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>

#include "platform/win32/win32_input.h"
#include "tests/platform/win32/win32_keys.h"
#include "tests/support/key_presses.h"

namespace {

using platform::key;
using platform::show_command;
namespace win32 = platform::win32;

// Every key of the shared table arrives as the key it is; then what only
// Windows gives: the side-specific codes (GetKeyState's and SendInput's),
// keys the class library does not tell apart, and codes nobody types.
TEST(Win32Input, VirtualKeys) {
  for (const test_support::key_press& p : test_support::KeyPresses()) {
    EXPECT_EQ(win32::key_from_virtual_key(win32_keys::Spelling(p.pressed).vk), p.arrives_as) << p.what;
  }
  for (const test_support::modifier_press& p : test_support::ModifierPresses()) {
    EXPECT_EQ(win32::key_from_virtual_key(win32_keys::Spelling(p.pressed).vk), p.arrives_as) << p.what;
  }
  const struct {
    unsigned vk;
    key k;
  } rows[] = {
      {VK_LSHIFT, key::shift},   {VK_RSHIFT, key::shift}, {VK_LCONTROL, key::control}, {VK_RCONTROL, key::control},
      {VK_LMENU, key::alt},      {VK_RMENU, key::alt},    {VK_F4, key::other},         {VK_NUMPAD0, key::other},
      {0, key::other},           {0xFFFF, key::other},    {0xFFFFFFFFu, key::other},
  };
  for (const auto& r : rows) EXPECT_EQ(win32::key_from_virtual_key(r.vk), r.k) << "vk " << r.vk;
}

// lParam: bits 0-15 the repeat count, 16-23 the scan code, 24 extended, 29
// context (Alt), 30 the previous state, 31 the transition.
TEST(Win32Input, RepeatCountAndPreviousState) {
  const struct {
    std::uint32_t lparam;
    int count;
    bool first_repeats;
  } rows[] = {
      {0x001C0001, 1, false},               // Enter pressed
      {0x401C0001, 1, true},                // held: the keyboard's repeat
      {0x401C0003, 3, true},                // three repeats in one message
      {0x001C0000, 1, false},               // a count of 0 is still a press
      {0x011C0001, 1, false},               // keypad Enter (extended)
      {0x201C0001, 1, false},               // with Alt (context bit)
      {0x401C0020, 32, true},               // a second of the fastest repeat
      {0x401C0021, 32, true},               // no more than that
      {0x401CFFFF, 32, true},               // what anyone can post
      {0xFFFFFFFF, 32, true},
      {0x0000FFFF, 32, false},
  };
  for (const auto& r : rows) {
    const win32::key_presses p = win32::presses_from_lparam(static_cast<std::intptr_t>(static_cast<std::int32_t>(r.lparam)));
    EXPECT_EQ(p.count, r.count) << std::hex << r.lparam;
    EXPECT_EQ(p.first_repeats, r.first_repeats) << std::hex << r.lparam;
  }
  // Every count of the field stays within one to the cap.
  for (std::uint32_t n = 0; n <= 0xFFFF; ++n) {
    const int count = win32::presses_from_lparam(static_cast<std::intptr_t>(n)).count;
    ASSERT_GE(count, 1) << n;
    ASSERT_LE(count, win32::max_presses_per_message) << n;
  }
}

TEST(Win32Input, WheelNotches) {
  const struct {
    const char* what;
    std::initializer_list<int> deltas;
    std::initializer_list<int> notches;
  } rows[] = {
      {"one notch up", {120}, {1}},
      {"one notch down", {-120}, {-1}},
      {"three at once", {360}, {3}},
      {"a fine wheel's steps add up", {40, 40, 40, 40}, {0, 0, 1, 0}},
      {"back and forth leaves nothing", {60, -60, 60}, {0, 0, 0}},
      {"the largest a message holds", {32767, -32768}, {273, -273}},
  };
  for (const auto& r : rows) {
    win32::wheel_accumulator wheel;
    auto want = r.notches.begin();
    for (const int d : r.deltas) EXPECT_EQ(wheel.add(d), *want++) << r.what << ", delta " << d;
  }
}

TEST(Win32Input, ShowCommandsOfTheStartingProcess) {
  const struct {
    bool uses_show_window;
    unsigned show;
    show_command how;
  } rows[] = {
      {false, SW_SHOWMAXIMIZED, show_command::normal},  // not asked for
      {true, SW_SHOWNORMAL, show_command::normal},
      {true, SW_SHOWDEFAULT, show_command::normal},
      {true, SW_SHOW, show_command::normal},
      {true, SW_HIDE, show_command::normal},
      {true, SW_SHOWMAXIMIZED, show_command::maximized},
      {true, SW_SHOWMINIMIZED, show_command::minimized_no_activate},
      {true, SW_MINIMIZE, show_command::minimized_no_activate},
      {true, SW_SHOWMINNOACTIVE, show_command::minimized_no_activate},
      {true, SW_FORCEMINIMIZE, show_command::minimized_no_activate},
      {true, 0xFFFF, show_command::normal},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(win32::show_command_from_startup(r.uses_show_window, r.show), r.how)
        << r.uses_show_window << " " << r.show;
  }
}

}  // namespace
