// The entry points that the fuzz targets and the regression tests share:
// each takes untrusted bytes to one of the program's readers. An input the
// reader refuses ends in the library's own exception, which is caught here;
// anything else (another exception, a crash, a sanitizer report) escapes and
// is a fault.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace fuzz_entry {

// The result of one input, for tests that want to know which way it went.
enum class outcome { accepted, refused };

// A stored window description, read as the program reads its form into a
// fresh main window, TForm1 (its fields, its handlers FormCreate and
// btn1Click, and TJPEGImage pictures known), on a headless application of its own: fonts measured and controls scaled,
// OnCreate run, then shown (at most 1024 x 768), painted once and destroyed.
// Refused only when reading fails; a paint that fails goes to the
// application's message box, as in the program.
outcome ReadDescription(std::span<const std::uint8_t> bytes);
// A JPEG stream: TJPEGImage::LoadFromStream, then Bitmap() to decode it.
outcome DecodeJpeg(std::span<const std::uint8_t> bytes);
// An icon file through ReadIconFile.
outcome ReadIcon(std::span<const std::uint8_t> bytes);
// What the session bus sends once the handshake is done: messages back to
// back, each read and its body read as the status connection reads it; and
// the same bytes as a bus address. Each message's path, and its first string
// argument (or its member) as an event name, also go to what the AT-SPI
// module reads from the accessibility bus: paths of nodes and event names.
// The same bytes then go, after the handshake's OK, to the status
// connection itself over a socket. Accepted when every byte was read into
// whole messages.
outcome ReadBusMessages(std::span<const std::uint8_t> bytes);

}  // namespace fuzz_entry
