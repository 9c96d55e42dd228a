// TFont: the font a control draws its text in, and its measures. The
// platform picks and rasterises the face from the font's name and style;
// TCanvas draws the text.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "gui/classes.h"
#include "gui/colors.h"

enum TFontStyle : unsigned { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
using TFontStyles = unsigned;

constexpr int ANSI_CHARSET = 0;
constexpr int DEFAULT_CHARSET = 1;
constexpr int RUSSIAN_CHARSET = 204;

// Fonts are at most this many pixels high.
constexpr int kMaxFontPixels = 2048;

namespace platform {
class font_face;
}

class TFont : public TPersistent {
 public:
  TFont();
  ~TFont() override;

  static const TClassInfo& StaticClass();
  const TClassInfo& ClassType() const override { return StaticClass(); }

  // Negative heights are the character height in pixels (the em square),
  // positive ones the cell height including internal leading.
  int Height() const { return height_; }
  void SetHeight(int height);
  const std::string& Name() const { return name_; }
  void SetName(std::string name);
  TFontStyles Style() const { return style_; }
  void SetStyle(TFontStyles style);
  TColor Color() const { return color_; }
  void SetColor(TColor color);
  int Charset() const { return charset_; }
  void SetCharset(int charset) { charset_ = charset; }
  // Points at the pixels per inch the font was described at.
  int Size() const;
  void SetSize(int points);
  int PixelsPerInch() const { return pixels_per_inch_; }
  void SetPixelsPerInch(int ppi) { pixels_per_inch_ = ppi < 1 ? 1 : ppi > 10000 ? 10000 : ppi; }

  void Assign(const TFont& other);
  std::function<void()> OnChange;

  // The cell height of a line of this font: ascent plus descent, each rounded.
  int TextHeight(std::string_view utf8) const;
  int TextWidth(std::string_view utf8) const;
  // The platform's face for the name, style and height, resolved on first
  // use; throws Exception when no face can be had.
  platform::font_face& Face() const;

 private:
  void Changed();

  int height_ = -11;
  std::string name_ = "Tahoma";
  TFontStyles style_ = 0;
  TColor color_ = clWindowText;
  int charset_ = DEFAULT_CHARSET;
  int pixels_per_inch_ = 96;  // 1 .. 10000
  mutable std::shared_ptr<platform::font_face> face_;  // resolved on first use
};
