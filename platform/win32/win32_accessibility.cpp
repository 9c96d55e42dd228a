// The Windows accessibility bridge: WM_GETOBJECT answered with the MSAA and
// UI Automation objects of the model's nodes, and the model's changes told
// as WinEvents and UI Automation events.
#include "platform/win32/win32_accessibility.h"

#include "platform/win32/accessible_objects.h"

namespace platform::win32 {

using access::context;

win32_bridge::win32_bridge() = default;

// Unregisters only if it is still the current bridge. CoUninitialize is taken from the context's
// function table before the context goes and called after, so the context is destroyed while COM
// still runs; it is called only when this bridge's own CoInitializeEx succeeded.
win32_bridge::~win32_bridge() {
  if (current_object_requests() == this) set_object_requests(nullptr);
  const bool uninitialise = com_started_ && context_;
  void(WINAPI * uninitialize)() = context_ ? context_->api().CoUninitialize : nullptr;
  context_.reset();
  if (uninitialise && uninitialize) uninitialize();
}

void win32_bridge::start(a11y::tree& t) {
  // Records the tree and takes over WM_GETOBJECT; nothing is loaded until ready() runs on a
  // reader's first request.
  tree_ = &t;
  set_object_requests(this);
}

bool win32_bridge::connected() const { return context_ != nullptr; }

wait_source win32_bridge::source() {
  // A pending reader request asks for an immediate wake: no descriptor and a zero timeout;
  // otherwise the default source.
  if (context_ && context_->pending()) return {.descriptor = -1, .timeout_ms = 0};
  return {};
}

void win32_bridge::dispatch() {
  // Carries out the readers' requests that the providers' calls left waiting.
  if (context_) context_->take_pending();
}

bool win32_bridge::ready() {
  if (context_) return true;
  // failed_ latches, so missing libraries are tried once, not on every WM_GETOBJECT.
  if (failed_ || !tree_) return false;
  access::system_functions api;
  if (!api.load_com()) {
    failed_ = true;
    return false;
  }
  // Readers' calls arrive as window messages of this (the GUI) thread.
  const HRESULT hr = api.CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  // The result decides only whether the destructor uninitialises; the bridge goes on either way,
  // and a missing UI Automation library leaves MSAA working.
  com_started_ = SUCCEEDED(hr);
  uia_ = api.load_uia();
  context_ = std::make_unique<context>(*tree_, api);
  return true;
}

bool win32_bridge::get_object(HWND hwnd, WPARAM wparam, LPARAM lparam, LRESULT& result) {
  // The object id is the low 32 bits read as a signed LONG, since standard ids such as
  // OBJID_CLIENT are negative.
  const LONG object = static_cast<LONG>(static_cast<DWORD>(lparam));
  if (object != OBJID_CLIENT && object != access::uia_root_object_id) return false;
  // Taken before ready() makes the context, so it says whether this is the first request served.
  const bool first = !context_;
  if (!ready()) return false;
  const a11y::node_id form = context_->form_of_window(hwnd);
  if (form == a11y::no_node) return false;
  if (object == OBJID_CLIENT) {
    access::msaa_object* client = context_->msaa(form);
    if (!client) return false;
    // LresultFromObject takes its own reference, so the one msaa() gave is released right after.
    result = context_->api().LresultFromObject(access::iid_accessible, wparam, client);
    client->Release();
  } else {
    if (!uia_) return false;
    access::uia_object* root = context_->uia(form);
    if (!root) return false;
    result = context_->api().UiaReturnRawElementProvider(hwnd, wparam, lparam, root->simple());
    // The context is told that a UI Automation provider has been handed out.
    context_->uia_served();
    root->Release();
  }
  // A reader that came now hears at once where the focus is.
  if (first) context_->wake(form);
  return true;
}

void win32_bridge::window_destroyed(HWND hwnd) {
  // UI Automation lets go of what it holds of the window.
  if (context_ && uia_) context_->api().UiaReturnRawElementProvider(hwnd, 0, 0, nullptr);
}

// Loads the libraries on demand, as a reader's first request would.
IAccessible* win32_bridge::client_object(HWND hwnd) {
  if (!ready()) return nullptr;
  const a11y::node_id form = context_->form_of_window(hwnd);
  return form == a11y::no_node ? nullptr : context_->msaa(form);
}

IRawElementProviderSimple* win32_bridge::root_provider(HWND hwnd) {
  if (!ready() || !uia_) return nullptr;
  const a11y::node_id form = context_->form_of_window(hwnd);
  access::uia_object* root = form == a11y::no_node ? nullptr : context_->uia(form);
  return root ? root->simple() : nullptr;
}

void win32_bridge::tell(DWORD event, a11y::node_id id) {
  if (!context_) return;
  const a11y::node_id form = context_->form_of(id);
  HWND hwnd = context_->window_of_form(form);
  if (!hwnd) return;
  // A node below the form is named by its event id, which the client
  // object's get_accChild resolves (AccessibleObjectFromEvent asks it).
  const LONG child = id == form ? CHILDID_SELF : context::event_child_id(id);
  // A node the client object cannot name as a child is left untold rather than reported as the
  // form.
  if (id != form && child == CHILDID_SELF) return;
  NotifyWinEvent(event, hwnd, OBJID_CLIENT, child);
}

void win32_bridge::tell_property(a11y::node_id id, int property, VARIANT value) {
  // A change is raised only for a node whose provider already exists and while a client listens;
  // the old value is not known, so it goes as VT_EMPTY.
  access::uia_object* object = context_ && context_->uia_listening() ? context_->uia_if_made(id) : nullptr;
  if (object) {
    VARIANT before;
    before.vt = VT_EMPTY;
    context_->api().UiaRaiseAutomationPropertyChangedEvent(object->simple(), property, before, value);
  }
  // The BSTR in `value` belongs to this call and is freed whether or not an event went out.
  if (context_ && value.vt == VT_BSTR) context_->api().SysFreeString(value.bstrVal);
}

void win32_bridge::changed(const a11y::change& c) {
  using kind = a11y::change::kind;
  switch (c.what) {
    case kind::name:
      name_changed(c.id, c.text);
      break;
    case kind::description:
      description_changed(c.id, c.text);
      break;
    case kind::state:
      state_changed(c.id, c.bit, c.on);
      break;
    case kind::activation:
      break;
    case kind::children:
      children_changed(c.id);
      break;
    case kind::announcement:
      announce(c.id, c.text);
      break;
  }
}

void win32_bridge::name_changed(a11y::node_id id, const std::string& name) {
  if (!context_) return;
  tell(EVENT_OBJECT_NAMECHANGE, id);
  VARIANT v;
  v.vt = VT_BSTR;
  v.bstrVal = context_->text(name);
  tell_property(id, access::uia_name, v);
}

void win32_bridge::description_changed(a11y::node_id id, const std::string& description) {
  if (!context_) return;
  // A new description replaces the announcement text that stood in for it.
  if (context_->announced_in() == id) context_->forget_announcement();
  tell(EVENT_OBJECT_DESCRIPTIONCHANGE, id);
  VARIANT v;
  v.vt = VT_BSTR;
  v.bstrVal = context_->text(description);
  tell_property(id, access::uia_help_text, v);
}

void win32_bridge::state_changed(a11y::node_id id, a11y::state s, bool on) {
  if (s == a11y::focused) {
    // The focus is tracked even before the context exists, so a later announcement knows which
    // node to speak through.
    if (on) focused_ = id;
    else if (focused_ == id) focused_ = a11y::no_node;
    // What an announcement put in the description goes with the focus.
    if (!on && context_ && context_->announced_in() == id) context_->forget_announcement();
  }
  if (!context_) return;
  VARIANT v;
  v.vt = VT_BOOL;
  v.boolVal = on ? VARIANT_TRUE : VARIANT_FALSE;
  switch (s) {
    case a11y::focused:
      tell(EVENT_OBJECT_STATECHANGE, id);
      tell_property(id, access::uia_has_keyboard_focus, v);
      if (on) {
        tell(EVENT_OBJECT_FOCUS, id);
        if (context_->uia_listening()) {
          if (access::uia_object* object = context_->uia(id)) {
            context_->api().UiaRaiseAutomationEvent(object->simple(), access::uia_focus_changed);
            object->Release();
          }
        }
      }
      break;
    case a11y::showing:
      tell(on ? EVENT_OBJECT_SHOW : EVENT_OBJECT_HIDE, id);
      // The property is the inverse of the state: showing means not offscreen.
      v.boolVal = on ? VARIANT_FALSE : VARIANT_TRUE;
      tell_property(id, access::uia_is_offscreen, v);
      break;
    case a11y::enabled:
      tell(EVENT_OBJECT_STATECHANGE, id);
      tell_property(id, access::uia_is_enabled, v);
      break;
    case a11y::focusable:
      tell(EVENT_OBJECT_STATECHANGE, id);
      tell_property(id, access::uia_is_keyboard_focusable, v);
      break;
    default:
      // Visible without showing changes nothing a reader reads here; a
      // window's own states are the system's to tell.
      break;
  }
}

void win32_bridge::children_changed(a11y::node_id parent) {
  if (!context_) return;
  tell(EVENT_OBJECT_REORDER, parent);
  if (access::uia_object* object = context_->uia_listening() ? context_->uia_if_made(parent) : nullptr) {
    // The runtime id is built as GetRuntimeId builds a node's: the append marker, then the node
    // id.
    int runtime_id[2] = {access::uia_append_runtime_id, static_cast<int>(parent)};
    context_->api().UiaRaiseStructureChangedEvent(object->simple(), access::uia_children_invalidated, runtime_id,
                                                 2);
  }
}

void win32_bridge::announce(a11y::node_id id, const std::string& text) {
  if (!context_) return;
  const access::system_functions& api = context_->api();
  // The notification function may be absent from the loaded library; then only the description
  // path below speaks.
  if (context_->uia_listening() && api.UiaRaiseNotificationEvent) {
    if (access::uia_object* object = context_->uia(id)) {
      BSTR words = context_->text(text);
      BSTR activity = context_->text("Nubrel.Announcement");
      api.UiaRaiseNotificationEvent(object->simple(), access::uia_notification_action_completed,
                                    access::uia_notification_all, words, activity);
      api.SysFreeString(words);
      api.SysFreeString(activity);
      object->Release();
    }
  }
  // MSAA has no announcements: readers speak a change of the focused
  // object's description, and every one is told, even the same words again.
  // UI Automation clients without notifications read it as its help text.
  if (focused_ == a11y::no_node) return;
  // The text becomes the focused node's description, which the context keeps until the description
  // changes or the focus leaves.
  context_->set_announcement(focused_, text);
  tell(EVENT_OBJECT_DESCRIPTIONCHANGE, focused_);
  // Only without notifications is the help text raised as well.
  if (!api.UiaRaiseNotificationEvent) {
    VARIANT v;
    v.vt = VT_BSTR;
    v.bstrVal = context_->text(text);
    tell_property(focused_, access::uia_help_text, v);
  }
}

}  // namespace platform::win32
