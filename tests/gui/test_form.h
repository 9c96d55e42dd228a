// A small form class for the class library's tests: two fields and one
// handler that a description can bind, and a headless application around it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "gui/application.h"
#include "gui/extctrls.h"
#include "gui/published.h"
#include "gui/stdctrls.h"
#include "platform/headless/headless_display.h"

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
  const TClassInfo& ClassType() const override { return StaticClass(); }
};

// A fresh application of the test's own on a headless display for each
// test; the process's Application is not touched.
class HeadlessAppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app_ = std::make_unique<TApplication>();
    auto d = std::make_unique<platform::headless_display>();
    display_ = d.get();
    app_->Initialize(std::move(d));
  }
  void TearDown() override { app_.reset(); }

  std::unique_ptr<TApplication> app_;
  platform::headless_display* display_ = nullptr;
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
