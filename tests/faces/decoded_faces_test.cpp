// The six faces decode to exactly the same pixels on every build: the
// decoder's settings (DCT method, upsampling, smoothing) are part of what a
// face looks like, and a build default that differs would change it.
#include <gtest/gtest.h>

#include <cstdint>
#include <ios>

#include "faces/jpeg_image.h"
#include "tests/support/face_reading.h"
#include "tests/support/png_writer.h"

namespace {

// CRC-32 of each decoded face's 0x00RRGGBB pixels, rows top first, each
// pixel as four little-endian bytes.
std::uint32_t PixelChecksum(const TBitmap& b) {
  std::uint32_t crc = 0;
  for (int y = 0; y < b.Height(); ++y) {
    for (int x = 0; x < b.Width(); ++x) {
      const std::uint32_t p = b.Pixel(x, y);
      const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(p), static_cast<std::uint8_t>(p >> 8),
                                     static_cast<std::uint8_t>(p >> 16), static_cast<std::uint8_t>(p >> 24)};
      crc = test_support::Crc32(bytes, 4, crc);
    }
  }
  return crc;
}

TEST(DecodedFaces, EachFaceDecodesToTheSamePixelsAsEver) {
  const std::uint32_t expected[6] = {0xA0FA424C, 0x0FFAF62D, 0x74FB553A,
                                     0xA1B9D934, 0xE22F18B3, 0x20F7C6DE};
  for (int face = 1; face <= 6; ++face) {
    SCOPED_TRACE(face);
    TJPEGImage image;
    image.LoadFromStream(ReadFaceFile(face));
    const std::uint32_t crc = PixelChecksum(image.Bitmap());
    EXPECT_EQ(crc, expected[face - 1]) << std::hex << "0x" << crc;
  }
}

}  // namespace
