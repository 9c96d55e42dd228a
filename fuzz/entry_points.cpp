// The three readers of untrusted bytes, each behind one entry point.
#include "fuzz/entry_points.h"

#include <memory>

#include "faces/jpeg_image.h"
#include "gui/application.h"
#include "gui/description.h"
#include "gui/exceptions.h"
#include "gui/extctrls.h"
#include "gui/icon_file.h"
#include "gui/reader.h"
#include "gui/stdctrls.h"
#include "platform/headless/headless_display.h"

namespace {

// A form shaped like the main window: its eight fields and two handlers, so
// that the real description (with the root's class renamed) reads into it.
class TFuzzForm : public TForm {
 public:
  TButton* btn1 = nullptr;
  TPanel* pnl1 = nullptr;
  TImage* img[6] = {};
  int created = 0;
  int clicks = 0;

  explicit TFuzzForm(TComponent* owner) : TForm(owner) {}

  static const TClassInfo& StaticClass() {
    static const TClassInfo info{
        "TFuzzForm",
        &TForm::StaticClass(),
        {},
        nullptr,
        {
            {"btn1", &TButton::StaticClass(),
             [](TComponent& r, TComponent* c) { Self(r).btn1 = static_cast<TButton*>(c); },
             [](const TComponent& r) { return Self(r).btn1 != nullptr; }},
            {"pnl1", &TPanel::StaticClass(),
             [](TComponent& r, TComponent* c) { Self(r).pnl1 = static_cast<TPanel*>(c); },
             [](const TComponent& r) { return Self(r).pnl1 != nullptr; }},
            ImageField<0>("img1"),
            ImageField<1>("img2"),
            ImageField<2>("img3"),
            ImageField<3>("img4"),
            ImageField<4>("img5"),
            ImageField<5>("img6"),
        },
        {
            {"FormCreate", [](TComponent& r, TObject*) { ++Self(r).created; }},
            {"btn1Click", [](TComponent& r, TObject*) { ++Self(r).clicks; }},
        }};
    return info;
  }
  const TClassInfo& ClassType() const override { return StaticClass(); }

 private:
  static TFuzzForm& Self(TComponent& r) { return static_cast<TFuzzForm&>(r); }
  static const TFuzzForm& Self(const TComponent& r) { return static_cast<const TFuzzForm&>(r); }
  template <int I>
  static TFieldInfo ImageField(std::string_view name) {
    return {name, &TImage::StaticClass(),
            [](TComponent& r, TComponent* c) { Self(r).img[I] = static_cast<TImage*>(c); },
            [](const TComponent& r) { return Self(r).img[I] != nullptr; }};
  }
};

// One headless application for the whole run, as the program has one.
void EnsureApplication() {
  static const bool ready = [] {
    Application->Initialize(std::make_unique<platform::headless_display>());
    RegisterJPEGImage();
    return true;
  }();
  (void)ready;
}

}  // namespace

namespace fuzz_entry {

outcome ReadDescription(std::span<const std::uint8_t> bytes) {
  EnsureApplication();
  try {
    const TObjectDescription description = ParseDescription(bytes);
    TFuzzForm form(Application);
    ReadComponent(form, description);
    return outcome::accepted;
  } catch (const Exception&) {
    return outcome::refused;
  }
}

outcome DecodeJpeg(std::span<const std::uint8_t> bytes) {
  try {
    TJPEGImage image;
    image.LoadFromStream(bytes);
    image.Bitmap();
    return outcome::accepted;
  } catch (const Exception&) {
    return outcome::refused;
  }
}

outcome ReadIcon(std::span<const std::uint8_t> bytes) {
  try {
    const platform::icon_image icon = ReadIconFile(bytes);
    if (icon.width < 1 || icon.width > 256 || icon.height < 1 || icon.height > 256 ||
        icon.argb.size() != static_cast<std::size_t>(icon.width) * icon.height) {
      __builtin_trap();
    }
    return outcome::accepted;
  } catch (const Exception&) {
    return outcome::refused;
  }
}

}  // namespace fuzz_entry
