// Windows: the executable's path from its module, in UTF-8.
#include <windows.h>

#include <string>

#include "platform/process.h"
#include "platform/win32/wide_text.h"

namespace platform {

std::string executable_path() {
  // Long paths can exceed MAX_PATH; grow until the name fits.
  std::wstring wide(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, wide.data(), static_cast<DWORD>(wide.size()));
    if (n == 0) return {};
    if (n < wide.size()) {
      wide.resize(n);
      break;
    }
    if (wide.size() >= 32768) return {};
    wide.resize(wide.size() * 2);
  }
  return win32::utf8_from_utf16(wide);
}

std::string executable_file_name() {
  const std::string path = executable_path();
  return path.substr(path.find_last_of("\\/") + 1);
}

}  // namespace platform
