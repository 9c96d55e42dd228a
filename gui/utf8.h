// UTF-8 decoding and the few case rules the class library needs.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// Decodes the code point starting at text[at] and moves `at` past it; a
// malformed sequence gives U+FFFD and moves past one byte. Allocates nothing.
char32_t NextCodePoint(std::string_view text, std::size_t& at);
// Code points of `text`, decoded as NextCodePoint does.
std::u32string DecodeUtf8(std::string_view text);
std::string EncodeUtf8(std::u32string_view text);
// Lower case for Latin (ASCII and Latin-1) and Cyrillic letters; other code
// points stay as they are.
char32_t ToLowerChar(char32_t c);
char32_t ToUpperChar(char32_t c);
