// Case mapping on Windows: the system's own, LCMapStringEx in the invariant
// locale, so that the user's language does not change it (no Turkish dotless
// i). Characters outside the Basic Multilingual Plane go through as their
// surrogate pair, which the system maps as one character.
#include <windows.h>

#include "platform/text_case.h"

namespace platform {
namespace {

char32_t map_case(char32_t c, DWORD how) {
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return c;
  wchar_t in[2];
  int n = 1;
  if (c < 0x10000) {
    in[0] = static_cast<wchar_t>(c);
  } else {
    const char32_t v = c - 0x10000;
    in[0] = static_cast<wchar_t>(0xD800 + (v >> 10));
    in[1] = static_cast<wchar_t>(0xDC00 + (v & 0x3FF));
    n = 2;
  }
  wchar_t out[4];
  const int m = LCMapStringEx(LOCALE_NAME_INVARIANT, how, in, n, out, 4, nullptr, nullptr, 0);
  // A mapping that changes the length (none in single characters, but the
  // call allows it) leaves the character as it is.
  if (m == 1 && n == 1) return out[0];
  if (m == 2 && n == 2 && out[0] >= 0xD800 && out[0] < 0xDC00) {
    return 0x10000 + ((static_cast<char32_t>(out[0]) - 0xD800) << 10) + (out[1] - 0xDC00);
  }
  return c;
}

}  // namespace

char32_t to_lower(char32_t c) { return map_case(c, LCMAP_LOWERCASE); }

char32_t to_upper(char32_t c) { return map_case(c, LCMAP_UPPERCASE); }

}  // namespace platform
