// UI Automation: each node of the accessibility tree as a fragment; a
// window's form is the fragment root, hosted by the window, and the button
// has the Invoke pattern. Server-side providers without COM threading: UI
// Automation calls them on the GUI thread through the window's messages.
#include <algorithm>
#include <cmath>

#include "platform/win32/accessible_objects.h"

namespace platform::win32::access {
namespace {

// Maps the model's role to the control type the provider reports: frames and dialogs are windows,
// and the application, panels and fillers are panes.
CONTROLTYPEID control_type_of(a11y::role r) {
  switch (r) {
    case a11y::role::push_button: return uia_button;
    case a11y::role::image: return uia_image;
    case a11y::role::label: return uia_text;
    case a11y::role::frame:
    case a11y::role::dialog: return uia_window;
    case a11y::role::application:
    case a11y::role::panel:
    case a11y::role::filler: return uia_pane;
  }
  // A role value outside the cases above also reports a pane.
  return uia_pane;
}

// A screen coordinate a client sent, within what a window can have; the
// caller has turned away NaN and infinities.
int screen_coordinate(double v) {
  // The clamp comes before the cast, so a huge double cannot overflow int; the cast then truncates
  // toward zero, so -3.7 becomes -3 and 1e12 becomes max_coordinate.
  return static_cast<int>(std::clamp(v, -static_cast<double>(max_coordinate), static_cast<double>(max_coordinate)));
}

// COM's true is VARIANT_TRUE, not 1, so the flag is set through this helper.
void set_bool(VARIANT* v, bool on) {
  v->vt = VT_BOOL;
  v->boolVal = on ? VARIANT_TRUE : VARIANT_FALSE;
}

}  // namespace

HRESULT uia_object::QueryInterface(REFIID riid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // What every object is needs no look at the tree, nor the GUI thread.
  if (IsEqualIID(riid, iid_unknown) || IsEqualIID(riid, iid_provider_simple)) {
    *out = static_cast<IRawElementProviderSimple*>(this);
  } else if (IsEqualIID(riid, iid_provider_fragment)) {
    *out = static_cast<IRawElementProviderFragment*>(this);
  } else if (IsEqualIID(riid, iid_provider_fragment_root) || IsEqualIID(riid, iid_invoke_provider)) {
    // The fragment root interface is offered only for a form (a node whose parent is the model's
    // root), and Invoke only for a node with at least one action, so the node must be read on the
    // GUI thread.
    void* answer = nullptr;
    const HRESULT hr = on_gui([&]() -> HRESULT {
      a11y::node n;
      if (!ctx_ || !ctx_->describe(id_, n)) return E_NOINTERFACE;
      if (IsEqualIID(riid, iid_provider_fragment_root)) {
        if (n.parent == a11y::root_node) answer = static_cast<IRawElementProviderFragmentRoot*>(this);
      } else if (!n.actions.empty()) {
        answer = static_cast<IInvokeProvider*>(this);
      }
      return answer ? S_OK : E_NOINTERFACE;
    });
    // A node that is gone answers E_NOINTERFACE, as any refused interface does; other failures
    // pass through unchanged.
    if (FAILED(hr)) return hr == uia_element_not_available ? E_NOINTERFACE : hr;
    *out = answer;
  }
  if (!*out) return E_NOINTERFACE;
  // Each successful answer carries one more reference, which the caller releases.
  AddRef();
  return S_OK;
}

ULONG uia_object::Release() {
  const ULONG left = --refs_;
  // The count is read into `left` before the delete, since `this` may be freed.
  if (left == 0) delete this;
  return left;
}

// Reads the node afresh on every call; once the context is gone or the id no longer describes a
// node, every provider method that uses this reports uia_element_not_available.
HRESULT uia_object::look(a11y::node& node) {
  return on_gui([&]() -> HRESULT {
    if (!ctx_ || !ctx_->describe(id_, node)) return uia_element_not_available;
    return S_OK;
  });
}

IRawElementProviderFragment* uia_object::fragment_of(a11y::node_id id) {
  // The context's object is handed on to the caller as the fragment interface; a node without one
  // gives null.
  uia_object* object = ctx_->uia(id);
  return object ? static_cast<IRawElementProviderFragment*>(object) : nullptr;
}

HRESULT uia_object::get_ProviderOptions(ProviderOptions* options) {
  if (!options) return E_POINTER;
  // Not ProviderOptions_UseComThreading: the calls come on the GUI thread
  // as they are, and with it Wine deadlocks the first navigation.
  *options = ProviderOptions_ServerSideProvider;
  return S_OK;
}

HRESULT uia_object::GetPatternProvider(PATTERNID pattern, IUnknown** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  return on_gui([&]() -> HRESULT {
    a11y::node n;
    if (const HRESULT hr = look(n); FAILED(hr)) return hr;
    // Only Invoke is served, and only for a node with actions; any other pattern leaves null with
    // S_OK.
    if (pattern == uia_invoke_pattern && !n.actions.empty()) {
      *out = static_cast<IInvokeProvider*>(this);
      AddRef();
    }
    return S_OK;
  });
}

HRESULT uia_object::GetPropertyValue(PROPERTYID property, VARIANT* out) {
  if (!out) return E_POINTER;
  out->vt = VT_EMPTY;
  return on_gui([&]() -> HRESULT {
    a11y::node n;
    if (const HRESULT hr = look(n); FAILED(hr)) return hr;
    // Each string goes out as a new BSTR made by the context, owned by the VARIANT the caller
    // receives.
    auto text = [&](const std::string& s) {
      out->vt = VT_BSTR;
      out->bstrVal = ctx_->text(s);
    };
    switch (property) {
      case uia_control_type:
        out->vt = VT_I4;
        out->lVal = control_type_of(n.kind);
        break;
      case uia_name:
        text(n.name);
        break;
      case uia_automation_id:
        // An empty identifier leaves VT_EMPTY, so the default case's fallback applies.
        if (!n.identifier.empty()) text(n.identifier);
        break;
      case uia_help_text:
        // The help text is asked of the context rather than taken from n.description alone, since
        // an announcement can stand in the focused node's description; empty leaves it unset.
        if (std::string help = ctx_->description_of(id_, n.description); !help.empty()) text(help);
        break;
      case uia_framework_id:
        text("Nubrel");
        break;
      case uia_has_keyboard_focus:
        set_bool(out, (n.states & a11y::focused) != 0);
        break;
      case uia_is_keyboard_focusable:
        set_bool(out, (n.states & a11y::focusable) != 0);
        break;
      case uia_is_enabled:
        set_bool(out, (n.states & a11y::enabled) != 0);
        break;
      case uia_is_offscreen:
        // Offscreen is the inverse of the showing state.
        set_bool(out, (n.states & a11y::showing) == 0);
        break;
      default:
        break;  // empty: UI Automation asks the host or takes its default
    }
    return S_OK;
  });
}

HRESULT uia_object::get_HostRawElementProvider(IRawElementProviderSimple** host) {
  if (!host) return E_POINTER;
  *host = nullptr;
  return on_gui([&]() -> HRESULT {
    a11y::node n;
    if (const HRESULT hr = look(n); FAILED(hr)) return hr;
    // Only a form names a host, the window's own provider; every other node answers null with
    // S_OK, as does a form whose window is not found.
    if (n.parent != a11y::root_node) return S_OK;
    HWND hwnd = ctx_->window_of_form(id_);
    if (!hwnd) return S_OK;
    return ctx_->api().UiaHostProviderFromHwnd(hwnd, host);
  });
}

HRESULT uia_object::Navigate(NavigateDirection direction, IRawElementProviderFragment** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  return on_gui([&]() -> HRESULT {
    a11y::node n;
    if (const HRESULT hr = look(n); FAILED(hr)) return hr;
    a11y::node_id to = a11y::no_node;
    switch (direction) {
      case NavigateDirection_Parent:
        // A root's parent is the window's, which UI Automation knows itself.
        if (n.parent != a11y::root_node) to = n.parent;
        break;
      case NavigateDirection_FirstChild:
        if (!n.children.empty()) to = n.children.front();
        break;
      case NavigateDirection_LastChild:
        if (!n.children.empty()) to = n.children.back();
        break;
      case NavigateDirection_NextSibling:
      case NavigateDirection_PreviousSibling: {
        a11y::node parent;
        // Siblings come from scanning the parent's children for this node: with children {4, 7, 9}
        // and this node 7, next gives 9 and previous gives 4. A form, or a parent that cannot be
        // read, gives none.
        if (n.parent == a11y::root_node || !ctx_->describe(n.parent, parent)) break;
        const auto& siblings = parent.children;
        for (std::size_t i = 0; i < siblings.size(); ++i) {
          if (siblings[i] != id_) continue;
          if (direction == NavigateDirection_NextSibling && i + 1 < siblings.size()) to = siblings[i + 1];
          if (direction == NavigateDirection_PreviousSibling && i > 0) to = siblings[i - 1];
        }
        break;
      }
    }
    // A direction with no target answers null with S_OK.
    if (to != a11y::no_node) *out = fragment_of(to);
    return S_OK;
  });
}

HRESULT uia_object::GetRuntimeId(SAFEARRAY** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  return on_gui([&]() -> HRESULT {
    a11y::node n;
    if (const HRESULT hr = look(n); FAILED(hr)) return hr;
    // A root takes its window's runtime id from the host.
    if (n.parent == a11y::root_node) return S_OK;
    // Two ints, the append marker and the node's id, the same pair the bridge builds when it tells
    // a change of children.
    SAFEARRAY* ids = ctx_->api().SafeArrayCreateVector(VT_I4, 0, 2);
    if (!ids) return E_OUTOFMEMORY;
    int parts[2] = {uia_append_runtime_id, static_cast<int>(id_)};
    for (LONG i = 0; i < 2; ++i) ctx_->api().SafeArrayPutElement(ids, &i, &parts[i]);
    *out = ids;
    return S_OK;
  });
}

HRESULT uia_object::get_BoundingRectangle(UiaRect* out) {
  if (!out) return E_POINTER;
  *out = UiaRect{};
  return on_gui([&]() -> HRESULT {
    a11y::node n;
    if (const HRESULT hr = look(n); FAILED(hr)) return hr;
    if (!(n.states & a11y::showing)) return S_OK;  // off screen: an empty rectangle
    *out = UiaRect{static_cast<double>(n.on_screen.x), static_cast<double>(n.on_screen.y),
                   static_cast<double>(n.on_screen.width), static_cast<double>(n.on_screen.height)};
    return S_OK;
  });
}

HRESULT uia_object::GetEmbeddedFragmentRoots(SAFEARRAY** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  return on_gui([&]() -> HRESULT {
    // Nothing is embedded; the call only reports whether the context still exists.
    return ctx_ ? S_OK : uia_element_not_available;
  });
}

HRESULT uia_object::SetFocus() {
  return on_gui([&]() -> HRESULT {
    a11y::node n;
    if (const HRESULT hr = look(n); FAILED(hr)) return hr;
    // The model decides whether the node may take the focus, and a refusal is reported as not
    // enabled; the focus moves later, once the loop has been woken.
    if (!ctx_->tree().request_focus(id_)) return uia_element_not_enabled;
    ctx_->wake(id_);
    return S_OK;
  });
}

HRESULT uia_object::get_FragmentRoot(IRawElementProviderFragmentRoot** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  return on_gui([&]() -> HRESULT {
    a11y::node n;
    if (const HRESULT hr = look(n); FAILED(hr)) return hr;
    // The fragment root is the form the node belongs to; for a form itself that is its own object.
    uia_object* root = ctx_->uia(ctx_->form_of(id_));
    if (root) *out = static_cast<IRawElementProviderFragmentRoot*>(root);
    return S_OK;
  });
}

HRESULT uia_object::ElementProviderFromPoint(double x, double y, IRawElementProviderFragment** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // NaN and infinities are refused here, before screen_coordinate, which needs finite values.
  if (!std::isfinite(x) || !std::isfinite(y)) return E_INVALIDARG;
  return on_gui([&]() -> HRESULT {
    a11y::node n;
    if (const HRESULT hr = look(n); FAILED(hr)) return hr;
    // The hit test is asked of the context from this node with both clamped coordinates; when it
    // finds no node the answer stays null.
    const a11y::node_id id = ctx_->hit(id_, screen_coordinate(x), screen_coordinate(y));
    if (id != a11y::no_node) *out = fragment_of(id);
    return S_OK;
  });
}

HRESULT uia_object::GetFocus(IRawElementProviderFragment** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  return on_gui([&]() -> HRESULT {
    a11y::node n;
    if (const HRESULT hr = look(n); FAILED(hr)) return hr;
    const a11y::node_id id = ctx_->focused_within(id_);
    // Only a focused node other than this one is returned; when focused_within gives this node or
    // none, the answer is null.
    if (id != a11y::no_node && id != id_) *out = fragment_of(id);
    return S_OK;
  });
}

HRESULT uia_object::Invoke() {
  return on_gui([&]() -> HRESULT {
    a11y::node n;
    if (const HRESULT hr = look(n); FAILED(hr)) return hr;
    // Carried out once the call has returned, as a reader's MSAA press is.
    if (n.actions.empty() || !ctx_->tree().request_action(id_, 0)) return uia_element_not_enabled;
    ctx_->wake(id_);
    // The Invoked event goes out only while a client listens, and before the action itself runs.
    if (ctx_->uia_listening()) ctx_->api().UiaRaiseAutomationEvent(simple(), uia_invoked);
    return S_OK;
  });
}

}  // namespace platform::win32::access
