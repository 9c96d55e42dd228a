// One resolved, sized font face with its glyph cache; shared by every TFont
// that asks for the same name, style and pixel size.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "gui/graphics.h"

class FontFace {
 public:
  struct Glyph {
    int left = 0;     // from the pen position to the bitmap's first column
    int top = 0;      // from the baseline up to the bitmap's first row
    int width = 0;
    int height = 0;
    int advance = 0;  // whole pixels
    std::vector<std::uint8_t> coverage;  // 0..255, rows top first
  };

  // Resolves `family` through fontconfig; throws Exception when no face can
  // be had. `pixel_size` is the em size in pixels.
  static std::shared_ptr<FontFace> Get(const std::string& family, bool bold, bool italic,
                                       int pixel_size);
  // The em size that gives a cell of `cell_height` pixels in that family.
  static int EmSizeForCellHeight(const std::string& family, bool bold, bool italic,
                                 int cell_height);
  ~FontFace();

  int Ascent() const { return ascent_; }
  int Descent() const { return descent_; }
  int CellHeight() const { return ascent_ + descent_; }
  const std::string& File() const { return file_; }
  const Glyph& GlyphFor(char32_t c);
  int TextWidth(std::string_view utf8);

 private:
  FontFace() = default;
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::string file_;
  int ascent_ = 0;
  int descent_ = 0;
  std::unordered_map<char32_t, Glyph> glyphs_;
};
