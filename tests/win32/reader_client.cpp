// A screen reader's side, as a program of its own run beside Nubrel under
// Wine: it reads Nubrel's window only through the documented calls screen
// readers make, and prints what it finds, one fact a line, for the
// end-to-end tests to check.
//   reader_client walk      MSAA: AccessibleObjectFromWindow, then
//                           AccessibleChildren down the whole tree; the
//                           focus and what stands under the button's middle
//   reader_client watch S   WinEvents of Nubrel's window for S seconds, each
//                           read through AccessibleObjectFromEvent
//   reader_client press N   presses the button N times (accDoDefaultAction
//                           on the child the walk finds), with the events
//   reader_client uia       UI Automation: the tree walkers from the root
//                           element (the desktop) down to Nubrel's window
//                           and through it, first child then next sibling;
//                           where the system has no IUIAutomation, the flat
//                           functions' walk from the window
#include <windows.h>
#include <oleacc.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/win32/wide_text.h"

namespace {

using platform::win32::utf8_from_utf16;

// What the compiler's headers lack (their UI Automation client header has
// none of the client's interfaces), as the system defines it.
const IID iid_accessible = {0x618736e0, 0x3c3d, 0x11cf, {0x81, 0x0c, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};
const CLSID clsid_ui_automation = {0xff48dba4, 0x60ef, 0x4201, {0xaa, 0x87, 0x54, 0x10, 0x3e, 0xef, 0x59, 0x4e}};
const IID iid_ui_automation = {0x30cbe57d, 0xd9d0, 0x452a, {0xab, 0x13, 0x7a, 0xc5, 0xac, 0x48, 0x25, 0xee}};
constexpr int uia_bounding_rectangle = 30001, uia_process_id = 30002, uia_control_type = 30003, uia_name = 30005,
              uia_has_keyboard_focus = 30008, uia_is_keyboard_focusable = 30009, uia_automation_id = 30011,
              uia_native_window_handle = 30020;

// The interfaces' methods in the system's order; those this client never
// calls only hold their places.
struct IUIAutomationElement : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE SetFocus() = 0;
  virtual HRESULT STDMETHODCALLTYPE GetRuntimeId(SAFEARRAY**) = 0;
  virtual HRESULT STDMETHODCALLTYPE FindFirst(int, IUnknown*, IUIAutomationElement**) = 0;
  virtual HRESULT STDMETHODCALLTYPE FindAll(int, IUnknown*, IUnknown**) = 0;
  virtual HRESULT STDMETHODCALLTYPE FindFirstBuildCache(int, IUnknown*, IUnknown*, IUIAutomationElement**) = 0;
  virtual HRESULT STDMETHODCALLTYPE FindAllBuildCache(int, IUnknown*, IUnknown*, IUnknown**) = 0;
  virtual HRESULT STDMETHODCALLTYPE BuildUpdatedCache(IUnknown*, IUIAutomationElement**) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetCurrentPropertyValue(int property, VARIANT* value) = 0;
};

struct IUIAutomationTreeWalker : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetParentElement(IUIAutomationElement*, IUIAutomationElement**) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetFirstChildElement(IUIAutomationElement*, IUIAutomationElement**) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetLastChildElement(IUIAutomationElement*, IUIAutomationElement**) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetNextSiblingElement(IUIAutomationElement*, IUIAutomationElement**) = 0;
};

struct IUIAutomation : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE CompareElements(IUIAutomationElement*, IUIAutomationElement*, BOOL*) = 0;
  virtual HRESULT STDMETHODCALLTYPE CompareRuntimeIds(SAFEARRAY*, SAFEARRAY*, BOOL*) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetRootElement(IUIAutomationElement** root) = 0;
  virtual HRESULT STDMETHODCALLTYPE ElementFromHandle(HWND, IUIAutomationElement**) = 0;
  virtual HRESULT STDMETHODCALLTYPE ElementFromPoint(POINT, IUIAutomationElement**) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetFocusedElement(IUIAutomationElement**) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetRootElementBuildCache(IUnknown*, IUIAutomationElement**) = 0;
  virtual HRESULT STDMETHODCALLTYPE ElementFromHandleBuildCache(HWND, IUnknown*, IUIAutomationElement**) = 0;
  virtual HRESULT STDMETHODCALLTYPE ElementFromPointBuildCache(POINT, IUnknown*, IUIAutomationElement**) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetFocusedElementBuildCache(IUnknown*, IUIAutomationElement**) = 0;
  virtual HRESULT STDMETHODCALLTYPE CreateTreeWalker(IUnknown*, IUIAutomationTreeWalker**) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ControlViewWalker(IUIAutomationTreeWalker** walker) = 0;
};

std::string take(BSTR b) {
  std::string out = b ? utf8_from_utf16({b, SysStringLen(b)}) : std::string();
  SysFreeString(b);
  return out;
}

[[noreturn]] void fail(const char* what, HRESULT hr = S_OK) {
  std::printf("error: %s (0x%08lx)\n", what, static_cast<unsigned long>(hr));
  std::fflush(stdout);
  std::exit(1);
}

void say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

std::string hex(HRESULT hr) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08lx", static_cast<unsigned long>(hr));
  return text;
}

HWND find_window() {
  for (int i = 0; i < 100; ++i) {
    if (HWND w = FindWindowW(nullptr, L"Nubrel")) return w;
    Sleep(100);
  }
  fail("no window titled Nubrel");
}

IAccessible* client_of(HWND w) {
  IAccessible* acc = nullptr;
  const HRESULT hr = AccessibleObjectFromWindow(w, static_cast<DWORD>(OBJID_CLIENT), iid_accessible,
                                                reinterpret_cast<void**>(&acc));
  if (FAILED(hr) || !acc) fail("AccessibleObjectFromWindow(OBJID_CLIENT)", hr);
  return acc;
}

VARIANT child_id(LONG id) {
  VARIANT v;
  v.vt = VT_I4;
  v.lVal = id;
  return v;
}

// An object or one of its simple elements, as MSAA names either: the
// object and CHILDID_SELF, or its parent and the element's child id.
struct item {
  IAccessible* acc = nullptr;  // owned
  VARIANT child = child_id(CHILDID_SELF);
};

void release(item& i) {
  if (i.acc) i.acc->Release();
  i.acc = nullptr;
}

std::string name_of(const item& i) {
  BSTR b = nullptr;
  return SUCCEEDED(i.acc->get_accName(i.child, &b)) ? take(b) : std::string();
}

long role_of(const item& i) {
  VARIANT role;
  VariantInit(&role);
  i.acc->get_accRole(i.child, &role);
  return role.vt == VT_I4 ? role.lVal : -1L;
}

std::string default_action_of(const item& i) {
  BSTR action = nullptr;
  return i.acc->get_accDefaultAction(i.child, &action) == S_OK ? take(action) : std::string();
}

// The children of `parent` as AccessibleChildren gives them: objects, and
// simple elements by their child ids.
std::vector<item> children_of(IAccessible* parent) {
  long count = 0;
  if (FAILED(parent->get_accChildCount(&count)) || count <= 0) return {};
  std::vector<VARIANT> found(static_cast<std::size_t>(count));
  LONG obtained = 0;
  const HRESULT hr = AccessibleChildren(parent, 0, count, found.data(), &obtained);
  if (FAILED(hr)) fail("AccessibleChildren", hr);
  std::vector<item> out;
  for (LONG i = 0; i < obtained; ++i) {
    VARIANT& v = found[static_cast<std::size_t>(i)];
    item it;
    if (v.vt == VT_DISPATCH && v.pdispVal) {
      v.pdispVal->QueryInterface(iid_accessible, reinterpret_cast<void**>(&it.acc));
      v.pdispVal->Release();
      if (!it.acc) continue;
    } else if (v.vt == VT_I4) {
      it.acc = parent;
      parent->AddRef();
      it.child = v;
    } else {
      VariantClear(&v);
      continue;
    }
    out.push_back(it);
  }
  return out;
}

void release(std::vector<item>& items) {
  for (item& i : items) release(i);
  items.clear();
}

// One line an item: depth, whether it is an object or an element of its
// parent, role, state, place on the screen, child count, default action,
// name; then its children.
void print_tree(const item& it, int depth) {
  VARIANT state;
  VariantInit(&state);
  it.acc->get_accState(it.child, &state);
  long x = 0, y = 0, w = 0, h = 0;
  it.acc->accLocation(&x, &y, &w, &h, it.child);
  long count = 0;
  const bool object = it.child.lVal == CHILDID_SELF;
  if (object) it.acc->get_accChildCount(&count);
  char line[256];
  std::snprintf(line, sizeof line,
                "node %d %s role=%ld state=0x%lx at=%ld,%ld,%ld,%ld children=%ld action=", depth,
                object ? "object" : ("element " + std::to_string(it.child.lVal)).c_str(), role_of(it),
                state.vt == VT_I4 ? state.lVal : -1L, x, y, w, h, count);
  say(line + default_action_of(it) + " name=" + name_of(it));
  if (!object) return;
  std::vector<item> children = children_of(it.acc);
  for (const item& child : children) print_tree(child, depth + 1);
  release(children);
}

// The object a VARIANT answer names from `from`: its object, or `from`
// with the child id.
item item_of(IAccessible* from, VARIANT& v) {
  item it;
  if (v.vt == VT_DISPATCH && v.pdispVal) {
    v.pdispVal->QueryInterface(iid_accessible, reinterpret_cast<void**>(&it.acc));
    v.pdispVal->Release();
  } else if (v.vt == VT_I4) {
    it.acc = from;
    from->AddRef();
    it.child = v;
  }
  return it;
}

std::string described(IAccessible* from, VARIANT& v) {
  item it = item_of(from, v);
  if (!it.acc) return "(none)";
  std::string name = name_of(it);
  if (it.child.lVal != CHILDID_SELF) name += " (as child " + std::to_string(it.child.lVal) + ")";
  release(it);
  return name;
}

int walk() {
  HWND w = find_window();
  IAccessible* client = client_of(w);
  RECT r{};
  GetClientRect(w, &r);
  POINT origin{0, 0};
  ClientToScreen(w, &origin);
  char line[128];
  std::snprintf(line, sizeof line, "client %ld,%ld,%ld,%ld", origin.x, origin.y, r.right, r.bottom);
  say(line);
  item root;
  root.acc = client;
  print_tree(root, 0);
  VARIANT v;
  VariantInit(&v);
  say("focus " + (client->get_accFocus(&v) == S_OK ? described(client, v) : std::string("(none)")));
  // What stands under the button's middle, as a pointer reader asks.
  VariantInit(&v);
  say("hit " + (client->accHitTest(origin.x + 8 + 48, origin.y + 120 + 12, &v) == S_OK ? described(client, v)
                                                                                       : std::string("(none)")));
  client->Release();
  return 0;
}

// Events of Nubrel's window, told out of context: each printed as it comes,
// read through AccessibleObjectFromEvent with what the event carried.
HWND watched = nullptr;
int rolls_told = 0;

void CALLBACK on_event(HWINEVENTHOOK, DWORD event, HWND hwnd, LONG object, LONG child, DWORD, DWORD) {
  if (hwnd != watched || object != OBJID_CLIENT) return;
  const char* kind = event == EVENT_OBJECT_FOCUS               ? "focus"
                     : event == EVENT_OBJECT_NAMECHANGE        ? "name"
                     : event == EVENT_OBJECT_DESCRIPTIONCHANGE ? "description"
                     : event == EVENT_OBJECT_STATECHANGE       ? "state"
                     : event == EVENT_OBJECT_SHOW              ? "show"
                     : event == EVENT_OBJECT_HIDE              ? "hide"
                                                               : nullptr;
  if (!kind) return;
  item it;
  VariantInit(&it.child);
  const HRESULT hr =
      AccessibleObjectFromEvent(hwnd, static_cast<DWORD>(object), static_cast<DWORD>(child), &it.acc, &it.child);
  if (FAILED(hr) || !it.acc) {
    say(std::string("event ") + kind + " (unreadable: " + hex(hr) + ")");
    return;
  }
  std::string line = std::string("event ") + kind + " " + name_of(it);
  // A reader expects the object that changed, not its parent with an id.
  if (it.child.vt != VT_I4 || it.child.lVal != CHILDID_SELF) line += " (as a child of another object)";
  if (event == EVENT_OBJECT_DESCRIPTIONCHANGE) {
    BSTR d = nullptr;
    it.acc->get_accDescription(it.child, &d);
    line += ": " + take(d);
    ++rolls_told;
  }
  release(it);
  say(line);
}

HWINEVENTHOOK hook(HWND w) {
  watched = w;
  DWORD process = 0;
  GetWindowThreadProcessId(w, &process);
  // Out of context, filtered to Nubrel's process (not with
  // WINEVENT_SKIPOWNPROCESS, which Wine then lets nothing through).
  HWINEVENTHOOK h = SetWinEventHook(EVENT_OBJECT_SHOW, EVENT_OBJECT_DESCRIPTIONCHANGE, nullptr, on_event, process,
                                    0, WINEVENT_OUTOFCONTEXT);
  if (!h) fail("SetWinEventHook");
  return h;
}

// Handles what arrives for `ms` milliseconds, or until `done`.
template <class Done>
void pump_for(DWORD ms, Done done) {
  const ULONGLONG end = GetTickCount64() + ms;
  while (!done() && GetTickCount64() < end) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
  }
}

int watch(int seconds) {
  HWND w = find_window();
  HWINEVENTHOOK h = hook(w);
  IAccessible* client = client_of(w);  // a reader has asked: events flow
  say("watching");
  pump_for(static_cast<DWORD>(seconds) * 1000, [] { return false; });
  VARIANT v;
  VariantInit(&v);
  say("focus " + (client->get_accFocus(&v) == S_OK ? described(client, v) : std::string("(none)")));
  client->Release();
  UnhookWinEvent(h);
  return 0;
}

// The client's child the walk finds with `wanted`; an empty item when none.
template <class Wanted>
item find_child(IAccessible* client, Wanted wanted) {
  std::vector<item> children = children_of(client);
  item found;
  for (item& child : children) {
    if (!found.acc && wanted(child)) std::swap(found, child);
  }
  release(children);
  return found;
}

int press(int times) {
  HWND w = find_window();
  IAccessible* client = client_of(w);
  HWINEVENTHOOK h = hook(w);
  item button = find_child(client, [](const item& i) { return !default_action_of(i).empty(); });
  if (!button.acc) fail("no child with a default action");
  say("button " + name_of(button) + " (" + default_action_of(button) + ")");
  pump_for(500, [] { return false; });
  for (int i = 0; i < times; ++i) {
    const int before = rolls_told;
    const HRESULT hr = button.acc->accDoDefaultAction(button.child);
    if (FAILED(hr)) fail("accDoDefaultAction", hr);
    say("pressed");
    pump_for(3000, [&] { return rolls_told > before; });
  }
  pump_for(500, [] { return false; });
  // The panel after the last roll.
  item panel = find_child(client, [](const item& i) { return role_of(i) == ROLE_SYSTEM_PANE; });
  if (panel.acc) say("panel " + name_of(panel));
  release(panel);
  char line[64];
  std::snprintf(line, sizeof line, "rolls told %d", rolls_told);
  say(line);
  release(button);
  client->Release();
  UnhookWinEvent(h);
  return 0;
}

// UI Automation, as a reader reads it: the tree walkers from the root
// element (the desktop) to Nubrel's window among its children, then through
// the window, first child then each next sibling.

// A property's value as a line shows it; clears `v`.
std::string shown(VARIANT& v) {
  std::string out;
  if (v.vt == VT_BSTR) {
    out = utf8_from_utf16({v.bstrVal, SysStringLen(v.bstrVal)});
  } else if (v.vt == VT_I4) {
    out = std::to_string(v.lVal);
  } else if (v.vt == VT_BOOL) {
    out = v.boolVal ? "true" : "false";
  } else if (v.vt == (VT_ARRAY | VT_R8) && v.parray) {
    // left, top, width, height
    for (LONG i = 0; i < 4; ++i) {
      double d = 0;
      SafeArrayGetElement(v.parray, &i, &d);
      out += (i ? "," : "") + std::to_string(static_cast<long>(d));
    }
  } else if (v.vt == VT_EMPTY) {
    out = "(empty)";
  } else {
    out = "(vt " + std::to_string(v.vt) + ")";
  }
  VariantClear(&v);
  return out;
}

// One way of walking the tree; an element is the way's own handle.
class uia_tree {
 public:
  virtual ~uia_tree() = default;
  virtual void* root() = 0;
  // Null when there is none.
  virtual void* first_child(void* element) = 0;
  virtual void* next_sibling(void* element) = 0;
  virtual std::string value(void* element, int property) = 0;
  virtual void release(void* element) = 0;
};

// IUIAutomation's control-view walker.
class com_tree final : public uia_tree {
 public:
  // Null `automation` when the system has none.
  static std::unique_ptr<com_tree> open(HRESULT& hr) {
    IUIAutomation* automation = nullptr;
    hr = CoCreateInstance(clsid_ui_automation, nullptr, CLSCTX_INPROC_SERVER, iid_ui_automation,
                          reinterpret_cast<void**>(&automation));
    if (FAILED(hr) || !automation) return nullptr;
    IUIAutomationTreeWalker* walker = nullptr;
    hr = automation->get_ControlViewWalker(&walker);
    if (FAILED(hr) || !walker) fail("IUIAutomation::get_ControlViewWalker", hr);
    return std::unique_ptr<com_tree>(new com_tree(automation, walker));
  }
  ~com_tree() override {
    walker_->Release();
    automation_->Release();
  }
  void* root() override {
    IUIAutomationElement* e = nullptr;
    const HRESULT hr = automation_->GetRootElement(&e);
    if (FAILED(hr) || !e) fail("IUIAutomation::GetRootElement", hr);
    return e;
  }
  void* first_child(void* element) override {
    IUIAutomationElement* e = nullptr;
    const HRESULT hr = walker_->GetFirstChildElement(static_cast<IUIAutomationElement*>(element), &e);
    if (FAILED(hr)) say("uia error: GetFirstChildElement (" + hex(hr) + ")");
    return e;
  }
  void* next_sibling(void* element) override {
    IUIAutomationElement* e = nullptr;
    const HRESULT hr = walker_->GetNextSiblingElement(static_cast<IUIAutomationElement*>(element), &e);
    if (FAILED(hr)) say("uia error: GetNextSiblingElement (" + hex(hr) + ")");
    return e;
  }
  std::string value(void* element, int property) override {
    VARIANT v;
    VariantInit(&v);
    const HRESULT hr = static_cast<IUIAutomationElement*>(element)->GetCurrentPropertyValue(property, &v);
    return FAILED(hr) ? "(failed " + hex(hr) + ")" : shown(v);
  }
  void release(void* element) override { static_cast<IUIAutomationElement*>(element)->Release(); }

 private:
  com_tree(IUIAutomation* automation, IUIAutomationTreeWalker* walker) : automation_(automation), walker_(walker) {}
  IUIAutomation* automation_;
  IUIAutomationTreeWalker* walker_;
};

// The flat client functions' walk in the raw view: UiaNavigate from the
// window's node (UiaNodeFromHandle). Where the system has no IUIAutomation
// (Wine 8) it has no root node either: its UiaGetRootNode is a stub that
// ends the process.
class flat_tree final : public uia_tree {
 public:
  explicit flat_tree(HWND window) : window_(window) {
    HMODULE library = LoadLibraryW(L"uiautomationcore.dll");
    look_up(library, node_from_handle_, "UiaNodeFromHandle");
    look_up(library, navigate_, "UiaNavigate");
    look_up(library, get_property_, "UiaGetPropertyValue");
    look_up(library, node_release_, "UiaNodeRelease");
  }
  // The window's node, for want of the root's.
  void* root() override {
    HUIANODE node = nullptr;
    const HRESULT hr = node_from_handle_(window_, &node);
    if (FAILED(hr) || !node) fail("UiaNodeFromHandle", hr);
    return node;
  }
  void* first_child(void* element) override { return go(element, navigate_first_child); }
  void* next_sibling(void* element) override { return go(element, navigate_next_sibling); }
  std::string value(void* element, int property) override {
    VARIANT v;
    VariantInit(&v);
    const HRESULT hr = get_property_(element, property, &v);
    return FAILED(hr) ? "(failed " + hex(hr) + ")" : shown(v);
  }
  void release(void* element) override { node_release_(element); }

 private:
  using HUIANODE = void*;
  struct UiaCondition {
    int type;  // 0: true
  };
  struct UiaCacheRequest {
    UiaCondition* view;
    int scope;  // 1: the element itself
    int* properties;
    int property_count;
    int* patterns;
    int pattern_count;
    int mode;  // 1: full
  };
  static constexpr int navigate_next_sibling = 1, navigate_first_child = 3;  // NavigateDirection

  template <class Function>
  static void look_up(HMODULE library, Function& f, const char* name) {
    f = library ? reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(library, name))) : nullptr;
    if (!f) fail(("the system's UI Automation has no " + std::string(name)).c_str());
  }

  // The node UiaNavigate finds from `from` in `direction`; null when none.
  HUIANODE go(HUIANODE from, int direction) {
    UiaCondition all{0};
    UiaCacheRequest request{&all, 1, nullptr, 0, nullptr, 0, 1};
    SAFEARRAY* data = nullptr;
    BSTR structure = nullptr;
    const HRESULT hr = navigate_(from, direction, &all, &request, &data, &structure);
    SysFreeString(structure);
    if (FAILED(hr)) say("uia error: UiaNavigate (" + hex(hr) + ")");
    if (FAILED(hr) || !data) return nullptr;
    LONG index[2] = {0, 0};
    VARIANT v;
    VariantInit(&v);
    HUIANODE node = nullptr;
    if (SUCCEEDED(SafeArrayGetElement(data, index, &v))) {
      // A node comes as an IUnknown, or (Wine) as the handle in an integer.
      if (v.vt == VT_UNKNOWN && v.punkVal) {
        node = v.punkVal;
        v.punkVal->AddRef();
      } else if (v.vt == VT_I8 || v.vt == VT_I4) {
        node = reinterpret_cast<HUIANODE>(static_cast<INT_PTR>(v.vt == VT_I8 ? v.llVal : v.lVal));
        v.vt = VT_EMPTY;
      }
      VariantClear(&v);
    }
    SafeArrayDestroy(data);
    return node;
  }

  HWND window_;
  HRESULT(WINAPI* node_from_handle_)(HWND, HUIANODE*) = nullptr;
  HRESULT(WINAPI* navigate_)(HUIANODE, int, UiaCondition*, UiaCacheRequest*, SAFEARRAY**, BSTR*) = nullptr;
  HRESULT(WINAPI* get_property_)(HUIANODE, int, VARIANT*) = nullptr;
  BOOL(WINAPI* node_release_)(HUIANODE) = nullptr;
};

void uia_walk(uia_tree& tree, void* e, int depth) {
  say("uia " + std::to_string(depth) + " type=" + tree.value(e, uia_control_type) +
      " id=" + tree.value(e, uia_automation_id) + " focus=" + tree.value(e, uia_has_keyboard_focus) +
      " focusable=" + tree.value(e, uia_is_keyboard_focusable) + " at=" + tree.value(e, uia_bounding_rectangle) +
      " name=" + tree.value(e, uia_name));
  for (void* child = tree.first_child(e); child;) {
    uia_walk(tree, child, depth + 1);
    void* next = tree.next_sibling(child);
    tree.release(child);
    child = next;
  }
}

int uia() {
  HWND w = find_window();
  DWORD process = 0;
  GetWindowThreadProcessId(w, &process);
  HRESULT hr = S_OK;
  std::unique_ptr<uia_tree> tree = com_tree::open(hr);
  void* top = nullptr;
  if (tree) {
    say("uia walker IUIAutomation's control view from the root");
    void* root = tree->root();
    say("uia root name=" + tree->value(root, uia_name));
    // Nubrel's window among the desktop's children, as a reader finds it.
    const std::string pid = std::to_string(process);
    const std::string handle = std::to_string(static_cast<LONG>(reinterpret_cast<INT_PTR>(w)));
    top = tree->first_child(root);
    while (top &&
           !(tree->value(top, uia_process_id) == pid && tree->value(top, uia_native_window_handle) == handle)) {
      void* next = tree->next_sibling(top);
      tree->release(top);
      top = next;
    }
    tree->release(root);
    if (!top) fail("Nubrel's window is not among the root's children");
  } else {
    say("uia walker the flat functions' raw view from the window (no IUIAutomation: CoCreateInstance(CUIAutomation) "
        "gives " + hex(hr) + ")");
    tree = std::make_unique<flat_tree>(w);
    top = tree->root();
  }
  uia_walk(*tree, top, 0);
  tree->release(top);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) fail("CoInitializeEx");
  const std::string command = argc > 1 ? argv[1] : "";
  const int count = argc > 2 ? std::atoi(argv[2]) : 0;
  int result = 2;
  if (command == "walk") result = walk();
  else if (command == "watch") result = watch(count);
  else if (command == "press") result = press(count);
  else if (command == "uia") result = uia();
  else std::printf("usage: reader_client walk | watch SECONDS | press TIMES | uia\n");
  std::fflush(stdout);
  // Wine's UI Automation client sometimes waits for ever while it takes
  // itself down; what the client had to say is said, so it leaves at once.
  if (command == "uia") ExitProcess(static_cast<UINT>(result));
  CoUninitialize();
  return result;
}
