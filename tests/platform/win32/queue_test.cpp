// The Win32 display's event queue under load: Windows messages sent straight
// to its window, read back through poll_event.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstddef>
#include <vector>

#include "platform/display.h"
#include "platform/win32/win32_display.h"
#include "tests/platform/win32/shown_window.h"

namespace {

using kind = platform::event::kind;

// The Win32 display's bounded queue, flooded as other programs can while a
// system modal loop keeps the program's loop from running: the bound falls
// on input alone, a release follows its press, and a close, a resize and
// the latest activation still arrive.
class Win32Queue : public win32_test::quiet_window_test {};

TEST_F(Win32Queue, AFloodOfInputDropsNeitherCloseNorResizeNorActivationNorARelease) {
  platform::event e;
  constexpr LPARAM press = 1, release = static_cast<LPARAM>(0xC0000001u);
  SendMessageW(hwnd_, WM_KEYDOWN, VK_RETURN, press);
  for (std::size_t i = 0; i < platform::win32::win32_display::max_queued_events + 100; ++i) {
    SendMessageW(hwnd_, WM_MOUSEMOVE, 0, MAKELPARAM(i % 100, 5));
  }
  SendMessageW(hwnd_, WM_KEYDOWN, VK_SPACE, press);  // no room: dropped
  SendMessageW(hwnd_, WM_KEYUP, VK_SPACE, release);  // and its release with it
  SendMessageW(hwnd_, WM_KEYUP, VK_RETURN, release);
  SendMessageW(hwnd_, WM_ACTIVATE, WA_INACTIVE, 0);
  SendMessageW(hwnd_, WM_ACTIVATE, WA_ACTIVE, 0);
  SetWindowPos(hwnd_, nullptr, 0, 0, 260, 200, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  SendMessageW(hwnd_, WM_CLOSE, 0, 0);

  std::vector<platform::event> taken;
  while (display_.poll_event(e)) taken.push_back(e);
  std::size_t input = 0, activations = 0;
  bool enter_up = false, space = false, closed = false, resized = false;
  kind last_activation = kind::expose;
  for (const platform::event& t : taken) {
    if (t.type == kind::mouse_move || t.type == kind::key_down || t.type == kind::key_up) ++input;
    if ((t.type == kind::key_down || t.type == kind::key_up) && t.k == platform::key::space) space = true;
    if (t.type == kind::key_up && t.k == platform::key::enter) enter_up = true;
    if (t.type == kind::activate || t.type == kind::deactivate) {
      ++activations;
      last_activation = t.type;
    }
    closed = closed || t.type == kind::close_request;
    resized = resized || t.type == kind::resize;
  }
  EXPECT_LE(input, platform::win32::win32_display::max_queued_events + 1) << "the bound, and Enter's release";
  EXPECT_TRUE(enter_up) << "a release whose press was queued is kept";
  EXPECT_FALSE(space) << "a press that found no room goes with its release";
  EXPECT_TRUE(closed);
  EXPECT_TRUE(resized);
  EXPECT_EQ(activations, 1u) << "only the latest activation waits";
  EXPECT_EQ(last_activation, kind::activate);
}

}  // namespace
