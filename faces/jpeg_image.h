// TJPEGImage: a picture held as its JPEG stream. Loading reads only the
// header; the first draw decodes the whole image once, and every later draw
// reuses that bitmap.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "gui/exceptions.h"
#include "gui/picture.h"

// A fatal error of the JPEG library; the message is "JPEG error #<code>".
class EJPEG : public Exception {
 public:
  explicit EJPEG(int code);
  int Code() const { return code_; }

 private:
  int code_;
};

class TJPEGImage : public TGraphic {
 public:
  static const TClassInfo& StaticClass();
  const TClassInfo& ClassType() const override { return StaticClass(); }

  int Width() const override { return width_; }
  int Height() const override { return height_; }
  bool Empty() const override { return stream_.empty(); }
  bool Grayscale() const { return grayscale_; }
  bool MultipleScans() const { return multiple_scans_; }
  // Decodes on the first call; a failed decoding leaves the bitmap as far as
  // it got and is not tried again.
  void Draw(TCanvas& canvas, int x, int y) override;
  void LoadFromStream(std::span<const std::uint8_t> stream) override;

  // The decoded bitmap, decoding first if it has not been tried yet.
  const TBitmap& Bitmap();
  // How many times the stream was decoded: 0 until first drawn, then 1.
  int DecodeCount() const { return decode_count_; }

 private:
  void Decode();

  std::vector<std::uint8_t> stream_;
  int width_ = 0;
  int height_ = 0;
  bool grayscale_ = false;
  bool multiple_scans_ = false;
  std::unique_ptr<TBitmap> bitmap_;
  int decode_count_ = 0;
};

// Makes "TJPEGImage" known to stored picture data.
void RegisterJPEGImage();
