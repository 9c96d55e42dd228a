// Reading Windows icon (.ico) files into 0xAARRGGBB pixels, for window icons
// and for pictures stored as icons.
#pragma once

#include <span>

#include "platform/display.h"

// Decodes the largest image in the ICO file `bytes` (largest by the
// directory's width x height, then by its bit count; the first such entry on
// a tie). Supports bitmap entries of 1, 4, 8, 24 and 32 bits per pixel:
// below 32 bits a set bit in the AND mask makes the pixel 0x00000000 and
// every other pixel is opaque; at 32 bits the image's own alpha is used, or,
// when every alpha byte is zero (an old-style icon), the AND mask as above.
// Pixels come back top row first.
//
// Throws EInvalidGraphic, saying what is wrong, for PNG-compressed entries
// and for any malformed input; it never reads outside `bytes`, and what it
// allocates is bounded by 256 x 256 pixels.
platform::icon_image ReadIconFile(std::span<const unsigned char> bytes);
