// A fixture with an application of the test's own on a headless display:
// the process's Application is not touched, and each test starts afresh.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <utility>

#include "gui/application.h"
#include "platform/accessibility.h"
#include "platform/headless/headless_display.h"

namespace test_support {

class HeadlessApplicationTest : public ::testing::Test {
 protected:
  using Configure = std::function<void(platform::headless_display&)>;

  // Makes a new application (ending the one before) on a new headless
  // display, which `configure` may set up before the application is given
  // it; `bridge` stands for the accessibility bridge, when a test gives one.
  void StartApplication(const Configure& configure = {},
                        std::unique_ptr<platform::a11y::bridge> bridge = nullptr) {
    app_.reset();
    app_ = std::make_unique<TApplication>();
    auto d = std::make_unique<platform::headless_display>();
    display_ = d.get();
    if (configure) configure(*display_);
    app_->Initialize(std::move(d), std::move(bridge));
  }

  void TearDown() override { app_.reset(); }

  std::unique_ptr<TApplication> app_;
  platform::headless_display* display_ = nullptr;
};

}  // namespace test_support
