// What every text backend shares: the cache of faces, the glyph cache of
// each face, and the search for the em size that fills a cell.
#include "platform/font_face.h"

#include <algorithm>
#include <map>
#include <tuple>

#include "platform/font_backend.h"

namespace platform {

font_face::~font_face() = default;

std::shared_ptr<font_face> font_face::get(const std::string& family, bool bold, bool italic,
                                          int pixel_size) {
  using key = std::tuple<std::string, bool, bool, int>;
  static std::map<key, std::shared_ptr<font_face>> cache;
  if (pixel_size < 1) pixel_size = 1;
  const key k{family, bold, italic, pixel_size};
  if (const auto it = cache.find(k); it != cache.end()) return it->second;

  std::shared_ptr<font_face> face(new font_face());
  const text_backend::opened_face opened = text_backend::open_face(family, bold, italic, pixel_size);
  face->handle_ = {opened.handle, text_backend::close_face};
  face->ascent_ = opened.ascent;
  face->descent_ = opened.descent;
  cache.emplace(k, face);
  return face;
}

int font_face::em_size_for_cell_height(const std::string& family, bool bold, bool italic,
                                       int cell_height) {
  int em = std::max(1, cell_height);
  while (em > 1 && get(family, bold, italic, em)->cell_height() > cell_height) --em;
  return em;
}

const glyph_mask& font_face::glyph(char32_t c) {
  if (const auto it = glyphs_.find(c); it != glyphs_.end()) return it->second;
  return glyphs_.emplace(c, text_backend::render_glyph(*handle_, c)).first->second;
}

}  // namespace platform
