// UTF-8 decoding and encoding.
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
