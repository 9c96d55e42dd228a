// What TForm1 publishes to its stored description (the component fields and
// the event handlers, by name), the description itself, and the program's
// reference to its main window.
#include <span>

#include "faces/jpeg_image.h"
#include "gui/published.h"
#include "gui/resources.h"
#include "ui/Form1.h"

namespace embedded {
std::span<const unsigned char> Form1Description();
}

TForm1* Form1 = nullptr;

namespace {

const TClassInfo& Form1Class() {
  static const TClassInfo info{
      "TForm1",
      &TForm::StaticClass(),
      {},
      nullptr,
      {
          FieldInfo<&TForm1::btn1>("btn1"),
          FieldInfo<&TForm1::pnl1>("pnl1"),
          FieldInfo<&TForm1::img1>("img1"),
          FieldInfo<&TForm1::img2>("img2"),
          FieldInfo<&TForm1::img3>("img3"),
          FieldInfo<&TForm1::img4>("img4"),
          FieldInfo<&TForm1::img5>("img5"),
          FieldInfo<&TForm1::img6>("img6"),
      },
      {
          MethodInfo<&TForm1::FormCreate>("FormCreate"),
          MethodInfo<&TForm1::btn1Click>("btn1Click"),
      }};
  return info;
}

// Before main runs: the window's class and description become known, and so
// does the picture class its description uses.
const bool kPublished = [] {
  RegisterJPEGImage();
  RegisterFormClass<TForm1>(Form1Class());
  RegisterResource("TForm1", embedded::Form1Description());
  return true;
}();

}  // namespace
