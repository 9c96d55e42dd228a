// MSAA: each node of the accessibility tree as an IAccessible of its own. A
// window's client object is its form's node. Every child is an object:
// get_accChild gives it by its position (1 to n, as AccessibleChildren asks)
// or by the negative id a WinEvent carried; accNavigate, accHitTest and
// get_accFocus answer with the object itself.
#include <utility>

#include "platform/win32/accessible_objects.h"

namespace platform::win32::access {
namespace {

// A frame answers as ROLE_SYSTEM_CLIENT because a form's node is its window's client object; a
// role not listed here falls through to ROLE_SYSTEM_GROUPING.
long role_of(a11y::role r) {
  switch (r) {
    case a11y::role::application: return ROLE_SYSTEM_APPLICATION;
    case a11y::role::frame: return ROLE_SYSTEM_CLIENT;
    case a11y::role::dialog: return ROLE_SYSTEM_DIALOG;
    case a11y::role::panel: return ROLE_SYSTEM_PANE;
    case a11y::role::push_button: return ROLE_SYSTEM_PUSHBUTTON;
    case a11y::role::image: return ROLE_SYSTEM_GRAPHIC;
    case a11y::role::label: return ROLE_SYSTEM_STATICTEXT;
    case a11y::role::filler: return ROLE_SYSTEM_GROUPING;
  }
  return ROLE_SYSTEM_GROUPING;
}

// A text property: S_FALSE when there is none, else the text as a BSTR.
HRESULT give_text(const context& ctx, const std::string& utf8, BSTR* out) {
  // An empty text gives S_FALSE and leaves *out as the caller set it; every caller nulls it first.
  if (utf8.empty()) return S_FALSE;
  *out = ctx.text(utf8);
  // A null BSTR from ctx.text is taken as an allocation failure.
  return *out ? S_OK : E_OUTOFMEMORY;
}

// Enabled and showing are present flags in the tree but MSAA has absent flags for them, so their
// lack sets UNAVAILABLE or INVISIBLE; states holding only focusable give FOCUSABLE | UNAVAILABLE |
// INVISIBLE.
long state_of(unsigned states) {
  long out = 0;
  if (!(states & a11y::enabled)) out |= STATE_SYSTEM_UNAVAILABLE;
  if (states & a11y::focusable) out |= STATE_SYSTEM_FOCUSABLE;
  if (states & a11y::focused) out |= STATE_SYSTEM_FOCUSED;
  if (!(states & a11y::showing)) out |= STATE_SYSTEM_INVISIBLE;
  return out;
}

// Out-parameter VARIANTs are marked empty before any work, so every early return hands back a
// valid empty answer.
void set_empty(VARIANT* v) {
  v->vt = VT_EMPTY;
}

}  // namespace

HRESULT msaa_object::QueryInterface(REFIID riid, void** out) {
  if (!out) return E_POINTER;
  // IAccessible derives from IDispatch and IUnknown, so all three IIDs get the same pointer, and
  // each success adds a reference the caller must release.
  if (IsEqualIID(riid, iid_unknown) || IsEqualIID(riid, iid_dispatch) || IsEqualIID(riid, iid_accessible)) {
    *out = static_cast<IAccessible*>(this);
    AddRef();
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

// The count is a plain integer, not atomic as in the UIA provider, so it relies on every call
// coming on the GUI thread; the destructor is private, so this is the only way an object is
// destroyed.
ULONG msaa_object::Release() {
  const ULONG left = --refs_;
  if (left == 0) delete this;
  return left;
}

HRESULT msaa_object::GetTypeInfoCount(UINT* count) {
  if (!count) return E_POINTER;
  *count = 0;
  return S_OK;
}

// A disconnected object or a vanished own node gives CO_E_OBJNOTCONNECTED, while a child id naming
// nothing gives E_INVALIDARG; only VT_I4 child ids are read.
HRESULT msaa_object::resolve(const VARIANT& child, a11y::node_id& id, a11y::node& node) {
  if (!ctx_) return CO_E_OBJNOTCONNECTED;
  if (child.vt != VT_I4) return E_INVALIDARG;
  a11y::node self;
  if (!ctx_->describe(id_, self)) return CO_E_OBJNOTCONNECTED;
  id = ctx_->node_of_child(id_, self, child.lVal);
  // CHILDID_SELF comes back as id_, so the node already described is reused instead of asking the
  // tree twice.
  if (id == id_) {
    node = std::move(self);
    return S_OK;
  }
  if (id == a11y::no_node || !ctx_->describe(id, node)) return E_INVALIDARG;
  return S_OK;
}

// Callers check ctx_ first; the object from ctx_->msaa is a new reference whose ownership passes
// to the caller through the VARIANT.
void msaa_object::answer(a11y::node_id id, VARIANT* out) {
  if (id == id_) {
    out->vt = VT_I4;
    out->lVal = CHILDID_SELF;
    return;
  }
  if (msaa_object* object = ctx_->msaa(id)) {
    out->vt = VT_DISPATCH;
    out->pdispVal = object;
    return;
  }
  set_empty(out);
}

HRESULT msaa_object::get_accParent(IDispatch** parent) {
  if (!parent) return E_POINTER;
  *parent = nullptr;
  if (!ctx_) return CO_E_OBJNOTCONNECTED;
  a11y::node n;
  if (!ctx_->describe(id_, n)) return CO_E_OBJNOTCONNECTED;
  // A node directly below the root is a form, whose parent is its window's standard object created
  // by oleacc; a form without a window has no parent.
  if (n.parent == a11y::root_node) {
    // A client object's parent is its window's own object.
    HWND hwnd = ctx_->window_of_form(id_);
    if (!hwnd) return S_FALSE;
    return ctx_->api().CreateStdAccessibleObject(hwnd, OBJID_WINDOW, iid_dispatch, reinterpret_cast<void**>(parent));
  }
  *parent = ctx_->msaa(n.parent);
  return *parent ? S_OK : S_FALSE;
}

HRESULT msaa_object::get_accChildCount(long* count) {
  if (!count) return E_POINTER;
  *count = 0;
  if (!ctx_) return CO_E_OBJNOTCONNECTED;
  a11y::node n;
  if (!ctx_->describe(id_, n)) return CO_E_OBJNOTCONNECTED;
  *count = static_cast<long>(n.children.size());
  return S_OK;
}

HRESULT msaa_object::get_accChild(VARIANT child, IDispatch** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  a11y::node_id id = a11y::no_node;
  a11y::node n;
  if (const HRESULT hr = resolve(child, id, n); FAILED(hr)) return hr;
  // CHILDID_SELF names this object, which is not its own child.
  if (id == id_) return E_INVALIDARG;
  *out = ctx_->msaa(id);
  return *out ? S_OK : E_INVALIDARG;
}

HRESULT msaa_object::get_accName(VARIANT child, BSTR* name) {
  if (!name) return E_POINTER;
  *name = nullptr;
  a11y::node_id id = a11y::no_node;
  a11y::node n;
  if (const HRESULT hr = resolve(child, id, n); FAILED(hr)) return hr;
  return give_text(*ctx_, n.name, name);
}

HRESULT msaa_object::get_accValue(VARIANT, BSTR* value) {
  if (!value) return E_POINTER;
  *value = nullptr;
  // No node has a value, so the child is not resolved; only the connection decides the answer.
  return ctx_ ? DISP_E_MEMBERNOTFOUND : CO_E_OBJNOTCONNECTED;
}

HRESULT msaa_object::get_accDescription(VARIANT child, BSTR* description) {
  if (!description) return E_POINTER;
  *description = nullptr;
  a11y::node_id id = a11y::no_node;
  a11y::node n;
  if (const HRESULT hr = resolve(child, id, n); FAILED(hr)) return hr;
  // Through description_of, an announcement sent to this node is read in place of its own
  // description.
  return give_text(*ctx_, ctx_->description_of(id, n.description), description);
}

HRESULT msaa_object::get_accRole(VARIANT child, VARIANT* role) {
  if (!role) return E_POINTER;
  set_empty(role);
  a11y::node_id id = a11y::no_node;
  a11y::node n;
  if (const HRESULT hr = resolve(child, id, n); FAILED(hr)) return hr;
  role->vt = VT_I4;
  role->lVal = role_of(n.kind);
  return S_OK;
}

HRESULT msaa_object::get_accState(VARIANT child, VARIANT* state) {
  if (!state) return E_POINTER;
  set_empty(state);
  a11y::node_id id = a11y::no_node;
  a11y::node n;
  if (const HRESULT hr = resolve(child, id, n); FAILED(hr)) return hr;
  state->vt = VT_I4;
  state->lVal = state_of(n.states);
  return S_OK;
}

HRESULT msaa_object::get_accHelp(VARIANT, BSTR* help) {
  if (!help) return E_POINTER;
  *help = nullptr;
  // S_FALSE means no help; the child is not resolved, only the connection checked.
  return ctx_ ? S_FALSE : CO_E_OBJNOTCONNECTED;
}

HRESULT msaa_object::get_accHelpTopic(BSTR* file, VARIANT, long* topic) {
  // Both out pointers may be null; each is cleared only when given.
  if (file) *file = nullptr;
  if (topic) *topic = 0;
  return ctx_ ? S_FALSE : CO_E_OBJNOTCONNECTED;
}

HRESULT msaa_object::get_accKeyboardShortcut(VARIANT, BSTR* shortcut) {
  if (!shortcut) return E_POINTER;
  *shortcut = nullptr;
  return ctx_ ? S_FALSE : CO_E_OBJNOTCONNECTED;
}

HRESULT msaa_object::get_accFocus(VARIANT* focus) {
  if (!focus) return E_POINTER;
  set_empty(focus);
  if (!ctx_) return CO_E_OBJNOTCONNECTED;
  // focused_within counts this node too, so a focused node answers CHILDID_SELF.
  const a11y::node_id id = ctx_->focused_within(id_);
  if (id == a11y::no_node) {
    // A window that has the keyboard focus with no control focused has it
    // itself.
    a11y::node n;
    // Only a node directly below the root, a form, whose states include active answers as itself;
    // anything else leaves focus empty and gives S_FALSE.
    if (ctx_->describe(id_, n) && n.parent == a11y::root_node && (n.states & a11y::active)) answer(id_, focus);
    return focus->vt == VT_EMPTY ? S_FALSE : S_OK;
  }
  answer(id, focus);
  return S_OK;
}

HRESULT msaa_object::get_accSelection(VARIANT* selection) {
  if (!selection) return E_POINTER;
  set_empty(selection);
  // Nothing is ever selected, so a connected object always answers S_FALSE.
  return ctx_ ? S_FALSE : CO_E_OBJNOTCONNECTED;
}

HRESULT msaa_object::get_accDefaultAction(VARIANT child, BSTR* action) {
  if (!action) return E_POINTER;
  *action = nullptr;
  a11y::node_id id = a11y::no_node;
  a11y::node n;
  if (const HRESULT hr = resolve(child, id, n); FAILED(hr)) return hr;
  // The default action is the node's first action, the same one accDoDefaultAction carries out.
  if (n.actions.empty()) return S_FALSE;
  *action = ctx_->text(n.actions.front());
  return *action ? S_OK : E_OUTOFMEMORY;
}

HRESULT msaa_object::accSelect(long flags, VARIANT child) {
  a11y::node_id id = a11y::no_node;
  a11y::node n;
  // The child is resolved before the flags are checked, so connection and id errors win; only
  // SELFLAG_TAKEFOCUS alone is accepted, and TAKEFOCUS combined with TAKESELECTION gives
  // E_INVALIDARG.
  if (const HRESULT hr = resolve(child, id, n); FAILED(hr)) return hr;
  if (flags != SELFLAG_TAKEFOCUS) return E_INVALIDARG;
  // A refused focus request gives S_FALSE and wakes nothing.
  if (!ctx_->tree().request_focus(id)) return S_FALSE;
  ctx_->wake(id);
  return S_OK;
}

HRESULT msaa_object::accLocation(long* left, long* top, long* width, long* height, VARIANT child) {
  if (!left || !top || !width || !height) return E_POINTER;
  *left = *top = *width = *height = 0;
  a11y::node_id id = a11y::no_node;
  a11y::node n;
  if (const HRESULT hr = resolve(child, id, n); FAILED(hr)) return hr;
  *left = n.on_screen.x;
  *top = n.on_screen.y;
  *width = n.on_screen.width;
  *height = n.on_screen.height;
  return S_OK;
}

HRESULT msaa_object::accNavigate(long direction, VARIANT start, VARIANT* end) {
  if (!end) return E_POINTER;
  set_empty(end);
  a11y::node_id id = a11y::no_node;
  a11y::node n;
  if (const HRESULT hr = resolve(start, id, n); FAILED(hr)) return hr;
  a11y::node_id to = a11y::no_node;
  switch (direction) {
    case NAVDIR_FIRSTCHILD:
    case NAVDIR_LASTCHILD:
      // First and last child come from the node's own ordered child list; a node without children
      // gives S_FALSE.
      if (!n.children.empty()) to = direction == NAVDIR_FIRSTCHILD ? n.children.front() : n.children.back();
      break;
    case NAVDIR_NEXT:
    case NAVDIR_PREVIOUS: {
      a11y::node parent;
      // A node directly below the root has no siblings here, so next and previous give S_FALSE for
      // forms.
      if (n.parent == a11y::root_node || !ctx_->describe(n.parent, parent)) break;
      const auto& siblings = parent.children;
      // With siblings 4, 7, 9 and id 7, NEXT gives 9 and PREVIOUS gives 4; from 9, NEXT finds
      // nothing and gives S_FALSE.
      for (std::size_t i = 0; i < siblings.size(); ++i) {
        if (siblings[i] != id) continue;
        if (direction == NAVDIR_NEXT && i + 1 < siblings.size()) to = siblings[i + 1];
        if (direction == NAVDIR_PREVIOUS && i > 0) to = siblings[i - 1];
      }
      break;
    }
    default:
      // Spatial moves (up, down, left, right) are not offered.
      return E_NOTIMPL;
  }
  if (to == a11y::no_node) return S_FALSE;
  if (msaa_object* object = ctx_->msaa(to)) {
    end->vt = VT_DISPATCH;
    end->pdispVal = object;
    return S_OK;
  }
  return S_FALSE;
}

HRESULT msaa_object::accHitTest(long x, long y, VARIANT* child) {
  if (!child) return E_POINTER;
  set_empty(child);
  if (!ctx_) return CO_E_OBJNOTCONNECTED;
  // The hit test is limited to this node's subtree; a point on this node itself answers
  // CHILDID_SELF.
  const a11y::node_id id = ctx_->hit(id_, static_cast<int>(x), static_cast<int>(y));
  if (id == a11y::no_node) return S_FALSE;
  answer(id, child);
  return S_OK;
}

HRESULT msaa_object::accDoDefaultAction(VARIANT child) {
  a11y::node_id id = a11y::no_node;
  a11y::node n;
  if (const HRESULT hr = resolve(child, id, n); FAILED(hr)) return hr;
  // A node without actions has no default action to do.
  if (n.actions.empty()) return DISP_E_MEMBERNOTFOUND;
  // The press is carried out once the reader's call has returned: the
  // handler may open a modal box, which must not run inside the call.
  if (!ctx_->tree().request_action(id, 0)) return E_FAIL;
  ctx_->wake(id);
  return S_OK;
}

}  // namespace platform::win32::access
