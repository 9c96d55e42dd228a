// The process's accessibility bridge as the window procedure finds it.
#include "platform/win32/object_requests.h"

#include <cstdint>

namespace platform::win32 {
namespace {
object_requests* current = nullptr;
}  // namespace

object_requests* current_object_requests() { return current; }

void set_object_requests(object_requests* requests) { current = requests; }

UINT bridge_wake_message() {
  static const UINT message = RegisterWindowMessageW(L"Nubrel.AccessibilityRequest");
  return message;
}

window_id window_of(HWND hwnd) {
  return static_cast<window_id>(reinterpret_cast<std::uintptr_t>(GetPropW(hwnd, window_id_property)));
}

}  // namespace platform::win32
