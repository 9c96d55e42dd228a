// The graphic class registry and the reading of stored picture data.
#include "gui/picture.h"

#include <map>
#include <string>

#include "gui/description.h"
#include "gui/exceptions.h"
#include "gui/published.h"

namespace {

// Function-local static, so the registry exists on first use. std::less<> lets find take a
// string_view without building a std::string.
std::map<std::string, TGraphicFactory, std::less<>>& GraphicClasses() {
  static std::map<std::string, TGraphicFactory, std::less<>> classes;
  return classes;
}

}  // namespace

const TClassInfo& TGraphic::StaticClass() {
  static const TClassInfo info{"TGraphic", &TPersistent::StaticClass(), {}, nullptr};
  return info;
}

void RegisterGraphicClass(std::string_view name, TGraphicFactory factory) {
  // Registering a name again replaces its earlier factory.
  GraphicClasses()[std::string(name)] = factory;
}

TGraphicFactory FindGraphicClass(std::string_view name) {
  const auto it = GraphicClasses().find(name);
  // Returns null for an unregistered name; SetData turns that into an EReadError.
  return it == GraphicClasses().end() ? nullptr : it->second;
}

namespace {

std::span<const std::uint8_t> PictureData(const TValue& v) {
  // The Data property accepts only binary stored values; anything else is refused with EReadError.
  if (v.kind != TValue::Kind::Binary) throw EReadError("expected binary picture data, found " + v.Describe());
  return v.bytes;
}

}  // namespace

const TClassInfo& TPicture::StaticClass() {
  static const TClassInfo info{
      "TPicture",
      &TPersistent::StaticClass(),
      {Property<&TPicture::SetData, PictureData>("Data")},
      nullptr};
  return info;
}

void TPicture::SetGraphic(std::unique_ptr<TGraphic> graphic) {
  graphic_ = std::move(graphic);
  // OnChange runs after the swap, also when the new graphic is null.
  if (OnChange) OnChange();
}

void TPicture::SetData(std::span<const std::uint8_t> data) {
  if (data.empty()) throw EReadError("the picture data is empty");
  const std::size_t name_len = data[0];
  // For the name "TIcon" (5 characters), the header is 1 + 5 + 4 = 10 bytes; with exactly 10 bytes
  // the stream is empty.
  if (data.size() < 1 + name_len + 4) {
    throw EReadError("the picture data ends inside its header");
  }
  const std::string_view name(reinterpret_cast<const char*>(data.data() + 1), name_len);
  const std::uint8_t* len_bytes = data.data() + 1 + name_len;
  // The top byte is widened to 32 bits before its 24-bit shift.
  const std::uint32_t stream_len = len_bytes[0] | (len_bytes[1] << 8) | (len_bytes[2] << 16) |
                                   (static_cast<std::uint32_t>(len_bytes[3]) << 24);
  const std::size_t available = data.size() - (1 + name_len + 4);
  // The stream must fill the rest exactly, so trailing bytes are refused too.
  if (stream_len != available) {
    throw EReadError("the picture data says its stream holds " + std::to_string(stream_len) +
                     " bytes, but " + std::to_string(available) + " follow");
  }
  const TGraphicFactory factory = FindGraphicClass(name);
  if (!factory) throw EReadError("unknown picture class " + std::string(name));
  std::unique_ptr<TGraphic> graphic = factory();
  // A loader's EReadError passes through unchanged; any other Exception is rewrapped with its
  // message.
  try {
    graphic->LoadFromStream(data.subspan(1 + name_len + 4));
  } catch (const EReadError&) {
    throw;
  } catch (const Exception& e) {
    throw EReadError(e.what());
  }
  // Reached only after a successful load, so a failed read leaves the previous graphic in place.
  SetGraphic(std::move(graphic));
}
