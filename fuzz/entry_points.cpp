// The three readers of untrusted bytes, each behind one entry point.
#include "fuzz/entry_points.h"

#include <memory>

#include "faces/jpeg_image.h"
#include "gui/application.h"
#include "gui/description.h"
#include "gui/exceptions.h"
#include "gui/extctrls.h"
#include "gui/icon_file.h"
#include "gui/published.h"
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
  TImage* img1 = nullptr;
  TImage* img2 = nullptr;
  TImage* img3 = nullptr;
  TImage* img4 = nullptr;
  TImage* img5 = nullptr;
  TImage* img6 = nullptr;
  int created = 0;
  int clicks = 0;
  void FormCreate(TObject*) { ++created; }
  void btn1Click(TObject*) { ++clicks; }

  TFuzzForm(TFormHost& host, TComponent* owner) : TForm(host, owner) {}

  static const TClassInfo& StaticClass() {
    static const TClassInfo info{
        "TFuzzForm",
        &TForm::StaticClass(),
        {},
        nullptr,
        {
            FieldInfo<&TFuzzForm::btn1>("btn1"),
            FieldInfo<&TFuzzForm::pnl1>("pnl1"),
            FieldInfo<&TFuzzForm::img1>("img1"),
            FieldInfo<&TFuzzForm::img2>("img2"),
            FieldInfo<&TFuzzForm::img3>("img3"),
            FieldInfo<&TFuzzForm::img4>("img4"),
            FieldInfo<&TFuzzForm::img5>("img5"),
            FieldInfo<&TFuzzForm::img6>("img6"),
        },
        {
            MethodInfo<&TFuzzForm::FormCreate>("FormCreate"),
            MethodInfo<&TFuzzForm::btn1Click>("btn1Click"),
        }};
    return info;
  }
  const TClassInfo& ClassType() const override { return StaticClass(); }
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
    TFuzzForm form(*Application, Application);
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
