// UTF-8 and UTF-16, the text of the class library and of Windows's W
// functions, converted by the system's own calls.
#pragma once

#include <string>
#include <string_view>

namespace platform::win32 {

// What cannot be converted (a malformed sequence, a lone surrogate) becomes
// U+FFFD, as the system converts it.
std::wstring utf16_from_utf8(std::string_view utf8);
std::string utf8_from_utf16(std::wstring_view utf16);

}  // namespace platform::win32
