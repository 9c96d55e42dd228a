// Pictures: TGraphic is any drawable image kind, TPicture holds one and reads
// it from stored picture data, whose first field names the graphic's class.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string_view>

#include "gui/classes.h"
#include "gui/graphics.h"

class TGraphic : public TPersistent {
 public:
  static const TClassInfo& StaticClass();
  const TClassInfo& ClassType() const override { return StaticClass(); }

  virtual int Width() const = 0;
  virtual int Height() const = 0;
  virtual bool Empty() const = 0;
  // Draws at natural size with the top-left corner at (x, y).
  virtual void Draw(TCanvas& canvas, int x, int y) = 0;
  // Takes the graphic's own stream; throws on data it cannot use.
  virtual void LoadFromStream(std::span<const std::uint8_t> stream) = 0;
};

using TGraphicFactory = std::unique_ptr<TGraphic> (*)();
void RegisterGraphicClass(std::string_view name, TGraphicFactory factory);
TGraphicFactory FindGraphicClass(std::string_view name);

class TPicture : public TPersistent {
 public:
  static const TClassInfo& StaticClass();
  const TClassInfo& ClassType() const override { return StaticClass(); }

  TGraphic* Graphic() const { return graphic_.get(); }
  void SetGraphic(std::unique_ptr<TGraphic> graphic);
  int Width() const { return graphic_ ? graphic_->Width() : 0; }
  int Height() const { return graphic_ ? graphic_->Height() : 0; }

  // Stored picture data: the graphic's class name as a length byte and its
  // characters, the stream's length as 32-bit little-endian, the stream.
  // Throws EReadError saying what is wrong with it.
  void SetData(std::span<const std::uint8_t> data);

  std::function<void()> OnChange;

 private:
  std::unique_ptr<TGraphic> graphic_;
};
