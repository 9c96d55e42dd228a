// Case mapping through wide-character functions in a C.UTF-8 locale object,
// so that the process's own locale (often "C", which maps ASCII only) does not
// matter and nothing global is changed. ASCII is mapped without the locale:
// loading its tables costs a quarter of a megabyte that an ASCII title (the
// usual one) does not need.
#include "platform/text_case.h"

#include <locale.h>
#include <wctype.h>

namespace platform {
namespace {

static_assert(sizeof(wchar_t) == sizeof(char32_t), "wide characters here are UTF-32");

locale_t utf8_locale() {
  // Made once and kept for the life of the process; glibc builds C.UTF-8 in.
  static const locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  return loc;
}

}  // namespace

char32_t to_lower(char32_t c) {
  if (c < 0x80) return c >= U'A' && c <= U'Z' ? c + (U'a' - U'A') : c;
  const locale_t loc = utf8_locale();
  if (loc == static_cast<locale_t>(0)) return c;
  return static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), loc));
}

char32_t to_upper(char32_t c) {
  if (c < 0x80) return c >= U'a' && c <= U'z' ? c - (U'a' - U'A') : c;
  const locale_t loc = utf8_locale();
  if (loc == static_cast<locale_t>(0)) return c;
  return static_cast<char32_t>(towupper_l(static_cast<wint_t>(c), loc));
}

}  // namespace platform
