// A fixture that starts the real main window on the headless display, with
// the clock under the test's control so that every roll is known.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "gui/application.h"
#include "platform/clock.h"
#include "tests/support/headless_application.h"
#include "tests/support/png_writer.h"
#include "ui/Form1.h"

class MainWindowTest : public test_support::HeadlessApplicationTest {
 protected:
  // Counter readings whose low 32 bits make RandomBelow(6) give face - 1.
  // (Each is the seed whose next state lies 1000 past the start of its band.)
  static constexpr std::uint64_t kReadingFor[7] = {0,           0x05dbb7fbu, 0xce4b9aeau, 0x96bb7dd9u,
                                                   0x85dbb7fbu, 0x4e4b9aeau, 0x16bb7dd9u};

  void SetUp() override {
    platform::set_counter_source_for_testing([this] {
      ++rolls_;
      return std::optional<std::uint64_t>(reading_);
    });
  }

  void TearDown() override {
    if (HasFailure() && Form1 && Form1->HasWindow()) SaveFrame();
    HeadlessApplicationTest::TearDown();
    Form1 = nullptr;
    platform::set_counter_source_for_testing(nullptr);
  }

  // Creates the application and the main window; `configure` may change the
  // display's settings first.
  void Create(const Configure& configure = {}) {
    StartApplication(configure);
    app_->CreateForm(Form1);
  }
  // Shows the window as the program's run would and handles what follows.
  void Start() {
    Form1->Show();
    app_->ProcessMessages();
  }
  void Pump() { app_->ProcessMessages(); }

  platform::window_id Window() const { return Form1->Window(); }
  void Key(platform::key k, bool down, unsigned mods = platform::mod_none, bool repeat = false) {
    display_->push_key(Window(), k, down, mods, repeat);
  }
  void Press(platform::key k, unsigned mods = platform::mod_none) {
    Key(k, true, mods);
    Key(k, false, mods);
  }
  void Mouse(platform::event::kind type, int x, int y) {
    platform::event e;
    e.type = type;
    e.window = Window();
    e.x = x;
    e.y = y;
    display_->push(e);
  }

  // Leaves the window's last frame beside the test log as <test>.png.
  void SaveFrame() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string path = std::string(info->test_suite_name()) + "." + info->name() + ".png";
    const auto* w = display_->window(Window());
    test_support::WritePng(path, w->client.width, w->client.height,
                           [&](int x, int y) { return display_->pixel(Window(), x, y); });
    std::printf("the frame seen is in %s\n", path.c_str());
  }

  // Which faces are visible, as a bit per face (bit 0 for img1).
  unsigned VisibleFaces() const {
    const TImage* faces[] = {Form1->img1, Form1->img2, Form1->img3,
                             Form1->img4, Form1->img5, Form1->img6};
    unsigned bits = 0;
    for (int i = 0; i < 6; ++i) bits |= faces[i]->Visible() ? 1u << i : 0u;
    return bits;
  }

  std::uint64_t reading_ = 0;
  int rolls_ = 0;
};
