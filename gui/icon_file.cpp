// ICO reader: the directory, then one BMP-in-ICO image (BITMAPINFOHEADER with
// doubled height, optional palette, colour rows bottom-up, 1-bpp AND mask).
#include "gui/icon_file.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "gui/exceptions.h"

namespace {

constexpr std::size_t kDirectorySize = 6;
constexpr std::size_t kEntrySize = 16;
constexpr std::size_t kInfoHeaderSize = 40;
constexpr std::int64_t kMaxSide = 256;

[[noreturn]] void Fail(const std::string& what) {
  throw EInvalidGraphic("Icon file: " + what);
}

[[noreturn]] void FailEntry(std::size_t index, const std::string& what) {
  Fail("entry " + std::to_string(index) + " " + what);
}

// Little-endian fields. Callers check the range first; the check here is the
// last line of defence so that a mistake there throws instead of reading
// past the end.
std::uint32_t ReadLe(std::span<const unsigned char> bytes, std::size_t pos,
                     std::size_t width) {
  if (pos > bytes.size() || bytes.size() - pos < width) Fail("is truncated");
  std::uint32_t value = 0;
  for (std::size_t i = width; i-- > 0;) value = (value << 8) | bytes[pos + i];
  return value;
}
std::uint16_t Le16(std::span<const unsigned char> bytes, std::size_t pos) {
  return static_cast<std::uint16_t>(ReadLe(bytes, pos, 2));
}
std::uint32_t Le32(std::span<const unsigned char> bytes, std::size_t pos) {
  return ReadLe(bytes, pos, 4);
}
std::int32_t LeS32(std::span<const unsigned char> bytes, std::size_t pos) {
  const std::uint32_t u = Le32(bytes, pos);
  // Two's complement without relying on an implementation-defined cast.
  return u <= 0x7FFFFFFFu ? static_cast<std::int32_t>(u)
                          : -static_cast<std::int32_t>(~u) - 1;
}

struct DirectoryEntry {
  int width = 0;   // 1..256, from the directory (0 there means 256)
  int height = 0;
  int bit_count = 0;
  std::uint32_t size = 0;
  std::uint32_t offset = 0;
};

// The index of the entry to decode; checks every entry's extent on the way,
// since a directory that points outside the file is a broken file.
std::size_t PickLargest(std::span<const unsigned char> bytes,
                        std::vector<DirectoryEntry>& entries) {
  const std::uint16_t reserved = Le16(bytes, 0);
  const std::uint16_t type = Le16(bytes, 2);
  const std::uint16_t count = Le16(bytes, 4);
  if (reserved != 0) Fail("reserved header field is " + std::to_string(reserved) + ", not 0");
  if (type != 1) Fail("resource type is " + std::to_string(type) + ", not 1 (icon)");
  if (count == 0) Fail("contains no images");
  // count is at most 65535, so this cannot overflow.
  const std::size_t directory_end = kDirectorySize + kEntrySize * count;
  if (directory_end > bytes.size()) {
    Fail("directory of " + std::to_string(count) + (count == 1 ? " entry" : " entries") +
         " extends past the end of the file");
  }

  entries.clear();
  entries.reserve(count);
  std::size_t best = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t at = kDirectorySize + kEntrySize * i;
    DirectoryEntry e;
    e.width = bytes[at] == 0 ? 256 : bytes[at];
    e.height = bytes[at + 1] == 0 ? 256 : bytes[at + 1];
    e.bit_count = Le16(bytes, at + 6);
    e.size = Le32(bytes, at + 8);
    e.offset = Le32(bytes, at + 12);
    // 64-bit sums: offset + size of two 32-bit values cannot wrap.
    const std::uint64_t end = std::uint64_t{e.offset} + e.size;
    if (e.offset < directory_end) FailEntry(i, "overlaps the directory");
    if (end > bytes.size()) FailEntry(i, "extends past the end of the file");
    entries.push_back(e);

    const DirectoryEntry& b = entries[best];
    const long area = long{e.width} * e.height;
    const long best_area = long{b.width} * b.height;
    if (area > best_area || (area == best_area && e.bit_count > b.bit_count)) best = i;
  }
  return best;
}

// Bitmap fields and derived sizes, all checked against the entry's bytes.
struct Layout {
  int width = 0;
  int height = 0;  // of the image, i.e. half the header's height
  int bit_count = 0;
  std::size_t palette_at = 0;
  std::size_t palette_colours = 0;
  std::size_t pixels_at = 0;
  std::size_t xor_stride = 0;
  std::size_t mask_at = 0;
  std::size_t and_stride = 0;
  bool has_mask = false;
};

Layout ReadLayout(std::span<const unsigned char> image, std::size_t index) {
  static constexpr std::array<unsigned char, 8> kPngSignature = {
      0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (image.size() >= kPngSignature.size() &&
      std::equal(kPngSignature.begin(), kPngSignature.end(), image.begin())) {
    FailEntry(index, "is a PNG image; only bitmap icon entries are supported");
  }
  if (image.size() < kInfoHeaderSize) {
    FailEntry(index, "is " + std::to_string(image.size()) +
                         " bytes, too small for a bitmap header");
  }
  const std::uint32_t header_size = Le32(image, 0);
  if (header_size < kInfoHeaderSize) {
    FailEntry(index, "has an unsupported bitmap header of " + std::to_string(header_size) +
                         " bytes");
  }
  if (header_size > image.size()) FailEntry(index, "bitmap header extends past the entry");

  const std::int64_t width = LeS32(image, 4);
  const std::int64_t doubled_height = LeS32(image, 8);
  const std::uint16_t planes = Le16(image, 12);
  const std::uint16_t bit_count = Le16(image, 14);
  const std::uint32_t compression = Le32(image, 16);
  const std::uint32_t colours_used = Le32(image, 32);

  if (width < 1 || width > kMaxSide) {
    FailEntry(index, "width " + std::to_string(width) + " is outside 1..256");
  }
  // The height covers the colour bitmap and the mask, so it is twice the
  // image's; a negative (top-down) height has no meaning in an icon.
  if (doubled_height < 2 || doubled_height > 2 * kMaxSide || doubled_height % 2 != 0) {
    FailEntry(index, "bitmap height " + std::to_string(doubled_height) +
                         " is not twice an image height of 1..256");
  }
  if (planes != 1) FailEntry(index, "has " + std::to_string(planes) + " planes, not 1");
  if (bit_count != 1 && bit_count != 4 && bit_count != 8 && bit_count != 24 &&
      bit_count != 32) {
    FailEntry(index, "has an unsupported bit count of " + std::to_string(bit_count));
  }
  if (compression != 0) {
    FailEntry(index, "uses compression " + std::to_string(compression) +
                         "; only uncompressed bitmaps are supported");
  }

  Layout l;
  l.width = static_cast<int>(width);
  l.height = static_cast<int>(doubled_height / 2);
  l.bit_count = bit_count;
  l.palette_at = header_size;
  if (bit_count <= 8) {
    const std::uint32_t full = 1u << bit_count;
    if (colours_used > full) {
      FailEntry(index, "claims " + std::to_string(colours_used) + " palette colours at " +
                           std::to_string(bit_count) + " bits per pixel");
    }
    l.palette_colours = colours_used == 0 ? full : colours_used;
  }
  // Every size below is bounded: width, height <= 256, bit count <= 32,
  // palette <= 256 entries and header_size <= image.size().
  const std::size_t palette_bytes = 4 * l.palette_colours;
  l.xor_stride = (static_cast<std::size_t>(l.width) * bit_count + 31) / 32 * 4;
  l.and_stride = (static_cast<std::size_t>(l.width) + 31) / 32 * 4;
  const std::size_t rows = static_cast<std::size_t>(l.height);
  if (image.size() - l.palette_at < palette_bytes) {
    FailEntry(index, "palette extends past the entry");
  }
  l.pixels_at = l.palette_at + palette_bytes;
  if (image.size() - l.pixels_at < l.xor_stride * rows) {
    FailEntry(index, "colour bitmap extends past the entry");
  }
  l.mask_at = l.pixels_at + l.xor_stride * rows;
  l.has_mask = image.size() - l.mask_at >= l.and_stride * rows;
  // A 32-bit image carries its own alpha, so some writers leave the mask out.
  if (!l.has_mask && bit_count != 32) FailEntry(index, "AND mask extends past the entry");
  return l;
}

std::uint32_t Rgb(unsigned r, unsigned g, unsigned b) { return (r << 16) | (g << 8) | b; }

}  // namespace

platform::icon_image ReadIconFile(std::span<const unsigned char> bytes) {
  if (bytes.size() < kDirectorySize) {
    Fail("is " + std::to_string(bytes.size()) + " bytes, too short for an icon header");
  }
  std::vector<DirectoryEntry> entries;
  const std::size_t index = PickLargest(bytes, entries);
  const DirectoryEntry& entry = entries[index];
  const std::span<const unsigned char> image = bytes.subspan(entry.offset, entry.size);
  const Layout l = ReadLayout(image, index);

  std::vector<std::uint32_t> palette(l.palette_colours);
  for (std::size_t i = 0; i < palette.size(); ++i) {
    const std::size_t at = l.palette_at + 4 * i;  // blue, green, red, unused
    palette[i] = Rgb(image[at + 2], image[at + 1], image[at]);
  }

  platform::icon_image out;
  out.width = l.width;
  out.height = l.height;
  out.argb.resize(static_cast<std::size_t>(l.width) * static_cast<std::size_t>(l.height));
  const std::size_t w = static_cast<std::size_t>(l.width);
  const std::size_t h = static_cast<std::size_t>(l.height);
  bool any_alpha = false;

  for (std::size_t y = 0; y < h; ++y) {
    // Rows are stored bottom-up.
    const std::size_t row = l.pixels_at + (h - 1 - y) * l.xor_stride;
    std::uint32_t* dst = &out.argb[y * w];
    for (std::size_t x = 0; x < w; ++x) {
      std::uint32_t pixel = 0;
      if (l.bit_count <= 8) {
        const std::size_t bit = x * static_cast<std::size_t>(l.bit_count);
        const unsigned bits = static_cast<unsigned>(l.bit_count);
        // The leftmost pixel is in the byte's high bits.
        const unsigned shift = 8u - static_cast<unsigned>(bit % 8) - bits;
        const std::size_t colour = (image[row + bit / 8] >> shift) & ((1u << bits) - 1u);
        if (colour >= palette.size()) {
          FailEntry(index, "pixel " + std::to_string(x) + "," + std::to_string(y) +
                               " uses colour " + std::to_string(colour) + " of a " +
                               std::to_string(palette.size()) + "-colour palette");
        }
        pixel = 0xFF000000u | palette[colour];
      } else if (l.bit_count == 24) {
        const std::size_t at = row + 3 * x;
        pixel = 0xFF000000u | Rgb(image[at + 2], image[at + 1], image[at]);
      } else {
        const std::size_t at = row + 4 * x;
        const std::uint32_t alpha = image[at + 3];
        any_alpha = any_alpha || alpha != 0;
        pixel = (alpha << 24) | Rgb(image[at + 2], image[at + 1], image[at]);
      }
      dst[x] = pixel;
    }
  }

  const bool use_mask = l.bit_count != 32 || (!any_alpha && l.has_mask);
  if (l.bit_count == 32 && !any_alpha) {
    // Old-style 32-bit icon: the alpha bytes are padding, so the pixels are
    // opaque unless the mask says otherwise.
    for (std::uint32_t& p : out.argb) p |= 0xFF000000u;
  }
  if (use_mask) {
    for (std::size_t y = 0; y < h; ++y) {
      const std::size_t row = l.mask_at + (h - 1 - y) * l.and_stride;
      for (std::size_t x = 0; x < w; ++x) {
        if ((image[row + x / 8] >> (7 - x % 8)) & 1u) out.argb[y * w + x] = 0;
      }
    }
  }
  return out;
}
