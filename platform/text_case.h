// Upper and lower case of single characters, as the C library maps them in
// a UTF-8 locale: every script the library knows, not a hand-made table.
#pragma once

namespace platform {

// Characters without a case, and those the library does not know, stay as
// they are.
char32_t to_lower(char32_t c);
char32_t to_upper(char32_t c);

}  // namespace platform
