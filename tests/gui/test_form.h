// A small form class for the class library's tests: two fields and one
// handler that a description can bind, and a headless application around it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "gui/application.h"
#include "gui/extctrls.h"
#include "gui/stdctrls.h"
#include "platform/headless/headless_display.h"

class TTestForm : public TForm {
 public:
  TButton* btn = nullptr;
  TPanel* pnl = nullptr;
  TImage* img = nullptr;
  int clicks = 0;
  void btnClick(TObject*) { ++clicks; }

  explicit TTestForm(TComponent* owner) : TForm(owner) {}
  TTestForm(TComponent* owner, const std::string& description) : TForm(owner) {
    ReadDescription(std::span(reinterpret_cast<const unsigned char*>(description.data()),
                              description.size()));
  }
  static const TClassInfo& StaticClass() {
    static const TClassInfo info{
        "TTestForm",
        &TForm::StaticClass(),
        {},
        nullptr,
        {{"btn", &TButton::StaticClass(),
          [](TComponent& r, TComponent* c) { static_cast<TTestForm&>(r).btn = static_cast<TButton*>(c); },
          [](const TComponent& r) { return static_cast<const TTestForm&>(r).btn != nullptr; }},
         {"pnl", &TPanel::StaticClass(),
          [](TComponent& r, TComponent* c) { static_cast<TTestForm&>(r).pnl = static_cast<TPanel*>(c); },
          [](const TComponent& r) { return static_cast<const TTestForm&>(r).pnl != nullptr; }},
         {"img", &TImage::StaticClass(),
          [](TComponent& r, TComponent* c) { static_cast<TTestForm&>(r).img = static_cast<TImage*>(c); },
          [](const TComponent& r) { return static_cast<const TTestForm&>(r).img != nullptr; }}},
        {{"btnClick", [](TComponent& r, TObject* s) { static_cast<TTestForm&>(r).btnClick(s); }}}};
    return info;
  }
  const TClassInfo& ClassType() const override { return StaticClass(); }
};

// Puts a fresh application on a headless display for each test.
class HeadlessAppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = Application;
    app_ = std::make_unique<TApplication>();
    Application = app_.get();
    auto d = std::make_unique<platform::headless_display>();
    display_ = d.get();
    Application->Initialize(std::move(d));
  }
  void TearDown() override {
    app_.reset();
    Application = saved_;
  }

  std::unique_ptr<TApplication> app_;
  TApplication* saved_ = nullptr;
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
