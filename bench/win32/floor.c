/* The Win32 floor: the least a Windows program does that shows a window with
 * a line of text in it. It registers a window class, creates a 132 x 190
 * window at Nubrel's place and paints the caption "Бросить кости" in Tahoma
 * 8 pt with GDI where Nubrel's button stands, on the class's button-face
 * background. Built with FLOOR_BUTTON, the caption is a standard push button
 * (the system's BUTTON class) in that font instead, and the window itself
 * paints nothing but its background. The program runs until its window is
 * closed. */
#include <windows.h>

/* Nubrel's stored window: its place and outer size, and its button's place
 * in the client area. */
enum { left = 245, top = 183, width = 132, height = 190 };
enum { button_left = 8, button_top = 120, button_width = 97, button_height = 25 };

static const wchar_t caption[] = L"\x0411\x0440\x043e\x0441\x0438\x0442\x044c \x043a\x043e\x0441\x0442\x0438";
static HFONT font;

static LRESULT CALLBACK procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
#ifndef FLOOR_BUTTON
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      RECT r = {button_left, button_top, button_left + button_width, button_top + button_height};
      HGDIOBJ old = SelectObject(dc, font);
      SetBkMode(dc, TRANSPARENT);
      DrawTextW(dc, caption, -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
      SelectObject(dc, old);
      EndPaint(hwnd, &ps);
      return 0;
    }
#endif
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(hwnd, message, wparam, lparam);
  }
}

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE previous, PWSTR command_line, int show) {
  (void)previous;
  (void)command_line;
  WNDCLASSEXW wc = {0};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = procedure;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorW(NULL, (LPCWSTR)IDC_ARROW);
  wc.hbrBackground = (HBRUSH)(COLOR_BTNFACE + 1);
  wc.lpszClassName = L"NubrelFloor";
  if (!RegisterClassExW(&wc)) return 1;
  HDC screen = GetDC(NULL);
  const int ppi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
  if (screen) ReleaseDC(NULL, screen);
  font = CreateFontW(-MulDiv(8, ppi, 72), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                     OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                     L"Tahoma");
  if (!font) return 1;
  HWND hwnd = CreateWindowExW(0, wc.lpszClassName, L"Floor", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, left, top,
                              width, height, NULL, NULL, instance, NULL);
  if (!hwnd) return 1;
#ifdef FLOOR_BUTTON
  HWND button = CreateWindowExW(0, L"BUTTON", caption, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON,
                                button_left, button_top, button_width, button_height, hwnd, (HMENU)1, instance,
                                NULL);
  if (!button) return 1;
  SendMessageW(button, WM_SETFONT, (WPARAM)font, FALSE);
#endif
  ShowWindow(hwnd, show);
  UpdateWindow(hwnd);
#ifdef FLOOR_BUTTON
  SetFocus(button);
#endif
  MSG msg;
  while (GetMessageW(&msg, NULL, 0, 0) > 0) {
    if (!IsDialogMessageW(hwnd, &msg)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  return 0;
}
