// The verbs each platform's text backend provides to font_face: open a sized
// face, render one glyph, close the face. One implementation file a
// platform (fontconfig + FreeType here); font_face.cpp holds what they share.
#pragma once

#include <string>

#include "platform/font_face.h"

namespace platform::text_backend {

struct opened_face {
  face_handle* handle = nullptr;  // owned by the caller; give it to close_face
  int ascent = 0;                 // whole pixels above the baseline
  int descent = 0;                // whole pixels below it
};

// Finds the platform's face for the family and style and sizes it to an em
// of `pixel_size` pixels; throws std::runtime_error, saying what is missing,
// when it cannot.
opened_face open_face(const std::string& family, bool bold, bool italic, int pixel_size);
// The glyph of `c`, rendered as the platform's font settings ask; an empty
// mask when the face cannot render it.
glyph_mask render_glyph(face_handle& face, char32_t c);
void close_face(face_handle* face);

}  // namespace platform::text_backend
