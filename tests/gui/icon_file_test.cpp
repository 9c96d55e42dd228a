// Tests for ReadIconFile: the program's own icon, a hand-made bitmap per bit
// depth, and broken files that must be refused with EInvalidGraphic.
#include "gui/icon_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "gui/exceptions.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Appends v as two bytes, low byte first, so 0x1234 becomes 0x34, 0x12; higher bits are dropped.
void Put16(Bytes& b, unsigned v) {
  b.push_back(static_cast<unsigned char>(v));
  b.push_back(static_cast<unsigned char>(v >> 8));
}
// Appends v as four bytes, low byte first, the layout every multi-byte field of the icon directory
// and bitmap header uses here.
void Put32(Bytes& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<unsigned char>(v >> (8 * i)));
}
// Overwrites four bytes at `at` in an already built file, low byte first, so a test can damage one
// field; `at + 3` must lie inside b.
void Set32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<unsigned char>(v >> (8 * i));
}
// Two-byte counterpart of Set32, used for the directory's image count and the header's planes and
// bit count.
void Set16(Bytes& b, std::size_t at, unsigned v) {
  b[at] = static_cast<unsigned char>(v);
  b[at + 1] = static_cast<unsigned char>(v >> 8);
}

// One image as it sits in the file: `colour` and `mask` are the stored rows,
// bottom row first, each already padded to 4 bytes.
struct Bitmap {
  int width = 2;
  int height = 2;
  // Written both into the directory entry and into the bitmap header, so the two always agree
  // unless a test edits one of them.
  unsigned bits = 4;
  // Written as four bytes each, whatever the bit depth; its length is not checked against `bits`
  // or `colours_used`.
  std::vector<std::uint32_t> palette;  // 0xRRGGBB
  // Stored as given; the palette-cut-short case sets it to 0 and expects the reader then to want
  // 16 colours for 4 bits, that is 2 to the bit count.
  std::uint32_t colours_used = 0;      // the header's field
  Bytes colour;
  Bytes mask;  // empty: no mask stored
};

// Builds one image as stored in the file: a 40-byte header, then the palette, the colour rows and
// the mask; the header's offsets are 4 width, 8 height, 12 planes, 14 bit count, 16 compression,
// 20 data size and 32 colours used.
Bytes ImageBytes(const Bitmap& bm) {
  Bytes b;
  Put32(b, 40);
  Put32(b, static_cast<std::uint32_t>(bm.width));
  // The stored height counts colour rows and mask rows together, so a 2-pixel-high image is
  // written as 4.
  Put32(b, static_cast<std::uint32_t>(bm.height * 2));
  Put16(b, 1);
  Put16(b, bm.bits);
  Put32(b, 0);  // compression
  // The data size covers colour and mask bytes only: 8 + 8 = 16 for Small4Bit.
  Put32(b, static_cast<std::uint32_t>(bm.colour.size() + bm.mask.size()));
  // The two pixels-per-metre fields and, below, the important-colours field are written as zero.
  Put32(b, 0);
  Put32(b, 0);
  Put32(b, bm.colours_used);
  Put32(b, 0);
  for (std::uint32_t c : bm.palette) Put32(b, c);  // little-endian: B, G, R, 0
  b.insert(b.end(), bm.colour.begin(), bm.colour.end());
  b.insert(b.end(), bm.mask.begin(), bm.mask.end());
  return b;
}

// Builds a whole icon file: the 6-byte header (reserved 0, type 1, image count), a 16-byte
// directory entry per image, then the images back to back in the same order.
Bytes IconFile(const std::vector<Bitmap>& images) {
  Bytes dir;
  Put16(dir, 0);
  Put16(dir, 1);
  Put16(dir, static_cast<unsigned>(images.size()));
  Bytes data;
  // Data begins right after the directory: with one image at byte 22, with two at byte 38.
  std::uint32_t offset = static_cast<std::uint32_t>(6 + 16 * images.size());
  for (const Bitmap& bm : images) {
    const Bytes image = ImageBytes(bm);
    // A side of 256 does not fit in a byte and is written as 0.
    dir.push_back(static_cast<unsigned char>(bm.width % 256));
    dir.push_back(static_cast<unsigned char>(bm.height % 256));
    // Colour count byte: 2 for 1 bit, 16 for 4 bits, and 0 from 8 bits up; it does not follow the
    // palette's real length.
    dir.push_back(bm.bits < 8 ? static_cast<unsigned char>(1u << bm.bits) : 0);
    dir.push_back(0);
    // Entry bytes 4 to 15: planes, bit count, image size at entry offset 8 and file offset at
    // entry offset 12, the fields the broken-file cases edit.
    Put16(dir, 1);
    Put16(dir, bm.bits);
    Put32(dir, static_cast<std::uint32_t>(image.size()));
    Put32(dir, offset);
    offset += static_cast<std::uint32_t>(image.size());
    data.insert(data.end(), image.begin(), image.end());
  }
  // The directory and the image data become one buffer, the directory first.
  dir.insert(dir.end(), data.begin(), data.end());
  return dir;
}

// 2 x 2, 4 bits per pixel, three-colour palette, bottom-left masked.
Bitmap Small4Bit() {
  // Result, top row first: red, green; then transparent, red.
  Bitmap bm;
  bm.bits = 4;
  bm.palette = {0x0000FF, 0x00FF00, 0xFF0000};
  bm.colours_used = 3;
  // The high nibble is the left pixel: 0x02 gives palette entries 0 and 2, 0x21 gives 2 and 1.
  bm.colour = {0x02, 0, 0, 0,   // bottom: 0, 2
               0x21, 0, 0, 0};  // top: 2, 1
  // One bit per pixel, most significant bit leftmost, rows padded to 4 bytes: 0x80 marks the
  // bottom row's left pixel as transparent.
  bm.mask = {0x80, 0, 0, 0, 0x00, 0, 0, 0};
  return bm;
}

// 2 x 2, 24 bits per pixel, bottom-right masked.
Bitmap Small24Bit() {
  Bitmap bm;
  // Result, top row first: 0xFF112233, 0xFF445566; then 0xFF778899 and a transparent pixel.
  bm.bits = 24;
  // Each pixel is blue, green, red: 0x99, 0x88, 0x77 reads as 0x778899; the row holds 6 bytes plus
  // 2 bytes of padding.
  bm.colour = {0x99, 0x88, 0x77, 0xCC, 0xBB, 0xAA, 0, 0,   // bottom
               0x33, 0x22, 0x11, 0x66, 0x55, 0x44, 0, 0};  // top
  // 0x40 is the second bit, so the bottom row's right pixel is transparent.
  bm.mask = {0x40, 0, 0, 0, 0x00, 0, 0, 0};
  return bm;
}

// 90 bytes: 6 of header, 16 of entry, 40 of bitmap header, 12 of palette, 8 of colour rows and 8
// of mask.
Bytes Small4BitFile() { return IconFile({Small4Bit()}); }

// Tries the path under NUBREL_SOURCE_DIR (or "."), then the path as given from the working
// directory; if neither opens, the stream is in a failed state and the result is empty.
Bytes ReadSourceFile(const std::string& relative) {
#ifdef NUBREL_SOURCE_DIR
  const std::string root = NUBREL_SOURCE_DIR;
#else
  const std::string root = ".";
#endif
  std::ifstream in(root + "/" + relative, std::ios::binary);
  if (!in) in.open(relative, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Depends on the real icon file; when it is missing the test fails with a message instead of
// decoding an empty buffer.
TEST(IconFile, ReadsTheProgramIcon) {
  const Bytes file = ReadSourceFile("app/icons/nubrel.ico");
  ASSERT_FALSE(file.empty()) << "app/icons/nubrel.ico not found";
  const platform::icon_image icon = ReadIconFile(file);
  ASSERT_EQ(icon.width, 32);
  ASSERT_EQ(icon.height, 32);
  ASSERT_EQ(icon.argb.size(), 32u * 32u);
  // argb holds rows top row first, one 0xAARRGGBB value per pixel, so pixel (x, y) lies at y * 32
  // + x.
  auto at = [&](int x, int y) { return icon.argb[static_cast<std::size_t>(y * 32 + x)]; };
  // Outside the die is clear; the front face is opaque white with a black
  // centre pip, and its outline is black.
  EXPECT_EQ(at(0, 0), 0u);
  EXPECT_EQ(at(31, 31), 0u);
  EXPECT_EQ(at(31, 0), 0u);
  EXPECT_EQ(at(4, 10), 0xFFFFFFFFu);
  EXPECT_EQ(at(12, 18), 0xFF000000u);
  EXPECT_EQ(at(2, 20), 0xFF000000u);
}

// One hand-made image and the pixels ReadIconFile must return for it.
struct DepthCase {
  const char* name;
  Bitmap bitmap;
  std::vector<std::uint32_t> expected;  // top row first
};

// Every case is a single-image file, so it tests only decoding, not the choice between entries.
TEST(IconFile, DecodesEachBitDepth) {
  std::vector<DepthCase> cases;
  {
    Bitmap bm;
    // Bits are read from the most significant one: 0x40 gives bottom pixels 0, 1; 0x80 gives top
    // pixels 1, 0; mask 0x40 on the top row clears the top-right pixel.
    bm.bits = 1;
    bm.palette = {0x102030, 0xA0B0C0};
    bm.colour = {0x40, 0, 0, 0,   // bottom: 0, 1
                 0x80, 0, 0, 0};  // top: 1, 0
    bm.mask = {0x00, 0, 0, 0, 0x40, 0, 0, 0};  // top-right
    cases.push_back({"1 bit", bm, {0xFFA0B0C0, 0x00000000, 0xFF102030, 0xFFA0B0C0}});
  }
  // Only three palette entries are stored because colours_used is 3, although 4 bits could index
  // 16.
  cases.push_back({"4 bits, short palette", Small4Bit(),
                   {0xFFFF0000, 0xFF00FF00, 0x00000000, 0xFFFF0000}});
  {
    Bitmap bm;
    bm.bits = 8;
    // A full 256-entry palette in which only the four indices used carry distinct colours, so a
    // wrong index shows as 0.
    bm.palette.assign(256, 0);
    bm.palette[0] = 0x010203;
    bm.palette[7] = 0x070707;
    bm.palette[200] = 0xC8C8C8;
    bm.palette[255] = 0xFEDCBA;
    bm.colour = {0xFF, 0x00, 0, 0,   // bottom: 255, 0
                 0xC8, 0x07, 0, 0};  // top: 200, 7
    // An all-zero mask leaves every pixel opaque with alpha 0xFF.
    bm.mask = {0, 0, 0, 0, 0, 0, 0, 0};
    cases.push_back({"8 bits", bm, {0xFFC8C8C8, 0xFF070707, 0xFFFEDCBA, 0xFF010203}});
  }
  cases.push_back({"24 bits", Small24Bit(), {0xFF112233, 0xFF445566, 0xFF778899, 0x00000000}});
  {
    Bitmap bm;
    // 32-bit pixels are blue, green, red, alpha; alpha is kept as stored, including 0 on the
    // bottom-left pixel, whose colour is still returned.
    bm.bits = 32;
    bm.colour = {0x99, 0x88, 0x77, 0x00, 0xCC, 0xBB, 0xAA, 0x01,   // bottom
                 0x33, 0x22, 0x11, 0x80, 0x66, 0x55, 0x44, 0xFF};  // top
    // 0xC0 would mask both pixels of each row; the expected pixels show it has no effect.
    bm.mask = {0xC0, 0, 0, 0, 0xC0, 0, 0, 0};  // ignored: the image has alpha
    cases.push_back({"32 bits with alpha", bm, {0x80112233, 0xFF445566, 0x00778899, 0x01AABBCC}});
    // Without a mask the file is 8 bytes shorter and the header's data size shrinks with it; the
    // pixels are the same.
    bm.mask.clear();
    cases.push_back({"32 bits without a mask", bm,
                     {0x80112233, 0xFF445566, 0x00778899, 0x01AABBCC}});
  }
  {
    Bitmap bm;
    bm.bits = 32;
    // Every alpha byte is 0 here, so the image counts as having no alpha and the pixels come out
    // opaque except where the mask is set.
    bm.colour = {0x99, 0x88, 0x77, 0, 0xCC, 0xBB, 0xAA, 0,
                 0x33, 0x22, 0x11, 0, 0x66, 0x55, 0x44, 0};
    bm.mask = {0x00, 0, 0, 0, 0x80, 0, 0, 0};  // top-left
    // The masked top-left pixel becomes 0x00000000 entirely, its colour dropped, unlike the
    // alpha-0 pixel in the alpha case above.
    cases.push_back({"32 bits, all alpha zero: mask applies", bm,
                     {0x00000000, 0xFF445566, 0xFF778899, 0xFFAABBCC}});
  }
  {
    // Three pixels wide: 24-bit rows of 9 bytes padded to 12, and the
    // colour in the padding must not leak into the picture.
    Bitmap bm;
    bm.width = 3;
    bm.height = 1;
    bm.bits = 24;
    // Bytes 1, 2, 3 are blue, green, red, so the first pixel is 0xFF030201; the three 0xEE bytes
    // are padding.
    bm.colour = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0xEE, 0xEE, 0xEE};
    // 0x20 is the third bit, so the third pixel is transparent.
    bm.mask = {0x20, 0, 0, 0};
    cases.push_back({"24 bits, padded row", bm, {0xFF030201, 0xFF060504, 0x00000000}});
  }

  // SCOPED_TRACE tags each failure with the case name, since every case runs in one test.
  for (const DepthCase& c : cases) {
    SCOPED_TRACE(c.name);
    const platform::icon_image icon = ReadIconFile(IconFile({c.bitmap}));
    EXPECT_EQ(icon.width, c.bitmap.width);
    EXPECT_EQ(icon.height, c.bitmap.height);
    EXPECT_EQ(icon.argb, c.expected);
  }
}

// Both 2 x 2 entries share the largest size; the 24-bit one has more bits than the 4-bit one and
// must be chosen; the 1 x 1 entry must lose on size.
TEST(IconFile, PicksTheLargestEntry) {
  Bitmap one;
  one.width = 1;
  one.height = 1;
  one.bits = 8;
  // Every palette entry is 0x123456, so picking this entry would show in the pixels.
  one.palette.assign(256, 0x123456);
  one.colour = {0, 0, 0, 0};
  one.mask = {0, 0, 0, 0};
  // Same size as the 24-bit one but fewer bits: the 24-bit one wins.
  const Bytes file = IconFile({one, Small24Bit(), Small4Bit()});
  const platform::icon_image icon = ReadIconFile(file);
  EXPECT_EQ(icon.width, 2);
  EXPECT_EQ(icon.argb,
            (std::vector<std::uint32_t>{0xFF112233, 0xFF445566, 0xFF778899, 0x00000000}));

  // A 256-pixel side is written as 0 in the directory and still counts as
  // the largest.
  Bitmap big;
  // A 256-pixel row at 1 bit is exactly 32 bytes, already a multiple of 4, so no padding; all bits
  // 1 pick the white entry, and a zero mask keeps it opaque.
  big.width = 256;
  big.height = 1;
  big.bits = 1;
  big.palette = {0x000000, 0xFFFFFF};
  big.colour.assign(32, 0xFF);
  big.mask.assign(32, 0x00);
  // The wide entry comes second and its directory byte is 0, so a reader taking 0 as the smallest
  // would pick the 2 x 2 image instead.
  const platform::icon_image wide = ReadIconFile(IconFile({Small24Bit(), big}));
  EXPECT_EQ(wide.width, 256);
  EXPECT_EQ(wide.height, 1);
  EXPECT_EQ(wide.argb, std::vector<std::uint32_t>(256, 0xFFFFFFFF));
}

// Offsets into Small4BitFile(): the directory entry starts at 6, the bitmap
// header at 22, the palette at 62, colour rows at 74, the mask at 82.
constexpr std::size_t kEntry = 6;
// Bitmap header of the only image: 6 bytes of file header plus one 16-byte entry.
constexpr std::size_t kImage = 22;

// A damaged file and a fragment its exception message must contain.
struct BrokenCase {
  const char* name;
  std::function<Bytes()> make;
  const char* message;  // part of what the exception must say
};

// Starts every edit from a fresh copy of the good 90-byte file, so cases never affect one another.
Bytes Changed(std::function<void(Bytes&)> change) {
  Bytes b = Small4BitFile();
  change(b);
  return b;
}

// Each case damages one thing in an otherwise valid file; the message fragment pins down which
// check refused it, with the entry index where one applies.
TEST(IconFile, RefusesBrokenFiles) {
  const std::vector<BrokenCase> cases = {
      {"empty", [] { return Bytes{}; }, "too short"},
      {"five bytes", [] { return Bytes{0, 0, 1, 0, 1}; }, "too short"},
      {"reserved field", [] { return Changed([](Bytes& b) { b[0] = 1; }); }, "reserved"},
      {"cursor type", [] { return Changed([](Bytes& b) { b[2] = 2; }); }, "type is 2"},
      {"no images", [] { return Changed([](Bytes& b) { Set16(b, 4, 0); }); }, "no images"},
      {"directory too long", [] { return Changed([](Bytes& b) { Set16(b, 4, 6); }); },
       "directory of 6 entries extends past the end"},
      {"directory cut short", [] { return Bytes{0, 0, 1, 0, 1, 0, 32, 32, 16}; },
       "extends past the end"},
      {"offset past end",
       [] { return Changed([](Bytes& b) { Set32(b, kEntry + 12, 1000); }); },
       "entry 0 extends past the end of the file"},
      {"size past end", [] { return Changed([](Bytes& b) { Set32(b, kEntry + 8, 91); }); },
       "entry 0 extends past the end of the file"},
      {"offset + size wraps 32 bits",
       [] {
         // 0xFFFFFFF0 + 0x20 wraps to 0x10 in 32 bits, a sum that would seem to fit inside the
         // 90-byte file; only arithmetic that keeps the carry refuses it.
         return Changed([](Bytes& b) {
           Set32(b, kEntry + 8, 0xFFFFFFF0u);
           Set32(b, kEntry + 12, 0x20);
         });
       },
       "entry 0 extends past the end of the file"},
      {"offset in the directory",
       [] { return Changed([](Bytes& b) { Set32(b, kEntry + 12, 4); }); },
       "entry 0 overlaps the directory"},
      {"second entry broken",
       [] {
         // The first entry stays valid, so the reader must check every entry, not only the first
         // or the chosen one.
         Bytes b = IconFile({Small4Bit(), Small24Bit()});
         // Size field of the second entry: 6 bytes of header, 16 of the first entry, then offset
         // 8.
         Set32(b, kEntry + 16 + 8, 0x7FFFFFFFu);
         return b;
       },
       "entry 1 extends past the end of the file"},
      {"entry too small", [] { return Changed([](Bytes& b) { Set32(b, kEntry + 8, 39); }); },
       "too small for a bitmap header"},
      {"core header", [] { return Changed([](Bytes& b) { Set32(b, kImage, 12); }); },
       "unsupported bitmap header of 12 bytes"},
      {"header past entry",
       [] { return Changed([](Bytes& b) { Set32(b, kImage, 0xFFFFFFFFu); }); },
       "bitmap header extends past the entry"},
      {"width 0", [] { return Changed([](Bytes& b) { Set32(b, kImage + 4, 0); }); },
       "width 0 is outside"},
      {"width 257", [] { return Changed([](Bytes& b) { Set32(b, kImage + 4, 257); }); },
       "width 257 is outside"},
      {"negative width",
       [] { return Changed([](Bytes& b) { Set32(b, kImage + 4, 0xFFFFFFFEu); }); },
       "width -2 is outside"},
      {"odd height", [] { return Changed([](Bytes& b) { Set32(b, kImage + 8, 3); }); },
       "height 3 is not twice"},
      {"height 0", [] { return Changed([](Bytes& b) { Set32(b, kImage + 8, 0); }); },
       "height 0 is not twice"},
      {"top-down height",
       [] { return Changed([](Bytes& b) { Set32(b, kImage + 8, 0xFFFFFFFCu); }); },
       "height -4 is not twice"},
      {"most negative height",
       [] { return Changed([](Bytes& b) { Set32(b, kImage + 8, 0x80000000u); }); },
       "height -2147483648 is not twice"},
      {"height 2 x 257", [] { return Changed([](Bytes& b) { Set32(b, kImage + 8, 514); }); },
       "height 514 is not twice"},
      {"two planes", [] { return Changed([](Bytes& b) { Set16(b, kImage + 12, 2); }); },
       "2 planes"},
      {"2 bits", [] { return Changed([](Bytes& b) { Set16(b, kImage + 14, 2); }); },
       "unsupported bit count of 2"},
      {"16 bits", [] { return Changed([](Bytes& b) { Set16(b, kImage + 14, 16); }); },
       "unsupported bit count of 16"},
      {"0 bits", [] { return Changed([](Bytes& b) { Set16(b, kImage + 14, 0); }); },
       "unsupported bit count of 0"},
      {"RLE compression", [] { return Changed([](Bytes& b) { Set32(b, kImage + 16, 2); }); },
       "compression 2"},
      {"palette larger than the bit count allows",
       [] { return Changed([](Bytes& b) { Set32(b, kImage + 32, 17); }); }, "17 palette colours"},
      {"huge palette count",
       [] { return Changed([](Bytes& b) { Set32(b, kImage + 32, 0xFFFFFFFFu); }); },
       "4294967295 palette colours"},
      {"palette cut short",
       [] {
         // With colours_used 0 the reader expects 16 colours, 64 bytes, but the entry is cut to 52
         // bytes: the header plus 3 colours.
         Bitmap bm = Small4Bit();
         bm.colours_used = 0;  // 16 colours expected, 3 stored, and no rows after
         Bytes image = ImageBytes(bm);
         image.resize(40 + 3 * 4);
         Bytes b = IconFile({bm});
         // The entry's size is made to match the shortened image, so the directory itself is
         // consistent and only the palette check can fail.
         Set32(b, kEntry + 8, static_cast<std::uint32_t>(image.size()));
         // Cuts the file at byte 74, where the entry ends.
         b.resize(kImage + image.size());
         return b;
       },
       "palette extends past the entry"},
      {"colour rows cut short",
       [] {
         // 40 + 12 + 7 = 59 bytes: the palette is whole but the colour rows need 8 bytes and get
         // 7.
         Bytes b = Small4BitFile();
         Set32(b, kEntry + 8, 40 + 12 + 7);
         b.resize(kImage + 40 + 12 + 7);
         return b;
       },
       "colour bitmap extends past the entry"},
      {"mask cut short",
       [] {
         // 40 + 12 + 8 + 7 = 67 bytes: header, palette and colour rows are whole, and the mask
         // gets 7 of its 8 bytes.
         Bytes b = Small4BitFile();
         Set32(b, kEntry + 8, 40 + 12 + 8 + 7);
         b.resize(kImage + 40 + 12 + 8 + 7);
         return b;
       },
       "AND mask extends past the entry"},
      {"index beyond a short palette",
       [] { return Changed([](Bytes& b) { b[kImage + 40 + 12] = 0x05; }); },
       "uses colour 5 of a 3-colour palette"},
      {"PNG entry",
       [] {
         // The PNG signature overwrites the start of the bitmap header, so the entry must be
         // recognised as PNG before it is read as a bitmap.
         return Changed([](Bytes& b) {
           const unsigned char png[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
           std::copy(std::begin(png), std::end(png), b.begin() + kImage);
         });
       },
       "entry 0 is a PNG image"},
  };

  // Each case must throw EInvalidGraphic; any other exception escapes the test and fails it, and a
  // normal return is reported as a failure.
  for (const BrokenCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes file = c.make();
    try {
      ReadIconFile(file);
      ADD_FAILURE() << "no exception";
    } catch (const EInvalidGraphic& e) {
      const std::string message = e.what();
      // Every message must start with the "Icon file: " prefix and also contain the case's
      // fragment.
      EXPECT_NE(message.find("Icon file: "), std::string::npos) << message;
      EXPECT_NE(message.find(c.message), std::string::npos) << message;
    }
  }
}

// Random damage to real and hand-made files: every result is either a
// well-formed image or EInvalidGraphic (run under a sanitizer, this also
// proves that no damaged file makes the reader step outside its input).
TEST(IconFile, SurvivesRandomDamage) {
  // Two hand-made seeds always; the real icon is added only if it can be read.
  std::vector<Bytes> seeds = {Small4BitFile(), IconFile({Small24Bit()})};
  const Bytes real = ReadSourceFile("app/icons/nubrel.ico");
  if (!real.empty()) seeds.push_back(real);

  // A fixed seed makes every damaged file, and so any failure, reproducible.
  std::mt19937 random(20240611);
  int decoded = 0;
  for (int round = 0; round < 3000; ++round) {
    // Seeds are used in turn, so each gets about the same number of rounds.
    Bytes b = seeds[static_cast<std::size_t>(round) % seeds.size()];
    // Each round applies 1 to 4 edits to its copy.
    const int edits = 1 + static_cast<int>(random() % 4);
    for (int e = 0; e < edits && !b.empty(); ++e) {
      // Damage the headers most of the time, where the decisions are made.
      const std::size_t span = random() % 4 != 0 ? std::min<std::size_t>(b.size(), 70) : b.size();
      const std::size_t at = random() % span;
      // Replace a byte, flip one bit of it, or cut the file there; a cut can empty the file, which
      // ends the edits.
      switch (random() % 3) {
        case 0: b[at] = static_cast<unsigned char>(random()); break;
        case 1: b[at] ^= static_cast<unsigned char>(1u << (random() % 8)); break;
        default: b.resize(at); break;
      }
    }
    try {
      // A file that decodes must still yield sides of 1 to 256 pixels and exactly width times
      // height pixels; EInvalidGraphic is an accepted outcome.
      const platform::icon_image icon = ReadIconFile(b);
      ++decoded;
      ASSERT_GE(icon.width, 1);
      ASSERT_LE(icon.width, 256);
      ASSERT_GE(icon.height, 1);
      ASSERT_LE(icon.height, 256);
      ASSERT_EQ(icon.argb.size(), static_cast<std::size_t>(icon.width * icon.height));
    } catch (const EInvalidGraphic&) {
    }
  }
  // Harmless damage (to pixels, palette, unused fields) must still decode.
  EXPECT_GT(decoded, 0);
}

}  // namespace
