// A strict UTF-8 decoder: overlong forms, surrogates and values past U+10FFFF
// are malformed.
#include "gui/utf8.h"

char32_t NextCodePoint(std::string_view text, std::size_t& at) {
  // `at` must be below text.size(). Bytes below 0x80 decode as themselves.
  const auto b0 = static_cast<unsigned char>(text[at]);
  int extra = 0;
  char32_t cp = 0;
  char32_t min = 0;
  if (b0 < 0x80) {
    ++at;
    return b0;
  } else if ((b0 & 0xE0) == 0xC0) {
    // `min` is the smallest value each length may carry, so an overlong form such as C0 80 decodes
    // to 0, fails the check below and gives U+FFFD.
    extra = 1, cp = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    extra = 2, cp = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    extra = 3, cp = b0 & 0x07, min = 0x10000;
  } else {
    // This is a continuation byte, or a lead byte of F8 or above, in lead position.
    ++at;
    return 0xFFFD;
  }
  // The lead byte plus `extra` continuation bytes must all fit. With size 5, at 3 and extra 2,
  // only 2 bytes remain from the lead, so the sequence is truncated.
  if (text.size() - at <= static_cast<std::size_t>(extra)) {
    ++at;
    return 0xFFFD;
  }
  for (int k = 1; k <= extra; ++k) {
    const auto b = static_cast<unsigned char>(text[at + k]);
    if ((b & 0xC0) != 0x80) {
      // On failure `at` moves one byte, so the bytes after the lead are decoded again on their
      // own.
      ++at;
      return 0xFFFD;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++at;
    return 0xFFFD;
  }
  at += static_cast<std::size_t>(extra) + 1;
  return cp;
}

std::u32string DecodeUtf8(std::string_view text) {
  std::u32string out;
  // The byte count bounds the number of code points, since each takes at least one byte.
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) out.push_back(NextCodePoint(text, at));
  return out;
}

std::string EncodeUtf8(std::u32string_view text) {
  std::string out;
  for (char32_t c : text) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

