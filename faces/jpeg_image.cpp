// The JPEG picture over libjpeg. libjpeg reports fatal errors by longjmp, so
// every call into it sits in a plain function with no C++ objects to unwind:
// the jump lands there, the library is cleaned up, and only then does the
// caller throw.
#include "faces/jpeg_image.h"

#include <csetjmp>
#include <cstdio>
// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>
#include <jerror.h>

#include <string>

namespace {

// Pictures larger than these are refused at load rather than decoded: the
// bitmap for the largest takes 64 MiB.
constexpr int kMaxSide = 8192;
constexpr long kMaxPixels = 4096L * 4096L;
// The most libjpeg may take for its own working buffers.
constexpr long kMaxLibraryMemory = 64L * 1024 * 1024;

struct ErrorManager {
  jpeg_error_mgr base;
  std::jmp_buf jump;
  int code;
};

extern "C" void ExitOnError(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
  err->code = cinfo->err->msg_code;
  std::longjmp(err->jump, 1);
}
// Warnings and trace messages are dropped without a word.
extern "C" void DropMessage(j_common_ptr, int) {}
extern "C" void DropOutput(j_common_ptr) {}

// Reads from memory; running out of data is a fatal error rather than the
// silent fake end-of-image some readers insert, so a cut-off stream fails.
extern "C" void InitSource(j_decompress_ptr) {}
extern "C" boolean FillInput(j_decompress_ptr cinfo) {
  cinfo->err->msg_code = JERR_INPUT_EOF;
  cinfo->err->error_exit(reinterpret_cast<j_common_ptr>(cinfo));
  return FALSE;
}
extern "C" void SkipInput(j_decompress_ptr cinfo, long count) {
  jpeg_source_mgr* src = cinfo->src;
  if (count <= 0) return;
  if (static_cast<unsigned long>(count) > src->bytes_in_buffer) {
    src->next_input_byte += src->bytes_in_buffer;
    src->bytes_in_buffer = 0;
    FillInput(cinfo);
    return;
  }
  src->next_input_byte += count;
  src->bytes_in_buffer -= static_cast<std::size_t>(count);
}
extern "C" void TermSource(j_decompress_ptr) {}

struct Header {
  int width;
  int height;
  bool grayscale;
  bool multiple_scans;
};

void SetUp(jpeg_decompress_struct& cinfo, ErrorManager& err, jpeg_source_mgr& src,
           const std::uint8_t* data, std::size_t size) {
  cinfo.err = jpeg_std_error(&err.base);
  err.base.error_exit = ExitOnError;
  err.base.emit_message = DropMessage;
  err.base.output_message = DropOutput;
  err.code = 0;
  src.next_input_byte = data;
  src.bytes_in_buffer = size;
  src.init_source = InitSource;
  src.fill_input_buffer = FillInput;
  src.skip_input_data = SkipInput;
  src.resync_to_restart = jpeg_resync_to_restart;
  src.term_source = TermSource;
}

// Creates the decompressor over `src` and reads up to the first scan. Called
// after setjmp: a fatal error jumps back through here, which holds nothing
// to unwind.
void OpenStream(jpeg_decompress_struct& cinfo, jpeg_source_mgr& src) {
  jpeg_create_decompress(&cinfo);
  cinfo.mem->max_memory_to_use = kMaxLibraryMemory;
  cinfo.src = &src;
  jpeg_read_header(&cinfo, TRUE);
}

// What a failed call returns: the library's message code, never 0.
int FailureCode(const ErrorManager& err) { return err.code == 0 ? -1 : err.code; }

// Returns 0, or the library's message code when it failed.
int ReadHeader(const std::uint8_t* data, std::size_t size, Header* out) {
  jpeg_decompress_struct cinfo;
  ErrorManager err;
  jpeg_source_mgr src;
  SetUp(cinfo, err, src, data, size);
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return FailureCode(err);
  }
  OpenStream(cinfo, src);
  out->width = static_cast<int>(cinfo.image_width);
  out->height = static_cast<int>(cinfo.image_height);
  out->grayscale = cinfo.jpeg_color_space == JCS_GRAYSCALE;
  out->multiple_scans = jpeg_has_multiple_scans(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return 0;
}

// Decodes into `pixels` (width x height of 0x00RRGGBB, already allocated);
// rows decoded before a failure stay. Returns 0 or the message code.
int DecodeInto(const std::uint8_t* data, std::size_t size, std::uint32_t* pixels, int width,
               int height, JSAMPLE* row) {
  jpeg_decompress_struct cinfo;
  ErrorManager err;
  jpeg_source_mgr src;
  SetUp(cinfo, err, src, data, size);
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return FailureCode(err);
  }
  OpenStream(cinfo, src);
  cinfo.scale_num = 1;
  cinfo.scale_denom = 1;
  cinfo.dct_method = JDCT_FLOAT;  // not every build's default: set it
  cinfo.do_fancy_upsampling = TRUE;
  cinfo.do_block_smoothing = TRUE;
  cinfo.out_color_space = JCS_RGB;
  cinfo.quantize_colors = FALSE;
  cinfo.buffered_image = FALSE;
  jpeg_start_decompress(&cinfo);
  if (static_cast<int>(cinfo.output_width) != width || cinfo.output_components != 3) {
    jpeg_destroy_decompress(&cinfo);
    return -1;
  }
  while (cinfo.output_scanline < cinfo.output_height) {
    const int y = static_cast<int>(cinfo.output_scanline);
    JSAMPROW rows[1] = {row};
    if (jpeg_read_scanlines(&cinfo, rows, 1) != 1) break;
    if (y >= height) continue;
    std::uint32_t* out = pixels + static_cast<std::size_t>(y) * width;
    for (int x = 0; x < width; ++x) {
      out[x] = (static_cast<std::uint32_t>(row[3 * x]) << 16) |
               (static_cast<std::uint32_t>(row[3 * x + 1]) << 8) | row[3 * x + 2];
    }
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return 0;
}


}  // namespace

EJPEG::EJPEG(int code) : Exception("JPEG error #" + std::to_string(code)), code_(code) {}

const TClassInfo& TJPEGImage::StaticClass() {
  static const TClassInfo info{"TJPEGImage", &TGraphic::StaticClass(), {}, nullptr};
  return info;
}

void TJPEGImage::LoadFromStream(std::span<const std::uint8_t> stream) {
  Header header{};
  const int code = ReadHeader(stream.data(), stream.size(), &header);
  if (code != 0) throw EJPEG(code);
  if (header.width <= 0 || header.height <= 0 || header.width > kMaxSide ||
      header.height > kMaxSide || static_cast<long>(header.width) * header.height > kMaxPixels) {
    throw EInvalidGraphic("JPEG picture of " + std::to_string(header.width) + " x " +
                          std::to_string(header.height) + " pixels is too large");
  }
  stream_.assign(stream.begin(), stream.end());
  width_ = header.width;
  height_ = header.height;
  grayscale_ = header.grayscale;
  multiple_scans_ = header.multiple_scans;
  bitmap_.reset();
  decode_count_ = 0;
}

void TJPEGImage::Decode() {
  bitmap_ = std::make_unique<TBitmap>(width_, height_);
  ++decode_count_;
  std::vector<JSAMPLE> row(static_cast<std::size_t>(width_) * 3);
  const int code = DecodeInto(stream_.data(), stream_.size(), bitmap_->Data(),
                              width_, height_, row.data());
  if (code != 0) throw EJPEG(code);
}

const TBitmap& TJPEGImage::Bitmap() {
  if (!bitmap_) Decode();
  return *bitmap_;
}

void TJPEGImage::Draw(TCanvas& canvas, int x, int y) {
  if (stream_.empty()) return;
  if (!bitmap_) Decode();
  canvas.Draw(x, y, *bitmap_);
}

void RegisterJPEGImage() {
  RegisterGraphicClass("TJPEGImage", [] { return std::unique_ptr<TGraphic>(new TJPEGImage()); });
}
