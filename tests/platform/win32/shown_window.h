// A window of a Win32 display for the tests that send it messages: shown,
// with the events its showing gave already taken from the queue.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include "platform/display.h"
#include "platform/win32/win32_display.h"

namespace win32_test {

inline platform::window_id ShowQuietWindow(platform::win32::win32_display& display) {
  platform::window_request request;
  request.outer = {100, 100, 200, 160};
  request.title = "Nubrel";
  request.class_name = "Nubrel";
  const platform::window_id w = display.create_window(request);
  display.show_window(w, platform::show_command::normal);
  EXPECT_NE(display.handle(w), nullptr);
  platform::event e;
  while (display.poll_event(e)) {
  }
  return w;
}

}  // namespace win32_test
