// The keys of the shared table (tests/support/key_presses.h) as key
// messages to a Win32 display's window: each press and release arrives as
// the key it is, carrying the modifiers the keyboard's state holds.
#include <gtest/gtest.h>

#include <windows.h>

#include <vector>

#include "platform/display.h"
#include "platform/win32/win32_display.h"
#include "tests/platform/win32/shown_window.h"
#include "tests/platform/win32/win32_keys.h"
#include "tests/support/key_presses.h"

namespace {

using kind = platform::event::kind;
using test_support::key_press;

// The keyboard's state with `held` down, or nothing, for GetKeyState.
void Hold(const key_press& p, bool down) {
  BYTE state[256] = {};
  if (down && p.held) {
    const win32_keys::spelling s = win32_keys::Spelling(*p.held);
    state[s.vk] = 0x80;
  }
  SetKeyboardState(state);
}

// A key message's lParam: one press, its scan code and extended bit, the
// context bit while Alt is held, and for a release the previous state and
// the transition.
LPARAM KeyLparam(const win32_keys::spelling& s, bool alt, bool release) {
  DWORD bits = 1u | (s.scan << 16);
  if (s.extended) bits |= 1u << 24;
  if (alt) bits |= 1u << 29;
  if (release) bits |= (1u << 30) | (1u << 31);
  return static_cast<LPARAM>(bits);
}

class Win32Keys : public win32_test::quiet_window_test {};

TEST_F(Win32Keys, KeyMessagesArriveAsTheKeysTheyAre) {
  platform::event e;
  for (const key_press& p : test_support::KeyPresses()) {
    const win32_keys::spelling s = win32_keys::Spelling(p.pressed);
    // Windows sends the keys pressed with Alt as system key messages.
    const bool alt = p.held && win32_keys::Spelling(*p.held).vk == VK_MENU;
    Hold(p, true);
    SendMessageW(hwnd_, alt ? WM_SYSKEYDOWN : WM_KEYDOWN, s.vk, KeyLparam(s, alt, false));
    SendMessageW(hwnd_, alt ? WM_SYSKEYUP : WM_KEYUP, s.vk, KeyLparam(s, alt, true));
    Hold(p, false);
    std::vector<platform::event> keys;
    while (display_.poll_event(e)) {
      if (e.type == kind::key_down || e.type == kind::key_up) keys.push_back(e);
    }
    ASSERT_EQ(keys.size(), 2u) << p.what;
    EXPECT_EQ(keys[0].type, kind::key_down) << p.what;
    EXPECT_EQ(keys[1].type, kind::key_up) << p.what;
    for (const platform::event& k : keys) {
      EXPECT_EQ(k.window, w_) << p.what;
      EXPECT_EQ(k.k, p.arrives_as) << p.what;
      EXPECT_EQ(k.modifiers, p.modifiers) << p.what;
      EXPECT_FALSE(k.auto_repeat) << p.what;
    }
  }
}

}  // namespace
