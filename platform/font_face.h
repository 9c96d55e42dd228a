// A font face resolved by the platform and sized in pixels: its cell metrics,
// the advances of its glyphs and their coverage masks. The class library
// measures with it and blends the masks itself; nothing here draws.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace platform {

// One glyph rasterised at the face's size.
struct glyph_mask {
  int left = 0;     // from the pen position to the mask's first column
  int top = 0;      // from the baseline up to the mask's first row
  int width = 0;
  int height = 0;
  int advance = 0;  // whole pixels
  std::vector<std::uint8_t> coverage;  // 0..255, width * height, rows top first
};

namespace text_backend {
struct face_handle;
}

// Faces are shared: every request for the same family, style and em size
// gets the same face while it is in use, and each face renders a glyph once.
class font_face {
 public:
  // Resolves `family` to an installed face at `pixel_size` (the em size in
  // pixels, at least 1); throws std::runtime_error when no face can be had.
  static std::shared_ptr<font_face> get(const std::string& family, bool bold, bool italic,
                                        int pixel_size);
  // The largest em size whose cell is at most `cell_height` pixels (1 when
  // none is that small).
  static int em_size_for_cell_height(const std::string& family, bool bold, bool italic,
                                     int cell_height);
  // How many faces the cache holds: every face in use, and a few idle ones.
  static std::size_t cached_faces();

  font_face(const font_face&) = delete;
  font_face& operator=(const font_face&) = delete;
  ~font_face();

  // Above and below the baseline, each rounded to whole pixels as the
  // platform's text metrics round them.
  int ascent() const { return ascent_; }
  int descent() const { return descent_; }
  int cell_height() const { return ascent_ + descent_; }
  // The glyph of code point `c`; an empty mask with no advance when the face
  // cannot render it. The reference stays valid as long as the face.
  const glyph_mask& glyph(char32_t c);

 private:
  font_face() = default;

  std::unique_ptr<text_backend::face_handle, void (*)(text_backend::face_handle*)> handle_{
      nullptr, nullptr};
  int ascent_ = 0;
  int descent_ = 0;
  std::unordered_map<char32_t, glyph_mask> glyphs_;
};

}  // namespace platform
