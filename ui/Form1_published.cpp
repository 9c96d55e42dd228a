// What TForm1 publishes to its stored description: the component fields and
// the event handlers, by name; and the reading of that description.
#include <span>

#include "faces/jpeg_image.h"
#include "ui/Form1.h"

namespace embedded {
std::span<const unsigned char> Form1Description();
}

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

}  // namespace

TForm1::TForm1(TComponent* Owner) : TForm(Owner) {
  RegisterJPEGImage();
  ReadDescription(embedded::Form1Description());
}

const TClassInfo& TForm1::StaticClass() {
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
