// Another program on the same desktop, for the end-to-end tests: it finds a
// window by its title and sends or posts it what any program may, changes
// the system's colours, or reports what the window's process holds.
//   window_peer TITLE size WIDTH HEIGHT     WM_SIZE carrying that size, sent
//   window_peer TITLE keys N COUNT          N WM_KEYDOWN of Enter, each with a
//                                           repeat count of COUNT, posted
//   window_peer TITLE close                 WM_CLOSE, posted
//   window_peer TITLE memory                "WORKING_SET_KIB PRIVATE_KIB CPU_MS"
//   window_peer TITLE enabled               "1" or "0"
//   window_peer - colours INDEX=RRGGBB...   SetSysColors, e.g. 15=C86432
//   window_peer - colour INDEX              GetSysColor's, as "RRGGBB"
//   window_peer - watch INDEX SECONDS       with a window of its own for that
//                                           long: "RRGGBB N", GetSysColor's
//                                           at the end and how many
//                                           WM_SYSCOLORCHANGE came
// Exit code 0 when done, 2 when there is no such window, 1 on bad use.
#include <windows.h>
#include <psapi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/win32/wide_text.h"

namespace {

int memory_of(HWND hwnd) {
  DWORD pid = 0;
  GetWindowThreadProcessId(hwnd, &pid);
  HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pid);
  if (!process) return 1;
  PROCESS_MEMORY_COUNTERS_EX counters{};
  counters.cb = sizeof counters;
  FILETIME created, ended, kernel, user;
  const bool got = GetProcessMemoryInfo(process, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                                        sizeof counters) &&
                   GetProcessTimes(process, &created, &ended, &kernel, &user);
  CloseHandle(process);
  if (!got) return 1;
  auto ms = [](const FILETIME& t) {
    return ((static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 10000;
  };
  std::printf("%llu %llu %llu\n", static_cast<unsigned long long>(counters.WorkingSetSize / 1024),
              static_cast<unsigned long long>(counters.PrivateUsage / 1024), ms(kernel) + ms(user));
  return 0;
}

int set_colours(int argc, char** argv) {
  std::vector<INT> indices;
  std::vector<COLORREF> values;
  for (int i = 0; i < argc; ++i) {
    unsigned index = 0;
    unsigned rgb = 0;
    if (std::sscanf(argv[i], "%u=%x", &index, &rgb) != 2) return 1;
    indices.push_back(static_cast<INT>(index));
    values.push_back(RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF));
  }
  return SetSysColors(static_cast<int>(indices.size()), indices.data(), values.data()) ? 0 : 1;
}

int changes = 0;

LRESULT CALLBACK watcher(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_SYSCOLORCHANGE) ++changes;
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

// Whether a program that is running sees another's change of the colours.
int watch(int index, int seconds) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = watcher;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"NubrelColourWatcher";
  if (!RegisterClassW(&wc)) return 1;
  GetSysColor(index);  // read once before the change, as a program at work has
  HWND hwnd = CreateWindowExW(0, wc.lpszClassName, L"", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                              wc.hInstance, nullptr);
  if (!hwnd) return 1;
  const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(seconds) * 1000;
  for (ULONGLONG now = GetTickCount64(); now < end; now = GetTickCount64()) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(end - now), QS_ALLINPUT);
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  }
  const COLORREF c = GetSysColor(index);
  std::printf("%02X%02X%02X %d\n", GetRValue(c), GetGValue(c), GetBValue(c), changes);
  DestroyWindow(hwnd);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 1;
  const std::string command = argv[2];
  if (command == "colours") return set_colours(argc - 3, argv + 3);
  if (command == "watch" && argc == 5) return watch(std::atoi(argv[3]), std::atoi(argv[4]));
  if (command == "colour" && argc == 4) {
    const COLORREF c = GetSysColor(std::atoi(argv[3]));
    std::printf("%02X%02X%02X\n", GetRValue(c), GetGValue(c), GetBValue(c));
    return 0;
  }
  HWND hwnd = FindWindowW(nullptr, platform::win32::utf16_from_utf8(argv[1]).c_str());
  if (!hwnd) return 2;
  if (command == "size" && argc == 5) {
    const LPARAM size = MAKELPARAM(std::atoi(argv[3]), std::atoi(argv[4]));
    DWORD_PTR result = 0;
    SendMessageTimeoutW(hwnd, WM_SIZE, SIZE_RESTORED, size, SMTO_NORMAL, 120000, &result);
    return 0;
  }
  if (command == "keys" && argc == 5) {
    const int n = std::atoi(argv[3]);
    const LPARAM repeat = static_cast<LPARAM>(std::strtoul(argv[4], nullptr, 0) & 0xFFFF);
    for (int i = 0; i < n; ++i) PostMessageW(hwnd, WM_KEYDOWN, VK_RETURN, repeat | (1 << 30));
    return 0;
  }
  if (command == "close") return PostMessageW(hwnd, WM_CLOSE, 0, 0) ? 0 : 1;
  if (command == "memory") return memory_of(hwnd);
  if (command == "enabled") {
    std::printf("%d\n", IsWindowEnabled(hwnd) ? 1 : 0);
    return 0;
  }
  return 1;
}
