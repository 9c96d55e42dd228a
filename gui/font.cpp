// TFont's properties and its measures, taken from the platform's face.
#include "gui/font.h"

#include "gui/description.h"
#include "gui/exceptions.h"
#include "gui/property_values.h"
#include "gui/published.h"

#include <algorithm>
#include <stdexcept>
#include "gui/utf8.h"
#include "platform/font_face.h"

TFont::TFont() = default;
TFont::~TFont() = default;

namespace {

constexpr auto kCharsets = EnumTable<int>("unknown character set", {{"DEFAULT_CHARSET", DEFAULT_CHARSET},
                                                                   {"ANSI_CHARSET", ANSI_CHARSET},
                                                                   {"RUSSIAN_CHARSET", RUSSIAN_CHARSET}});

// A character set's number, or its name.
int CharsetValue(const TValue& v) {
  // An integer is taken as a character set number as it stands, without the table.
  if (v.kind == TValue::Kind::Integer) return v.AsInt();
  return EnumValue<kCharsets>(v);
}

// A height may have either sign, since the sign chooses em or cell height. A size must be at least
// 1.
int HeightValue(const TValue& v) { return IntInRange(v, -kMaxFontPixels, kMaxFontPixels, "a font height"); }
int SizeValue(const TValue& v) { return IntInRange(v, 1, kMaxFontPixels, "a font size"); }

const std::string& NameValue(const TValue& v) {
  // AsString already rejects non-strings; this also rejects an empty name.
  if (v.AsString().empty()) throw EReadError("a font needs a name");
  return v.AsString();
}

constexpr auto kFontStyles = EnumTable<TFontStyle>("unknown font style",
                                                   {{"fsBold", fsBold},
                                                    {"fsItalic", fsItalic},
                                                    {"fsUnderline", fsUnderline},
                                                    {"fsStrikeOut", fsStrikeOut}},
                                                   "a set of styles");

}  // namespace

const TClassInfo& TFont::StaticClass() {
  static const TClassInfo info{"TFont",
                               &TPersistent::StaticClass(),
                               {
                                   Property<&TFont::SetCharset, CharsetValue>("Charset"),
                                   Property<&TFont::SetColor, ColorValue>("Color"),
                                   Property<&TFont::SetHeight, HeightValue>("Height"),
                                   Property<&TFont::SetSize, SizeValue>("Size"),
                                   Property<&TFont::SetName, NameValue>("Name"),
                                   Property<&TFont::SetStyle, SetValue<kFontStyles>>("Style"),
                               },
                               nullptr};
  return info;
}

// The cached face depends on the name, style and height, so a change drops it, and the next Face()
// resolves it again.
void TFont::Changed() {
  face_.reset();
  if (OnChange) OnChange();
}

void TFont::SetHeight(int height) {
  // Setters called from code get the same bound as the description's reader. An unchanged value
  // neither drops the face nor fires OnChange.
  height = std::clamp(height, -kMaxFontPixels, kMaxFontPixels);
  if (height == height_) return;
  height_ = height;
  Changed();
}

void TFont::SetName(std::string name) {
  if (name == name_) return;
  name_ = std::move(name);
  Changed();
}

void TFont::SetStyle(TFontStyles style) {
  if (style == style_) return;
  style_ = style;
  Changed();
}

// Colour plays no part in the face, so the face is kept and only OnChange fires.
void TFont::SetColor(TColor color) {
  if (color == color_) return;
  color_ = color;
  if (OnChange) OnChange();
}

int TFont::Size() const {
  // Either sign is read as a pixel count. Points are rounded to the nearest: a height of -11 at 96
  // ppi gives (792 + 48) / 96 = 8.
  const long long h = height_ < 0 ? -static_cast<long long>(height_) : height_;
  return static_cast<int>((h * 72 + pixels_per_inch_ / 2) / pixels_per_inch_);
}

void TFont::SetSize(int points) {
  // Rounds to the nearest pixel: 8 points at 96 ppi gives (768 + 36) / 72 = 11, stored as -11. The
  // cap is applied before negating.
  const long long pixels = (static_cast<long long>(points) * pixels_per_inch_ + 36) / 72;
  SetHeight(-static_cast<int>(std::min<long long>(pixels, kMaxFontPixels)));
}

// Copies pixels per inch too, so Size() reads the same as the source's. It always drops the face
// and fires OnChange, even when nothing differed.
void TFont::Assign(const TFont& other) {
  height_ = other.height_;
  name_ = other.name_;
  style_ = other.style_;
  color_ = other.color_;
  charset_ = other.charset_;
  pixels_per_inch_ = other.pixels_per_inch_;
  Changed();
}

// A negative height is the em size directly. A positive one asks the platform which em gives that
// cell height. The cache is mutable so that const measures can resolve it. The platform's
// runtime_error is rethrown as Exception, the class library's own kind.
platform::font_face& TFont::Face() const {
  if (!face_) {
    const bool bold = style_ & fsBold;
    const bool italic = style_ & fsItalic;
    try {
      const int em = height_ < 0
                         ? -height_
                         : platform::font_face::em_size_for_cell_height(name_, bold, italic, height_);
      face_ = platform::font_face::get(name_, bold, italic, em);
    } catch (const std::runtime_error& e) {
      throw Exception(e.what());
    }
  }
  return *face_;
}

// The text is ignored: every string is one cell high.
int TFont::TextHeight(std::string_view) const { return Face().cell_height(); }

int TFont::TextWidth(std::string_view utf8) const {
  platform::font_face& face = Face();
  int width = 0;
  // Sums each code point's advance with no kerning. NextCodePoint moves `at` forward past the code
  // point it decodes.
  for (std::size_t at = 0; at < utf8.size();) width += face.glyph(NextCodePoint(utf8, at)).advance;
  return width;
}
