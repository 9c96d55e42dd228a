// The Win32 display: windows of the program's class, their messages turned
// into events on one queue, and their pictures.
#include "platform/win32/win32_display.h"

#include <windowsx.h>

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/win32/object_requests.h"
#include "platform/win32/wide_text.h"

namespace platform::win32 {
namespace {

// The code is read before FormatMessageW can change it, and the system text loses its trailing
// line breaks and full stop, so a text "Not found.\r\n" for code N becomes "Not found (error N)";
// with no system text the result is "error N".
std::string last_error_text() {
  wchar_t* text = nullptr;
  const DWORD code = GetLastError();
  FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                 nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string out = "error " + std::to_string(code);
  if (text) {
    std::wstring w(text);
    LocalFree(text);
    while (!w.empty() && (w.back() == L'\n' || w.back() == L'\r' || w.back() == L'.')) w.pop_back();
    out = utf8_from_utf16(w) + " (" + out + ")";
  }
  return out;
}

unsigned modifiers_now() {
  unsigned m = mod_none;
  // GetKeyState is negative while the key is down, as of the message being handled rather than
  // this instant.
  if (GetKeyState(VK_SHIFT) < 0) m |= mod_shift;
  if (GetKeyState(VK_CONTROL) < 0) m |= mod_control;
  if (GetKeyState(VK_MENU) < 0) m |= mod_alt;
  return m;
}

// One bit per button, at the enum value's position, for win.buttons_down.
unsigned button_bit(mouse_button b) { return 1u << static_cast<unsigned>(b); }

// A COLORREF (0x00BBGGRR) as the program's pixels (0x00RRGGBB).
std::uint32_t rgb_of(COLORREF c) {
  // Swaps the red and blue bytes: 0x00112233 becomes 0x00332211.
  return ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
}

bool is_input(event::kind k) {
  using kind = event::kind;
  // These kinds are dropped for a disabled window and count against the queue's cap.
  return k == kind::key_down || k == kind::key_up || k == kind::mouse_down || k == kind::mouse_up ||
         k == kind::mouse_move || k == kind::wheel;
}

}  // namespace

// The executable's module, used for the classes, the icon and the windows.
win32_display::win32_display() : instance_(GetModuleHandleW(nullptr)) {}

win32_display::~win32_display() {
  for (auto& [id, win] : windows_) {
    // DestroyWindow runs WM_NCDESTROY for each window, which clears its handle in the window
    // procedure before the table is cleared.
    if (win->hwnd) DestroyWindow(win->hwnd);
  }
  windows_.clear();
  // The classes go last, once no window of theirs remains.
  for (const auto& [name, atom] : classes_) UnregisterClassW(name.c_str(), instance_);
}

int win32_display::pixels_per_inch() {
  HDC screen = GetDC(nullptr);
  if (!screen) return 96;
  const int ppi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  // A failure or a non-positive answer falls back to 96.
  return ppi > 0 ? ppi : 96;
}

colour_scheme win32_display::system_colours() {
  colour_scheme scheme;
  // Index i is GetSysColor's colour index, so the scheme's order is the system's.
  for (unsigned i = 0; i < colour_scheme_entries; ++i) scheme.rgb[i] = rgb_of(GetSysColor(static_cast<int>(i)));
  return scheme;
}

show_command win32_display::startup_show_command() {
  STARTUPINFOW info{};
  info.cb = sizeof info;
  GetStartupInfoW(&info);
  // wShowWindow counts only when the startup flags say it was set.
  return show_command_from_startup((info.dwFlags & STARTF_USESHOWWINDOW) != 0, info.wShowWindow);
}

const wchar_t* win32_display::register_class(const std::string& class_name) {
  // Each name is registered once and cached; an empty name registers the default class.
  std::wstring name = utf16_from_utf8(class_name.empty() ? std::string("Nubrel") : class_name);
  auto it = classes_.find(name);
  if (it == classes_.end()) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    // CS_DBLCLKS turns a quick second press into a double-click message, which on_message handles
    // as a press.
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = window_procedure;
    wc.hInstance = instance_;
    // The executable's own icon resource, at the sizes the system uses.
    wc.hIcon = static_cast<HICON>(LoadImageW(instance_, L"MAINICON", IMAGE_ICON, GetSystemMetrics(SM_CXICON),
                                             GetSystemMetrics(SM_CYICON), LR_DEFAULTCOLOR));
    wc.hIconSm = static_cast<HICON>(LoadImageW(instance_, L"MAINICON", IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                               GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));
    wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    wc.lpszClassName = name.c_str();
    const ATOM atom = RegisterClassExW(&wc);
    // A failure throws with the system's reason; nothing is cached, so a later call tries again.
    if (!atom) throw std::runtime_error("Cannot register the window class: " + last_error_text());
    it = classes_.emplace(std::move(name), atom).first;
  }
  // The returned text is the cached key's, so it outlives the local `name`.
  return it->first.c_str();
}

win32_display::window& win32_display::at(window_id w) {
  const auto it = windows_.find(w);
  // An unknown id throws here; handle() answers null for it instead.
  if (it == windows_.end()) throw std::logic_error("Win32 display: no such window");
  return *it->second;
}

HWND win32_display::handle(window_id w) const {
  const auto it = windows_.find(w);
  return it == windows_.end() ? nullptr : it->second->hwnd;
}

window_id win32_display::create_window(const window_request& request) {
  const wchar_t* class_name = register_class(request.class_name);
  auto win = std::make_unique<window>();
  win->display = this;
  // Ids come from a counter, so a destroyed window's id is not handed out again by it.
  win->id = next_id_++;
  win->modal = request.modal;
  win->background = request.background;
  // An unknown owner id leaves the window unowned.
  if (request.owner != 0) win->owner = handle(request.owner);
  DWORD style = WS_OVERLAPPEDWINDOW;
  // An unresizable window loses its sizing border and maximise box; an owned one loses minimise
  // and maximise.
  if (!request.resizable) style &= ~static_cast<DWORD>(WS_THICKFRAME | WS_MAXIMIZEBOX);
  if (win->owner) style &= ~static_cast<DWORD>(WS_MINIMIZEBOX | WS_MAXIMIZEBOX);
  const rect& r = request.outer;
  // WM_NCCREATE ties the handle to `win` before any other message arrives.
  HWND hwnd = CreateWindowExW(0, class_name, utf16_from_utf8(request.title).c_str(), style, r.x, r.y, r.width,
                              r.height, win->owner, nullptr, instance_, win.get());
  // `win` is still held by its unique_ptr here, so a failed creation frees it.
  if (!hwnd) throw std::runtime_error("Cannot create a window: " + last_error_text());
  RECT client{};
  // The client size is read from the created window, since the requested size includes the frame,
  // and the picture matches it from the start.
  GetClientRect(hwnd, &client);
  win->client_width = client.right - client.left;
  win->client_height = client.bottom - client.top;
  win->picture.resize(win->client_width, win->client_height, win->background);
  const window_id id = win->id;
  // The window joins the table only once created; messages during CreateWindowExW reach it through
  // its user data instead.
  windows_.emplace(id, std::move(win));
  return id;
}

void win32_display::show_window(window_id w, show_command how) {
  window& win = at(w);
  // A modal window disables its owner, so queue() drops the owner's input; destroy_window enables
  // it again.
  if (win.modal && win.owner) EnableWindow(win.owner, FALSE);
  int command = SW_SHOWNORMAL;
  if (how == show_command::maximized) command = SW_SHOWMAXIMIZED;
  if (how == show_command::minimized_no_activate) command = SW_SHOWMINNOACTIVE;
  ShowWindow(win.hwnd, command);
  // UpdateWindow makes the first paint happen now rather than when the loop next runs.
  UpdateWindow(win.hwnd);
}

void win32_display::destroy_window(window_id w) {
  const auto it = windows_.find(w);
  if (it == windows_.end()) return;
  window& win = *it->second;
  // The owner comes back before the box goes, so that it is the one Windows
  // activates next.
  if (win.modal && win.owner) EnableWindow(win.owner, TRUE);
  HWND hwnd = win.hwnd;
  if (hwnd) DestroyWindow(hwnd);
  windows_.erase(it);
  // Queued events and press records of the window go with it, so none refers to an id that no
  // longer exists.
  std::erase_if(queue_, [w](const event& e) { return e.window == w; });
  std::erase_if(pressed_, [w](const pressed& p) { return p.window == w; });
  std::erase_if(dropped_, [w](const pressed& p) { return p.window == w; });
}

void win32_display::set_title(window_id w, const std::string& utf8) {
  SetWindowTextW(at(w).hwnd, utf16_from_utf8(utf8).c_str());
}

rect win32_display::client_rect(window_id w) {
  const window& win = at(w);
  return {0, 0, win.client_width, win.client_height};
}

rect win32_display::client_rect_on_screen(window_id w) {
  const window& win = at(w);
  POINT origin{0, 0};
  ClientToScreen(win.hwnd, &origin);
  return {origin.x, origin.y, win.client_width, win.client_height};
}

void win32_display::present(window_id w, const pixels_view& pixels, rect area) {
  window& win = at(w);
  // copy_in returns the part it copied; nothing copied means nothing to draw.
  const rect copied = win.picture.copy_in(pixels, area);
  if (copied.width <= 0 || copied.height <= 0) return;
  HDC dc = GetDC(win.hwnd);
  if (!dc) return;
  const RECT r{copied.x, copied.y, copied.x + copied.width, copied.y + copied.height};
  // Draws straight to the window without waiting for WM_PAINT, which later draws from the same
  // picture.
  win.picture.draw(dc, r);
  ReleaseDC(win.hwnd, dc);
}

bool win32_display::show_message_box(window_id owner, const std::string& caption,
                                     const std::string& text) {
  HWND owner_hwnd = owner ? handle(owner) : nullptr;
  // Runs the system's own modal loop; the owner keeps painting from its
  // picture meanwhile, and what it is sent waits in the queue.
  const bool was_open = message_box_open_;
  // The previous state is saved and restored, so a box shown while another's loop runs leaves the
  // outer box's state intact.
  HWND const was_owner = message_box_owner_;
  message_box_open_ = true;
  message_box_owner_ = owner_hwnd;
  MessageBoxW(owner_hwnd, utf16_from_utf8(text).c_str(), utf16_from_utf8(caption).c_str(),
              MB_OK | MB_ICONSTOP | (owner_hwnd ? MB_APPLMODAL : MB_TASKMODAL));
  message_box_open_ = was_open;
  message_box_owner_ = was_owner;
  // The answer is true in every case.
  return true;
}

namespace {

struct box_search {
  HWND owner = nullptr;
  // The box found, or null.
  HWND box = nullptr;
};

// The system's message box is the dialog (class #32770) that the owner owns.
BOOL CALLBACK find_box(HWND hwnd, LPARAM param) {
  auto* s = reinterpret_cast<box_search*>(param);
  wchar_t name[8] = {};
  // A window of another owner is passed over; a class name longer than seven characters is cut to
  // fit the buffer and cannot match.
  if (GetWindow(hwnd, GW_OWNER) != s->owner || !GetClassNameW(hwnd, name, 8)) return TRUE;
  if (std::wstring_view(name) != L"#32770") return TRUE;
  s->box = hwnd;
  // FALSE stops the enumeration at the first match.
  return FALSE;
}

}  // namespace

void win32_display::end_message_box() {
  box_search found{message_box_owner_};
  EnumThreadWindows(GetCurrentThreadId(), find_box, reinterpret_cast<LPARAM>(&found));
  // Posted, not sent: the box's own loop takes it and closes as if OK were pressed; when no box is
  // found, nothing happens.
  if (found.box) PostMessageW(found.box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
}

void win32_display::push(window& win, event e) {
  e.window = win.id;
  queue(e);
}

void win32_display::queue(const event& e) {
  using kind = event::kind;
  if (is_input(e.type)) {
    const auto it = windows_.find(e.window);
    // Input for an unknown window, or for a disabled one such as a modal box's owner, is dropped
    // here.
    if (it == windows_.end() || !it->second->hwnd || !IsWindowEnabled(it->second->hwnd)) return;
  }
  // These kinds merge with one of the same kind and window already waiting instead of queuing
  // again.
  if (e.type == kind::resize || e.type == kind::close_request || e.type == kind::colours_changed ||
      e.type == kind::expose) {
    for (event& waiting : queue_) {
      if (waiting.type != e.type || waiting.window != e.window) continue;
      if (e.type == kind::expose) {
        // One area that holds both.
        const rect& a = waiting.area;
        const rect& b = e.area;
        const int x0 = std::min(a.x, b.x);
        const int y0 = std::min(a.y, b.y);
        const int x1 = std::max(a.x + a.width, b.x + b.width);
        const int y1 = std::max(a.y + a.height, b.y + b.height);
        // For example, a waiting area {0,0,10,10} and a new {5,5,10,10} become {0,0,15,15}.
        waiting.area = {x0, y0, x1 - x0, y1 - y0};
      } else {
        waiting = e;  // the latest size; the others say the same again
      }
      return;
    }
  }
  if (e.type == kind::activate || e.type == kind::deactivate) {
    // Only the window's latest activation counts.
    std::erase_if(queue_, [&](const event& waiting) {
      // Earlier activation changes of the window are removed, so the latest one goes to the end,
      // behind events queued before it.
      return waiting.window == e.window && (waiting.type == kind::activate || waiting.type == kind::deactivate);
    });
  }
  // Input must also pass the cap and the pairing of presses with releases.
  if (is_input(e.type) && !take_input(e)) return;
  queue_.push_back(e);
}

bool win32_display::take_input(const event& e) {
  using kind = event::kind;
  const bool press = e.type == kind::key_down || e.type == kind::mouse_down;
  const bool release = e.type == kind::key_up || e.type == kind::mouse_up;
  const bool is_key = e.type == kind::key_down || e.type == kind::key_up;
  // is_key tells keys from mouse buttons, since their codes can be equal.
  const pressed what{e.window, is_key, is_key ? static_cast<int>(e.k) : static_cast<int>(e.button)};
  // A release whose press was queued always follows it; one whose press
  // was dropped goes with it.
  if (release) {
    // A release whose press was queued is taken even over the cap, so nothing stays held.
    if (pressed_.erase(what) > 0) return true;
    // A release whose press was dropped is dropped too, so no release arrives without its press.
    if (dropped_.erase(what) > 0) return false;
  }
  // Full means at least max_queued_events entries and at least that many of them input; other
  // events alone never make it full.
  const bool full = queue_.size() >= max_queued_events &&
                    static_cast<std::size_t>(std::count_if(queue_.begin(), queue_.end(), [](const event& q) {
                      return is_input(q.type);
                    })) >= max_queued_events;
  if (full) {
    if (press) dropped_.insert(what);
    return false;
  }
  if (press) {
    // Held keys repeat: one press waits for its release however often it
    // comes, and a repeat that is taken means the press is no longer dropped.
    pressed_.insert(what);
    // For a key held while the queue is full, the first press is dropped; a repeat taken later
    // records it as pressed, so its release then arrives.
    dropped_.erase(what);
  }
  return true;
}

void win32_display::failed(std::exception_ptr failure) {
  // Only the first failure is kept; later ones are lost.
  if (!failure_) failure_ = std::move(failure);
}

void win32_display::throw_failure() {
  if (!failure_) return;
  // Cleared before rethrowing, so the next call does not throw it again.
  std::exception_ptr failure = std::move(failure_);
  failure_ = nullptr;
  std::rethrow_exception(failure);
}

void win32_display::take_client_size(window& win) {
  if (IsIconic(win.hwnd)) return;  // a minimised window's client is empty
  RECT client{};
  if (!GetClientRect(win.hwnd, &client)) return;
  // Windows lets a window be larger than every monitor together; what lies
  // beyond them can never be seen.
  const int most_w = std::clamp(GetSystemMetrics(SM_CXVIRTUALSCREEN), 1, max_coordinate);
  const int most_h = std::clamp(GetSystemMetrics(SM_CYVIRTUALSCREEN), 1, max_coordinate);
  // For example, a client 50000 wide on a virtual screen 3840 wide counts as 3840.
  const int width = std::clamp(static_cast<int>(client.right - client.left), 0, most_w);
  const int height = std::clamp(static_cast<int>(client.bottom - client.top), 0, most_h);
  if (width == win.client_width && height == win.client_height) return;
  // The picture first: when it cannot be had, nothing has changed.
  win.picture.resize(width, height, win.background);
  // Only growth needs an expose; a smaller picture still holds all it shows.
  const bool grown = width > win.client_width || height > win.client_height;
  win.client_width = width;
  win.client_height = height;
  event e;
  e.type = event::kind::resize;
  e.width = width;
  e.height = height;
  push(win, e);
  if (grown) {
    // What the picture had no pixels for is the face until it is drawn.
    event exposed;
    exposed.type = event::kind::expose;
    exposed.area = {0, 0, width, height};
    push(win, exposed);
  }
}

void win32_display::mouse(window& win, event::kind kind, mouse_button button, LPARAM lparam) {
  event e;
  e.type = kind;
  e.button = button;
  e.x = GET_X_LPARAM(lparam);
  e.y = GET_Y_LPARAM(lparam);
  e.modifiers = modifiers_now();
  // The window keeps the mouse while any button is held, so that a release
  // outside it still arrives.
  if (kind == event::kind::mouse_down) {
    // Capture is taken on the first button down and let go when the last one is up.
    if (win.buttons_down == 0) SetCapture(win.hwnd);
    win.buttons_down |= button_bit(button);
  } else if (kind == event::kind::mouse_up) {
    win.buttons_down &= ~button_bit(button);
    // Let go only if this window still holds it.
    if (win.buttons_down == 0 && GetCapture() == win.hwnd) ReleaseCapture();
  }
  push(win, e);
}

LRESULT CALLBACK win32_display::window_procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
    auto* win = static_cast<window*>(create->lpCreateParams);
    win->hwnd = hwnd;
    // WM_NCCREATE is the first message that carries the create parameters; anything before it has
    // no user data and goes to DefWindowProc below.
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(win));
    // The id as a property lets window_of() find it from the handle alone.
    SetPropW(hwnd, window_id_property, reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(win->id)));
  }
  auto* win = reinterpret_cast<window*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  // WM_NCDESTROY is the last message: the handle is forgotten, so destroy_window and the
  // destructor do not destroy it again.
  if (message == WM_NCDESTROY) {
    RemovePropW(hwnd, window_id_property);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    if (win) win->hwnd = nullptr;
    return DefWindowProcW(hwnd, message, wparam, lparam);
  }
  // A window whose data is not yet set, or already cleared, gets the default handling.
  if (!win) return DefWindowProcW(hwnd, message, wparam, lparam);
  // Windows called this: an exception may not go back through it.
  try {
    if (LRESULT answer = 0; accessibility_message(*win, message, wparam, lparam, answer)) return answer;
    return win->display->on_message(*win, message, wparam, lparam);
  } catch (...) {
    // The failure is kept and rethrown by the next poll_event, wait_event or wait_event_or.
    win->display->failed(std::current_exception());
    return 0;
  }
}

// Screen readers: what they ask of the window goes to the bridge, when the
// process has one.
bool win32_display::accessibility_message(window& win, UINT message, WPARAM wparam, LPARAM lparam,
                                          LRESULT& answer) {
  object_requests* requests = current_object_requests();
  // Without a bridge these messages take their usual way.
  if (!requests) return false;
  if (message == WM_GETOBJECT) return requests->get_object(win.hwnd, wparam, lparam, answer);
  // The bridge is told, but WM_DESTROY still goes on to on_message and DefWindowProc.
  if (message == WM_DESTROY) requests->window_destroyed(win.hwnd);
  if (message == bridge_wake_message()) {
    // A reader's request waits: the loop wakes, and then asks the bridge.
    event e;
    e.type = event::kind::expose;
    // The expose carries only its default area; it makes the queue non-empty so a waiting loop
    // returns.
    win.display->push(win, e);
    answer = 0;
    return true;
  }
  return false;
}

LRESULT win32_display::on_message(window& win, UINT message, WPARAM wparam, LPARAM lparam) {
  HWND hwnd = win.hwnd;
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      if (dc) {
        // The picture draws the part of the area it covers.
        win.picture.draw(dc, ps.rcPaint);
        // Beyond a picture that could not grow with the window: the form's colour.
        const RECT right{win.picture.width(), ps.rcPaint.top, ps.rcPaint.right, ps.rcPaint.bottom};
        const RECT below{ps.rcPaint.left, win.picture.height(), ps.rcPaint.right, ps.rcPaint.bottom};
        if (right.left < right.right || below.top < below.bottom) {
          if (HBRUSH ground = CreateSolidBrush(
                  RGB(win.background >> 16 & 0xFFu, win.background >> 8 & 0xFFu, win.background & 0xFFu))) {
            if (right.left < right.right) FillRect(dc, &right, ground);
            if (below.top < below.bottom) FillRect(dc, &below, ground);
            DeleteObject(ground);
          }
        }
      }
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_ERASEBKGND:
      return 1;  // the picture covers the whole client
    case WM_SIZE:
      // Anyone can send WM_SIZE with any size: the window itself says.
      if (wparam != SIZE_MINIMIZED) take_client_size(win);
      return 0;
    case WM_SYSCOLORCHANGE:
    case WM_SETTINGCHANGE: {
      event e;
      e.type = event::kind::colours_changed;
      // Queued without a window of its own, so queue() merges it with one already waiting.
      queue(e);
      break;
    }
    case WM_ACTIVATE: {
      event e;
      e.type = LOWORD(wparam) == WA_INACTIVE ? event::kind::deactivate : event::kind::activate;
      push(win, e);
      break;  // Windows gives the keyboard focus to the window
    }
    case WM_CLOSE: {
      event e;
      e.type = event::kind::close_request;
      push(win, e);
      // The box's own loop would keep the request waiting until it is
      // dismissed: it goes, and the program's loop takes the request.
      if (message_box_open_ && (hwnd == message_box_owner_ || !message_box_owner_)) end_message_box();
      return 0;
    }
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: {
      // One message can stand for several presses: the count gives as many key_down events, each
      // after the first marked as a repeat, and the first too when the key was already down; a
      // count of 3 on a fresh key gives one press and two repeats.
      const key_presses presses = presses_from_lparam(static_cast<std::intptr_t>(lparam));
      event e;
      e.type = event::kind::key_down;
      e.k = key_from_virtual_key(static_cast<unsigned>(wparam));
      e.modifiers = modifiers_now();
      for (int i = 0; i < presses.count; ++i) {
        e.auto_repeat = i > 0 || presses.first_repeats;
        push(win, e);
      }
      if (message == WM_SYSKEYDOWN) break;  // Alt+F4 and the system menu are Windows'
      return 0;
    }
    case WM_KEYUP:
    case WM_SYSKEYUP: {
      event e;
      e.type = event::kind::key_up;
      e.k = key_from_virtual_key(static_cast<unsigned>(wparam));
      e.modifiers = modifiers_now();
      push(win, e);
      // System key releases go on to DefWindowProc, as their presses do.
      if (message == WM_SYSKEYUP) break;
      return 0;
    }
    case WM_LBUTTONDOWN:
    // A double click is the second press; handling it as a press keeps each press paired with its
    // release.
    case WM_LBUTTONDBLCLK:
      mouse(win, event::kind::mouse_down, mouse_button::left, lparam);
      return 0;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK:
      mouse(win, event::kind::mouse_down, mouse_button::middle, lparam);
      return 0;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
      mouse(win, event::kind::mouse_down, mouse_button::right, lparam);
      return 0;
    case WM_LBUTTONUP:
      mouse(win, event::kind::mouse_up, mouse_button::left, lparam);
      return 0;
    case WM_MBUTTONUP:
      mouse(win, event::kind::mouse_up, mouse_button::middle, lparam);
      return 0;
    case WM_RBUTTONUP:
      mouse(win, event::kind::mouse_up, mouse_button::right, lparam);
      return 0;
    case WM_MOUSEMOVE:
      // mouse() changes capture and buttons_down only for downs and ups, so a move leaves them as
      // they are.
      mouse(win, event::kind::mouse_move, mouse_button::left, lparam);
      return 0;
    case WM_CAPTURECHANGED:
      // Another window took the mouse: the buttons count as let go.
      if (reinterpret_cast<HWND>(lparam) != hwnd) win.buttons_down = 0;
      return 0;
    case WM_MOUSEWHEEL: {
      // One wheel event of plus or minus 1 goes out for each notch that win.wheel.add hands back.
      const int notches = win.wheel.add(GET_WHEEL_DELTA_WPARAM(wparam));
      POINT p{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};  // screen coordinates
      ScreenToClient(hwnd, &p);
      for (int i = 0; i < (notches < 0 ? -notches : notches); ++i) {
        event e;
        e.type = event::kind::wheel;
        e.wheel_delta = notches < 0 ? -1 : 1;
        e.x = p.x;
        e.y = p.y;
        e.modifiers = modifiers_now();
        push(win, e);
      }
      return 0;
    }
    default:
      break;
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

bool win32_display::pump(bool wait) {
  MSG msg;
  if (wait) {
    const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    // -1 is GetMessageW's error answer.
    if (got == -1) throw std::runtime_error("Cannot read the window messages: " + last_error_text());
    if (got == 0) {
      // WM_QUIT: nobody here posts it, but whoever did asked for the end.
      for (auto& [id, win] : windows_) {
        event e;
        e.type = event::kind::close_request;
        // WM_QUIT is consumed here, so each window is asked to close instead.
        push(*win, e);
      }
      return true;
    }
  } else if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    return false;
  }
  TranslateMessage(&msg);
  DispatchMessageW(&msg);
  return true;
}

bool win32_display::poll_event(event& e) {
  // Pumps without waiting until an event is queued, no message is left, or a window procedure has
  // failed.
  while (queue_.empty() && !failure_) {
    if (!pump(false)) break;
  }
  throw_failure();
  if (queue_.empty()) return false;
  e = queue_.front();
  queue_.pop_front();
  return true;
}

// Blocks in GetMessageW until an event is queued; a failure in a window procedure is rethrown
// instead.
event win32_display::wait_event() {
  while (queue_.empty() && !failure_) pump(true);
  throw_failure();
  event e = queue_.front();
  queue_.pop_front();
  return e;
}

bool win32_display::wait_event_or(event& e, const wait_source& other) {
  // Only a timeout is honoured; there are no descriptors to wait on beside window messages.
  if (other.descriptor >= 0) throw std::logic_error("win32 display: no descriptors to wait on");
  if (other.timeout_ms < 0) {
    e = wait_event();
    return true;
  }
  // For example, a timeout of 0, as the bridge's source gives with requests pending, handles the
  // messages already there, then returns false so the caller can dispatch.
  const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(other.timeout_ms);
  while (queue_.empty() && !failure_) {
    if (pump(false)) continue;
    const ULONGLONG now = GetTickCount64();
    if (now >= deadline) return false;
    // MWMO_INPUTAVAILABLE returns also for input already in the queue that an earlier peek saw, so
    // such input does not wait out the timeout.
    MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(deadline - now), QS_ALLINPUT,
                                MWMO_INPUTAVAILABLE);
  }
  throw_failure();
  e = queue_.front();
  queue_.pop_front();
  return true;
}

}  // namespace platform::win32
