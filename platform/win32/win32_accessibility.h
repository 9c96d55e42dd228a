// The accessibility bridge on Windows: the class library's tree answered to
// screen readers through MSAA (IAccessible for OBJID_CLIENT) and UI
// Automation (providers for UiaRootObjectId), both from WM_GETOBJECT, and
// the changes told as WinEvents and UI Automation events.
//
// Nothing is made and no system library loaded until a reader first sends
// WM_GETOBJECT; from then on WinEvents are sent (they cost nothing while
// nobody hooks them), and UI Automation events only while a client listens.
// A reader's press or focus request is carried out once its call has
// returned: the bridge posts its window a message, the loop wakes, and the
// bridge's source asks to be dispatched at once.
#pragma once

#include <windows.h>
#include <oleacc.h>
#include <uiautomationcore.h>

#include <memory>

#include "platform/accessibility.h"
#include "platform/win32/object_requests.h"

namespace platform::win32 {

namespace access {
class context;
}

class win32_bridge final : public a11y::bridge, public object_requests {
 public:
  win32_bridge();
  ~win32_bridge() override;
  win32_bridge(const win32_bridge&) = delete;
  win32_bridge& operator=(const win32_bridge&) = delete;

  // a11y::bridge
  void start(a11y::tree& t) override;
  bool connected() const override;
  wait_source source() override;
  void dispatch() override;
  void changed(const a11y::change& c) override;

  // object_requests
  bool get_object(HWND hwnd, WPARAM wparam, LPARAM lparam, LRESULT& result) override;
  void window_destroyed(HWND hwnd) override;

  // What a reader is handed for `hwnd`, as a new reference (for tests, which
  // call the objects in the process); null when the window is not a form's
  // or the system lacks the library.
  IAccessible* client_object(HWND hwnd);
  IRawElementProviderSimple* root_provider(HWND hwnd);

 private:
  // Loads the system's libraries and makes the context; false when COM or
  // MSAA is missing.
  bool ready();
  // What each kind of change tells. A window's activation tells nothing:
  // Windows tells the foreground window itself, and the focus within it
  // follows as the focused state of a control.
  void name_changed(a11y::node_id id, const std::string& name);
  void description_changed(a11y::node_id id, const std::string& description);
  void state_changed(a11y::node_id id, a11y::state s, bool on);
  void children_changed(a11y::node_id parent);
  void announce(a11y::node_id id, const std::string& text);
  void tell(DWORD event, a11y::node_id id);
  void tell_property(a11y::node_id id, int property, VARIANT value);

  a11y::tree* tree_ = nullptr;
  std::unique_ptr<access::context> context_;
  bool failed_ = false;      // the libraries could not be loaded
  bool com_started_ = false;  // ours to uninitialise
  bool uia_ = false;         // UI Automation's library is there
  a11y::node_id focused_ = a11y::no_node;
};

}  // namespace platform::win32
