// What the display's window procedure hands the accessibility bridge: the
// objects a reader asks for with WM_GETOBJECT, the end of a window, and the
// message the bridge posts to a window to wake the loop when a reader's
// request waits to be carried out.
#pragma once

#include <windows.h>

#include "platform/display.h"

namespace platform::win32 {

class object_requests {
 public:
  // Answers WM_GETOBJECT for `hwnd`; false leaves it to DefWindowProc.
  virtual bool get_object(HWND hwnd, WPARAM wparam, LPARAM lparam, LRESULT& result) = 0;
  // `hwnd` is being destroyed (WM_DESTROY).
  virtual void window_destroyed(HWND hwnd) = 0;

 protected:
  ~object_requests() = default;
};

// The process's bridge while one lives (there is one GUI thread), else null.
object_requests* current_object_requests();
void set_object_requests(object_requests* requests);

// The message the bridge posts to wake the loop; the display turns it into
// an empty expose, after which the bridge's source asks to be dispatched.
UINT bridge_wake_message();

// The property on each of the display's windows that holds its window_id.
constexpr const wchar_t* window_id_property = L"Nubrel.WindowId";
// The window_id of `hwnd`, 0 for a window not the display's.
window_id window_of(HWND hwnd);

}  // namespace platform::win32
