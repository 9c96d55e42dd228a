// A screen reader's side, as a program of its own run beside Nubrel under
// Wine: it reads Nubrel's window through MSAA and UI Automation's client
// functions and prints what it finds, one fact a line, for the end-to-end
// tests to check.
//   reader_client tree      the MSAA tree, the focus and the window's client area
//   reader_client watch S   WinEvents of Nubrel's window for S seconds
//   reader_client press N   presses the button N times through MSAA, with events
//   reader_client uia       the UI Automation tree through the flat client API
#include <windows.h>
#include <oleacc.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <type_traits>

#include "platform/win32/wide_text.h"

namespace {

using platform::win32::utf8_from_utf16;

// What the compiler's headers lack (their UI Automation client header does
// not compile as C++), as the system defines it.
const IID iid_accessible = {0x618736e0, 0x3c3d, 0x11cf, {0x81, 0x0c, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};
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
  int mode;  // 0: none, 1: full
};
constexpr int uia_control_type = 30003, uia_name = 30005, uia_has_keyboard_focus = 30008,
              uia_is_keyboard_focusable = 30009, uia_automation_id = 30011;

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

VARIANT self() {
  VARIANT v;
  v.vt = VT_I4;
  v.lVal = CHILDID_SELF;
  return v;
}

std::string name_of(IAccessible* acc, VARIANT child) {
  BSTR b = nullptr;
  return SUCCEEDED(acc->get_accName(child, &b)) ? take(b) : std::string();
}

// One line a node: depth, role, state, place on the screen, default action,
// name; then its children.
void print_tree(IAccessible* acc, int depth) {
  const VARIANT me = self();
  VARIANT role;
  VARIANT state;
  VariantInit(&role);
  VariantInit(&state);
  acc->get_accRole(me, &role);
  acc->get_accState(me, &state);
  long x = 0, y = 0, w = 0, h = 0;
  acc->accLocation(&x, &y, &w, &h, me);
  BSTR action = nullptr;
  acc->get_accDefaultAction(me, &action);
  long count = 0;
  acc->get_accChildCount(&count);
  char line[256];
  std::snprintf(line, sizeof line, "node %d role=%ld state=0x%lx at=%ld,%ld,%ld,%ld children=%ld action=", depth,
                role.vt == VT_I4 ? role.lVal : -1L, state.vt == VT_I4 ? state.lVal : -1L, x, y, w, h, count);
  say(line + take(action) + " name=" + name_of(acc, me));
  // Walked as readers walk it: first child, then each next sibling.
  VARIANT next;
  VariantInit(&next);
  if (acc->accNavigate(NAVDIR_FIRSTCHILD, me, &next) != S_OK) return;
  while (next.vt == VT_DISPATCH && next.pdispVal) {
    IAccessible* child = nullptr;
    next.pdispVal->QueryInterface(iid_accessible, reinterpret_cast<void**>(&child));
    next.pdispVal->Release();
    if (!child) break;
    print_tree(child, depth + 1);
    VariantInit(&next);
    const HRESULT hr = child->accNavigate(NAVDIR_NEXT, me, &next);
    child->Release();
    if (hr != S_OK) break;
  }
}

std::string focus_name(IAccessible* client) {
  VARIANT focus;
  VariantInit(&focus);
  if (client->get_accFocus(&focus) != S_OK) return "(none)";
  if (focus.vt == VT_I4) return name_of(client, focus);
  if (focus.vt != VT_DISPATCH) return "(none)";
  IAccessible* acc = nullptr;
  focus.pdispVal->QueryInterface(iid_accessible, reinterpret_cast<void**>(&acc));
  focus.pdispVal->Release();
  if (!acc) return "(none)";
  const std::string name = name_of(acc, self());
  acc->Release();
  return name;
}

int tree() {
  HWND w = find_window();
  IAccessible* client = client_of(w);
  RECT r{};
  GetClientRect(w, &r);
  POINT origin{0, 0};
  ClientToScreen(w, &origin);
  char line[128];
  std::snprintf(line, sizeof line, "client %ld,%ld,%ld,%ld", origin.x, origin.y, r.right, r.bottom);
  say(line);
  print_tree(client, 0);
  say("focus " + focus_name(client));
  // What stands under the button's middle, as a pointer reader asks.
  IAccessible* button = nullptr;
  VARIANT hit;
  VariantInit(&hit);
  if (client->accHitTest(origin.x + 8 + 48, origin.y + 120 + 12, &hit) == S_OK && hit.vt == VT_DISPATCH) {
    hit.pdispVal->QueryInterface(iid_accessible, reinterpret_cast<void**>(&button));
    hit.pdispVal->Release();
  }
  say("hit " + (button ? name_of(button, self()) : std::string("(none)")));
  if (button) button->Release();
  client->Release();
  return 0;
}

// Events of Nubrel's window, told out of context: each printed as it comes.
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
  IAccessible* acc = nullptr;
  VARIANT which;
  VariantInit(&which);
  if (FAILED(AccessibleObjectFromEvent(hwnd, static_cast<DWORD>(object), static_cast<DWORD>(child), &acc, &which)) ||
      !acc) {
    say(std::string("event ") + kind + " (unreadable)");
    return;
  }
  std::string line = std::string("event ") + kind + " " + name_of(acc, which);
  if (event == EVENT_OBJECT_DESCRIPTIONCHANGE) {
    BSTR d = nullptr;
    acc->get_accDescription(which, &d);
    line += ": " + take(d);
    ++rolls_told;
  }
  acc->Release();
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
  say("focus " + focus_name(client));
  client->Release();
  UnhookWinEvent(h);
  return 0;
}

int press(int times) {
  HWND w = find_window();
  IAccessible* client = client_of(w);
  HWINEVENTHOOK h = hook(w);
  // The button: the client's child that has a default action.
  IAccessible* button = nullptr;
  long count = 0;
  client->get_accChildCount(&count);
  VARIANT v;
  VariantInit(&v);
  client->accNavigate(NAVDIR_FIRSTCHILD, self(), &v);
  while (!button && v.vt == VT_DISPATCH) {
    IAccessible* child = nullptr;
    v.pdispVal->QueryInterface(iid_accessible, reinterpret_cast<void**>(&child));
    v.pdispVal->Release();
    VariantInit(&v);
    if (!child) break;
    BSTR action = nullptr;
    if (child->get_accDefaultAction(self(), &action) == S_OK && !take(action).empty()) {
      button = child;
    } else {
      child->accNavigate(NAVDIR_NEXT, self(), &v);
      child->Release();
    }
  }
  if (!button) fail("no child with a default action");
  pump_for(500, [] { return false; });
  for (int i = 0; i < times; ++i) {
    const int before = rolls_told;
    const HRESULT hr = button->accDoDefaultAction(self());
    if (FAILED(hr)) fail("accDoDefaultAction", hr);
    say("pressed");
    pump_for(3000, [&] { return rolls_told > before; });
  }
  pump_for(500, [] { return false; });
  // The panel after the last roll.
  VariantInit(&v);
  client->accNavigate(NAVDIR_FIRSTCHILD, self(), &v);
  while (v.vt == VT_DISPATCH) {
    IAccessible* child = nullptr;
    v.pdispVal->QueryInterface(iid_accessible, reinterpret_cast<void**>(&child));
    v.pdispVal->Release();
    VariantInit(&v);
    if (!child) break;
    VARIANT role;
    VariantInit(&role);
    child->get_accRole(self(), &role);
    if (role.vt == VT_I4 && role.lVal == ROLE_SYSTEM_PANE) say("panel " + name_of(child, self()));
    child->accNavigate(NAVDIR_NEXT, self(), &v);
    child->Release();
  }
  char line[64];
  std::snprintf(line, sizeof line, "rolls told %d", rolls_told);
  say(line);
  button->Release();
  client->Release();
  UnhookWinEvent(h);
  return 0;
}

// UI Automation's flat client functions, looked up in the system's library.
struct UiaFindParams {
  int max_depth;
  BOOL find_first;
  BOOL exclude_root;
  UiaCondition* condition;
};
struct uia_client {
  HRESULT(WINAPI* node_from_handle)(HWND, HUIANODE*);
  HRESULT(WINAPI* get_property)(HUIANODE, int, VARIANT*);
  HRESULT(WINAPI* find)(HUIANODE, UiaFindParams*, UiaCacheRequest*, SAFEARRAY**, SAFEARRAY**, SAFEARRAY**);
  BOOL(WINAPI* node_release)(HUIANODE);
};

std::string uia_text(const uia_client& api, HUIANODE node, int property) {
  VARIANT v;
  VariantInit(&v);
  if (FAILED(api.get_property(node, property, &v))) return "(failed)";
  std::string out = v.vt == VT_BSTR ? utf8_from_utf16({v.bstrVal, SysStringLen(v.bstrVal)})
                    : v.vt == VT_I4 ? std::to_string(v.lVal)
                    : v.vt == VT_BOOL ? (v.boolVal ? "true" : "false")
                                      : "(vt " + std::to_string(v.vt) + ")";
  VariantClear(&v);
  return out;
}

void uia_print(const uia_client& api, HUIANODE node, const char* what) {
  say(std::string("uia ") + what + " type=" + uia_text(api, node, uia_control_type) +
      " id=" + uia_text(api, node, uia_automation_id) + " focus=" + uia_text(api, node, uia_has_keyboard_focus) +
      " focusable=" + uia_text(api, node, uia_is_keyboard_focusable) + " name=" + uia_text(api, node, uia_name));
}

int uia() {
  HWND w = find_window();
  HMODULE library = LoadLibraryW(L"uiautomationcore.dll");
  uia_client api{};
  auto look_up = [&](auto& f, const char* name) {
    f = library ? reinterpret_cast<std::remove_reference_t<decltype(f)>>(
                      reinterpret_cast<void (*)()>(GetProcAddress(library, name)))
                : nullptr;
  };
  look_up(api.node_from_handle, "UiaNodeFromHandle");
  look_up(api.get_property, "UiaGetPropertyValue");
  look_up(api.find, "UiaFind");
  look_up(api.node_release, "UiaNodeRelease");
  if (!api.node_from_handle || !api.get_property || !api.find || !api.node_release) {
    fail("the system has no UI Automation client functions");
  }
  HUIANODE root = nullptr;
  HRESULT hr = api.node_from_handle(w, &root);
  if (FAILED(hr) || !root) fail("UiaNodeFromHandle", hr);
  uia_print(api, root, "root");
  // Every element below the root, in the order of the tree.
  UiaCondition all{0};
  UiaFindParams params{-1, FALSE, TRUE, &all};
  UiaCacheRequest request{&all, 1, nullptr, 0, nullptr, 0, 1};
  SAFEARRAY* data = nullptr;
  SAFEARRAY* offsets = nullptr;
  SAFEARRAY* structures = nullptr;
  hr = api.find(root, &params, &request, &data, &offsets, &structures);
  if (FAILED(hr)) fail("UiaFind", hr);
  if (!data) say("uia found nothing");
  if (data) {
    LONG rows = 0;
    SafeArrayGetUBound(data, 1, &rows);

    for (LONG row = 0; row <= rows; ++row) {
      // The element's own column first, its row second (the least
      // significant dimension comes first).
      LONG index[2] = {0, row};
      VARIANT v;
      VariantInit(&v);
      if (FAILED(SafeArrayGetElement(data, index, &v))) {
        index[0] = row;
        index[1] = 0;
        if (FAILED(SafeArrayGetElement(data, index, &v))) {
          say("uia element unreadable");
          continue;
        }
      }
      // A node comes as an IUnknown, or (Wine) as the handle in an integer.
      if (v.vt == VT_UNKNOWN && v.punkVal) {
        uia_print(api, v.punkVal, "element");
      } else if (v.vt == VT_I8 || v.vt == VT_I4) {
        HUIANODE node = reinterpret_cast<HUIANODE>(static_cast<INT_PTR>(v.vt == VT_I8 ? v.llVal : v.lVal));
        uia_print(api, node, "element");
        api.node_release(node);
      } else {
        say("uia element of vt " + std::to_string(v.vt));
      }
      VariantClear(&v);
    }
    SafeArrayDestroy(data);
  }
  if (offsets) SafeArrayDestroy(offsets);
  if (structures) SafeArrayDestroy(structures);
  api.node_release(root);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) fail("CoInitializeEx");
  const std::string command = argc > 1 ? argv[1] : "";
  const int count = argc > 2 ? std::atoi(argv[2]) : 0;
  int result = 2;
  if (command == "tree") result = tree();
  else if (command == "watch") result = watch(count);
  else if (command == "press") result = press(count);
  else if (command == "uia") result = uia();
  else std::printf("usage: reader_client tree | watch SECONDS | press TIMES | uia\n");
  std::fflush(stdout);
  // Wine's UI Automation client sometimes waits for ever while it takes
  // itself down; what the client had to say is said, so it leaves at once.
  if (command == "uia") ExitProcess(static_cast<UINT>(result));
  CoUninitialize();
  return result;
}
