// UTF-8 decoding and the few case rules the class library needs.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// Code points of `text`; a malformed sequence gives U+FFFD for each bad byte.
std::u32string DecodeUtf8(std::string_view text);
std::string EncodeUtf8(std::u32string_view text);
// Lower case for Latin (ASCII and Latin-1) and Cyrillic letters; other code
// points stay as they are.
char32_t ToLowerChar(char32_t c);
char32_t ToUpperChar(char32_t c);
