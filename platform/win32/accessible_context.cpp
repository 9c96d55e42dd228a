// The context the screen-reader objects answer from, and the system's
// functions they use, found at run time: the program imports none of them,
// so that it starts and runs as before until a reader asks, and starts where
// a library or a function (UiaRaiseNotificationEvent) is missing.
#include <cstdint>
#include <limits>
#include <string>
#include <utility>

#include "platform/win32/accessible_objects.h"
#include "platform/win32/object_requests.h"
#include "platform/win32/wide_text.h"

namespace platform::win32::access {

const IID iid_unknown = {0x00000000, 0x0000, 0x0000, {0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID iid_dispatch = {0x00020400, 0x0000, 0x0000, {0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID iid_accessible = {0x618736e0, 0x3c3d, 0x11cf, {0x81, 0x0c, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};
const IID iid_provider_simple = {0xd6dd68d1, 0x86fd, 0x4332, {0x86, 0x66, 0x9a, 0xbe, 0xde, 0xa2, 0xd2, 0x4c}};
const IID iid_provider_fragment = {0xf7063da8, 0x8359, 0x439c, {0x92, 0x97, 0xbb, 0xc5, 0x29, 0x9a, 0x7d, 0x87}};
const IID iid_provider_fragment_root = {0x620ce2a5, 0xab8f, 0x40a9, {0x86, 0xcb, 0xde, 0x3c, 0x75, 0x59, 0x9b, 0x58}};
const IID iid_invoke_provider = {0x54fcb24b, 0xe18e, 0x47a2, {0xb4, 0xd3, 0xec, 0xcb, 0xe7, 0x75, 0x99, 0xa2}};

namespace {

template <class Function>
bool find(HMODULE library, const char* name, Function& out) {
  // A library that failed to load yields a null function, so a missing DLL counts as missing
  // functions.
  out = library ? reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(library, name))) : nullptr;
  return out != nullptr;
}

struct window_search {
  window_id wanted;
  HWND found;
};

// Returning FALSE stops the enumeration at the first window whose window_of is the one wanted.
BOOL CALLBACK find_window(HWND hwnd, LPARAM data) {
  auto* s = reinterpret_cast<window_search*>(data);
  if (window_of(hwnd) != s->wanted) return TRUE;
  s->found = hwnd;
  return FALSE;
}

bool contains(const rect& r, int x, int y) {
  return x >= r.x && y >= r.y && x < r.x + r.width && y < r.y + r.height;
}

}  // namespace

bool system_functions::load_com() {
  // The libraries are not freed here, so the functions found in them stay valid for the life of
  // the process.
  const HMODULE ole32 = LoadLibraryW(L"ole32.dll");
  const HMODULE oleaut32 = LoadLibraryW(L"oleaut32.dll");
  const HMODULE oleacc = LoadLibraryW(L"oleacc.dll");
  bool all = find(ole32, "CoInitializeEx", CoInitializeEx);
  // `&& all` is on the right so every lookup runs even after a failure, leaving each pointer
  // either found or null.
  all = find(ole32, "CoUninitialize", CoUninitialize) && all;
  all = find(ole32, "CoDisconnectObject", CoDisconnectObject) && all;
  all = find(oleaut32, "SysAllocStringLen", SysAllocStringLen) && all;
  all = find(oleaut32, "SysFreeString", SysFreeString) && all;
  all = find(oleaut32, "VariantClear", VariantClear) && all;
  all = find(oleaut32, "SafeArrayCreateVector", SafeArrayCreateVector) && all;
  all = find(oleaut32, "SafeArrayPutElement", SafeArrayPutElement) && all;
  all = find(oleacc, "LresultFromObject", LresultFromObject) && all;
  all = find(oleacc, "CreateStdAccessibleObject", CreateStdAccessibleObject) && all;
  return all;
}

bool system_functions::load_uia() {
  const HMODULE uia = LoadLibraryW(L"uiautomationcore.dll");
  bool all = find(uia, "UiaReturnRawElementProvider", UiaReturnRawElementProvider);
  all = find(uia, "UiaHostProviderFromHwnd", UiaHostProviderFromHwnd) && all;
  all = find(uia, "UiaRaiseAutomationEvent", UiaRaiseAutomationEvent) && all;
  all = find(uia, "UiaRaiseAutomationPropertyChangedEvent", UiaRaiseAutomationPropertyChangedEvent) && all;
  all = find(uia, "UiaRaiseStructureChangedEvent", UiaRaiseStructureChangedEvent) && all;
  all = find(uia, "UiaClientsAreListening", UiaClientsAreListening) && all;
  all = find(uia, "UiaDisconnectProvider", UiaDisconnectProvider) && all;
  // Optional: it is not counted in `all`, and is simply null where the system lacks it.
  find(uia, "UiaRaiseNotificationEvent", UiaRaiseNotificationEvent);
  // This one pointer is non-null only when the whole required set was found.
  if (!all) UiaReturnRawElementProvider = nullptr;
  return all;
}

namespace {
constexpr const wchar_t* call_class_name = L"Nubrel.AccessibilityCalls";
constexpr UINT call_message = WM_APP;
}  // namespace

// The constructing thread is taken as the GUI thread.
context::context(a11y::tree& tree, const system_functions& api)
    : tree_(tree), api_(api), calls_(std::make_shared<gui_calls>(GetCurrentThreadId())) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = call_procedure;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = call_class_name;
  call_class_ = RegisterClassExW(&wc);
  // A message-only window: never shown, never enumerated as a top-level one.
  if (call_class_) {
    call_window_ = CreateWindowExW(0, call_class_name, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                   wc.hInstance, nullptr);
    // The procedure reaches the shared gui_calls through the user data; a failed creation hands
    // set_window a null window, and calls from other threads then fail at once.
    if (call_window_) SetWindowLongPtrW(call_window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(calls_.get()));
    calls_->set_window(call_window_);
  }
}

LRESULT CALLBACK context::call_procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* calls = reinterpret_cast<gui_calls*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  // Messages that arrive before the user data is set, or after the destructor clears it, go to the
  // default procedure.
  if (message != call_message || !calls) return DefWindowProcW(hwnd, message, wparam, lparam);
  return calls->deliver(lparam);
}

HRESULT gui_calls::run(const std::function<HRESULT()>& work) {
  // On the GUI thread the work runs inline, with no message and no wait.
  if (GetCurrentThreadId() == gui_thread_) return work();
  const HWND window = window_.load();
  if (!window) return uia_element_not_available;
  // `c` lives on this stack: it is listed in waiting_ before the send and erased before return,
  // and deliver runs only listed calls.
  call c{&work};
  std::unique_lock<std::mutex> lock(mutex_);
  waiting_.insert(&c);
  lock.unlock();
  // The GUI thread handles sent messages even while it waits in a call of
  // its own into the system. A send that fails (the window is gone) or
  // times out may still be delivered later: the call is then no longer
  // waiting and is not run.
  constexpr UINT give_up_after_ms = 5000;
  DWORD_PTR answer = 0;
  SendMessageTimeoutW(window, call_message, 0, reinterpret_cast<LPARAM>(&c), SMTO_BLOCK | SMTO_ABORTIFHUNG,
                      give_up_after_ms, &answer);
  lock.lock();
  // Once the GUI thread has started the work, this waits for it to end even after a timeout, so
  // `c` never leaves scope under it; a call never started gives uia_element_not_available.
  finished_.wait(lock, [&] { return c.state != call::running; });
  waiting_.erase(&c);
  return c.state == call::done ? c.result : uia_element_not_available;
}

LRESULT gui_calls::deliver(LPARAM lparam) {
  auto* c = reinterpret_cast<call*>(lparam);
  std::unique_lock<std::mutex> lock(mutex_);
  // Membership is checked before the pointer is followed, since its thread may already have given
  // up and returned.
  if (!waiting_.count(c) || c->state != call::waiting) return static_cast<LRESULT>(uia_element_not_available);
  c->state = call::running;
  lock.unlock();
  HRESULT result = uia_element_not_available;
  // Exceptions become E_FAIL, so none leaves the window procedure.
  try {
    result = (*c->work)();
  } catch (...) {
    result = E_FAIL;
  }
  lock.lock();
  c->result = result;
  c->state = call::done;
  lock.unlock();
  finished_.notify_all();
  return static_cast<LRESULT>(result);
}

context::~context() {
  // A provider let go before UI Automation is told crashes the process at
  // its end: disconnect first, then release. Only once UI Automation was
  // handed a root: before that it holds nothing (and Wine's then crashes).
  for (auto& [id, object] : uia_) {
    if (uia_served_ && api_.UiaDisconnectProvider) api_.UiaDisconnectProvider(object->simple());
    object->disconnect();
    object->Release();
  }
  // Each MSAA object is cut off from its COM clients before the map's reference is dropped.
  for (auto& [id, object] : msaa_) {
    if (api_.CoDisconnectObject) api_.CoDisconnectObject(object, 0);
    object->disconnect();
    object->Release();
  }
  // Calls from other threads now fail at once rather than send to a window being destroyed, and
  // any message still on its way reaches the default procedure.
  calls_->set_window(nullptr);
  if (call_window_) {
    SetWindowLongPtrW(call_window_, GWLP_USERDATA, 0);
    DestroyWindow(call_window_);
  }
  if (call_class_) UnregisterClassW(call_class_name, GetModuleHandleW(nullptr));
}

a11y::node_id context::form_of_window(HWND hwnd) {
  const window_id w = window_of(hwnd);
  a11y::node root;
  if (w == 0 || !describe(a11y::root_node, root)) return a11y::no_node;
  // Forms are the root's children; the one whose node names this window is returned.
  for (const a11y::node_id form : root.children) {
    a11y::node n;
    if (describe(form, n) && n.window == w) return form;
  }
  return a11y::no_node;
}

a11y::node_id context::form_of(a11y::node_id id) {
  a11y::node n;
  // A tree is shallow; the bound only keeps a broken one from looping.
  for (int depth = 0; depth < 64 && id != a11y::no_node && describe(id, n); ++depth) {
    if (n.parent == a11y::root_node) return id;
    id = n.parent;
  }
  return a11y::no_node;
}

HWND context::window_of_form(a11y::node_id form) {
  a11y::node n;
  if (!describe(form, n) || n.window == 0) return nullptr;
  window_search s{n.window, nullptr};
  // Only the GUI thread's top-level windows are searched.
  EnumThreadWindows(calls_->gui_thread(), find_window, reinterpret_cast<LPARAM>(&s));
  return s.found;
}

a11y::node_id context::hit(a11y::node_id top, int x, int y) {
  a11y::node n;
  // Coordinates are on the screen; a node that is not showing keeps its whole subtree out of hits.
  if (!describe(top, n) || !(n.states & a11y::showing) || !contains(n.on_screen, x, y)) return a11y::no_node;
  // Later children are drawn above earlier ones.
  for (auto it = n.children.rbegin(); it != n.children.rend(); ++it) {
    if (const a11y::node_id inner = hit(*it, x, y); inner != a11y::no_node) return inner;
  }
  return top;
}

a11y::node_id context::focused_within(a11y::node_id top) {
  a11y::node n;
  if (!describe(top, n)) return a11y::no_node;
  // Depth first in child order: a focused node wins over anything below it, and earlier children
  // win over later ones.
  if (n.states & a11y::focused) return top;
  for (const a11y::node_id child : n.children) {
    if (const a11y::node_id f = focused_within(child); f != a11y::no_node) return f;
  }
  return a11y::no_node;
}

a11y::node_id context::node_of_child(a11y::node_id from, const a11y::node& from_node, LONG child) {
  // 0 is the object itself, positive ids are 1-based positions among its children, and negative
  // ones are negated node ids. With three children, 2 gives children[1] and 4 gives no_node.
  if (child == CHILDID_SELF) return from;
  if (child > 0) {
    const auto position = static_cast<std::size_t>(child);
    return position <= from_node.children.size() ? from_node.children[position - 1] : a11y::no_node;
  }
  // The smallest LONG has no positive counterpart to negate to.
  if (child == std::numeric_limits<LONG>::min()) return a11y::no_node;
  const auto id = static_cast<a11y::node_id>(-child);
  // Only a node below `from`: a tree is shallow; the bound only keeps a
  // broken one from looping.
  a11y::node n;
  a11y::node_id up = id;
  // The node is accepted only if `from` is among its ancestors, so an id outside this object's
  // subtree is refused.
  for (int depth = 0; depth < 64 && up != a11y::no_node && up != a11y::root_node && describe(up, n); ++depth) {
    if (n.parent == from) return id;
    up = n.parent;
  }
  return a11y::no_node;
}

LONG context::event_child_id(a11y::node_id id) {
  // The reverse of the negative case above: node 37 is reported as -37; no_node and ids past
  // LONG's range fall back to the object itself.
  if (id == a11y::no_node || id > static_cast<a11y::node_id>(std::numeric_limits<LONG>::max())) return CHILDID_SELF;
  return -static_cast<LONG>(id);
}

void context::wake(a11y::node_id id) {
  // The flag is set even when no window is found to post to; take_pending clears it.
  pending_ = true;
  if (HWND hwnd = window_of_form(form_of(id))) PostMessageW(hwnd, bridge_wake_message(), 0, 0);
}

bool context::take_pending() { return std::exchange(pending_, false); }

std::string context::description_of(a11y::node_id id, const std::string& own) const {
  // Only the node last given an announcement shows it in place of its own description.
  return id == announced_in_ ? announced_ : own;
}

void context::set_announcement(a11y::node_id id, std::string text) {
  announced_in_ = id;
  announced_ = std::move(text);
}

msaa_object* context::msaa(a11y::node_id id) {
  a11y::node n;
  if (!describe(id, n) || id == a11y::root_node) return nullptr;
  // One object per node, made on first request and held by the map's reference; each call adds a
  // reference for the caller. The root, and nodes that no longer describe, get none.
  auto& object = msaa_[id];
  if (!object) object = new msaa_object(*this, id);
  object->AddRef();
  return object;
}

uia_object* context::uia(a11y::node_id id) {
  a11y::node n;
  if (!describe(id, n) || id == a11y::root_node) return nullptr;
  auto& object = uia_[id];
  if (!object) object = new uia_object(*this, id);
  object->AddRef();
  return object;
}

uia_object* context::uia_if_made(a11y::node_id id) const {
  const auto it = uia_.find(id);
  // Neither makes an object nor adds a reference.
  return it == uia_.end() ? nullptr : it->second;
}

BSTR context::text(const std::string& utf8) const {
  const std::wstring wide = utf16_from_utf8(utf8);
  // The length is passed, so embedded nulls survive; this needs load_com to have found
  // SysAllocStringLen.
  return api_.SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
}

}  // namespace platform::win32::access
