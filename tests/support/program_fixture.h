// The fixture the tests of the real program share: a private X session
// (x_session) and the program session on it (program_session), natively or
// under Wine; the program and Wine's server go before the X server.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "tests/support/program_session.h"
#include "tests/support/x_session.h"

namespace test_support {

class program_fixture : public ::testing::Test {
 protected:
  explicit program_fixture(runner how = runner::native()) : how_(std::move(how)) {}

  void SetUp() override {
    x_ = std::make_unique<x_session>();
    program_ = std::make_unique<program_session>(*x_, how_);
  }

  void TearDown() override {
    program_.reset();
    x_.reset();
  }

  std::unique_ptr<x_session> x_;
  std::unique_ptr<program_session> program_;

 private:
  runner how_;
};

}  // namespace test_support
