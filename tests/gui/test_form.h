// A small form class for the class library's tests: two fields and one
// handler that a description can bind, and a headless application around it.
#pragma once

#include <string>

#include "gui/application.h"
#include "gui/extctrls.h"
#include "gui/published.h"
#include "gui/stdctrls.h"
#include "tests/support/headless_application.h"

class TTestForm : public TForm {
 public:
  TButton* btn = nullptr;
  TPanel* pnl = nullptr;
  TImage* img = nullptr;
  int clicks = 0;
  void btnClick(TObject*) { ++clicks; }

  TTestForm(TFormHost& host, TComponent* owner) : TForm(host, owner) {}
  TTestForm(TFormHost& host, TComponent* owner, const std::string& description)
      : TForm(host, owner) {
    ReadDescription(std::span(reinterpret_cast<const unsigned char*>(description.data()),
                              description.size()));
  }
  // A form of `app`'s, owned by it.
  TTestForm(TApplication& app, const std::string& description) : TTestForm(app, &app, description) {}
  static const TClassInfo& StaticClass() {
    static const TClassInfo info{
        "TTestForm",
        &TForm::StaticClass(),
        {},
        nullptr,
        {FieldInfo<&TTestForm::btn>("btn"), FieldInfo<&TTestForm::pnl>("pnl"),
         FieldInfo<&TTestForm::img>("img")},
        {MethodInfo<&TTestForm::btnClick>("btnClick")}};
    return info;
  }
};

// Published as the program publishes its form class.
inline const bool kTestFormPublished = (RegisterFormClass<TTestForm>(TTestForm::StaticClass()), true);

// The headless application, started before each test.
class HeadlessAppTest : public test_support::HeadlessApplicationTest {
 protected:
  void SetUp() override { StartApplication(); }
};

inline const char* kGoodTestForm = R"(Form: TTestForm {
  Left = 10
  Top = 20
  Width = 200
  Height = 150
  Caption = "Test"
  btn: TButton {
    Left = 8
    Top = 8
    Caption = "Go"
    OnClick = btnClick
  }
  pnl: TPanel {
    Left = 8
    Top = 40
    Width = 50
    Height = 50
    img: TImage {
      Width = 20
      Height = 20
    }
  }
}
)";
