// What TForm1 publishes to its stored description (the component fields and
// the event handlers, by name), the description itself, and the program's
// reference to its main window.
#include <span>
#include <typeindex>

#include "faces/jpeg_image.h"
#include "gui/resources.h"
#include "ui/Form1.h"

namespace embedded {
std::span<const unsigned char> Form1Description();
}

TForm1* Form1 = nullptr;

namespace {

template <class T, T* TForm1::*Member>
TFieldInfo Field(std::string_view name) {
  return {name, &T::StaticClass(),
          [](TComponent& root, TComponent* c) { static_cast<TForm1&>(root).*Member = static_cast<T*>(c); },
          [](const TComponent& root) { return static_cast<const TForm1&>(root).*Member != nullptr; }};
}

template <void (TForm1::*Handler)(TObject*)>
TMethodInfo Method(std::string_view name) {
  return {name, [](TComponent& root, TObject* sender) { (static_cast<TForm1&>(root).*Handler)(sender); }};
}

const TClassInfo& Form1Class() {
  static const TClassInfo info{
      "TForm1",
      &TForm::StaticClass(),
      {},
      nullptr,
      {
          Field<TButton, &TForm1::btn1>("btn1"),
          Field<TPanel, &TForm1::pnl1>("pnl1"),
          Field<TImage, &TForm1::img1>("img1"),
          Field<TImage, &TForm1::img2>("img2"),
          Field<TImage, &TForm1::img3>("img3"),
          Field<TImage, &TForm1::img4>("img4"),
          Field<TImage, &TForm1::img5>("img5"),
          Field<TImage, &TForm1::img6>("img6"),
      },
      {
          Method<&TForm1::FormCreate>("FormCreate"),
          Method<&TForm1::btn1Click>("btn1Click"),
      }};
  return info;
}

// Before main runs: the window's class and description become known, and so
// does the picture class its description uses.
const bool kPublished = [] {
  RegisterJPEGImage();
  RegisterFormClass(std::type_index(typeid(TForm1)), Form1Class());
  RegisterResource("TForm1", embedded::Form1Description());
  return true;
}();

}  // namespace
