// What every text backend shares: the cache of faces, the glyph cache of
// each face, and the search for the em size that fills a cell.
#include "platform/font_face.h"

#include <algorithm>
#include <map>
#include <tuple>

#include "platform/font_backend.h"

namespace platform {

font_face::~font_face() = default;

namespace {

using face_key = std::tuple<std::string, bool, bool, int>;

// Faces that nobody but the cache holds are kept up to this many, so that a
// font asked for at many sizes (a search, a description that sets many)
// does not keep every size open.
constexpr std::size_t kMaxIdleFaces = 8;

std::map<face_key, std::shared_ptr<font_face>>& face_cache() {
  static std::map<face_key, std::shared_ptr<font_face>> cache;
  return cache;
}

void drop_idle_faces(const face_key& keep) {
  auto& cache = face_cache();
  std::size_t idle = 0;
  for (const auto& [k, face] : cache) idle += face.use_count() == 1 && k != keep;
  for (auto it = cache.begin(); it != cache.end() && idle > kMaxIdleFaces;) {
    if (it->second.use_count() == 1 && it->first != keep) {
      it = cache.erase(it);
      --idle;
    } else {
      ++it;
    }
  }
}

}  // namespace

std::shared_ptr<font_face> font_face::get(const std::string& family, bool bold, bool italic,
                                          int pixel_size) {
  auto& cache = face_cache();
  if (pixel_size < 1) pixel_size = 1;
  const face_key k{family, bold, italic, pixel_size};
  if (const auto it = cache.find(k); it != cache.end()) return it->second;

  std::shared_ptr<font_face> face(new font_face());
  const text_backend::opened_face opened = text_backend::open_face(family, bold, italic, pixel_size);
  face->handle_ = {opened.handle, text_backend::close_face};
  face->ascent_ = opened.ascent;
  face->descent_ = opened.descent;
  cache.emplace(k, face);
  drop_idle_faces(k);
  return face;
}

std::size_t font_face::cached_faces() { return face_cache().size(); }

int font_face::em_size_for_cell_height(const std::string& family, bool bold, bool italic,
                                       int cell_height) {
  // The cell grows with the em size, so the largest em whose cell fits is
  // found by bisection: lo always fits (or is 1), hi + 1 never does.
  int lo = 1;
  int hi = std::max(1, cell_height);
  while (lo < hi) {
    const int mid = lo + (hi - lo + 1) / 2;
    if (get(family, bold, italic, mid)->cell_height() > cell_height) {
      hi = mid - 1;
    } else {
      lo = mid;
    }
  }
  return lo;
}

const glyph_mask& font_face::glyph(char32_t c) {
  if (const auto it = glyphs_.find(c); it != glyphs_.end()) return it->second;
  return glyphs_.emplace(c, text_backend::render_glyph(*handle_, c)).first->second;
}

}  // namespace platform
