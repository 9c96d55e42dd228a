// What every build of the program promises, whichever platform it runs on:
// the cases in program_cases.cpp run against the native program on X11 and
// against a Windows build under Wine, both on a private Xvfb with openbox.
// Each binary that runs them says how its program is started and its screen
// set (program_platform) and instantiates ProgramTest with it.
#pragma once

// GoogleTest before Xlib, whose macros (None, Bool) would break it.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "tests/support/form_layout.h"
#include "tests/support/program_fixture.h"
#include "tests/support/program_session.h"
#include "tests/support/x_session.h"

namespace program_cases {

using namespace test_support;

// Where the controls stand on a screen, and the height of "0" the program
// measures there.
struct screen {
  form_layout layout;
  int text_height = 0;
};

// How a platform runs the program.
class program_platform {
 public:
  virtual ~program_platform() = default;
  // The parameter's name in the tests' names.
  virtual std::string name() const = 0;
  virtual runner how() const = 0;
  virtual std::string program() const = 0;
  // The build whose face 3 is cut short; empty when there is none.
  virtual std::string broken_face_program() const = 0;
  // Makes the program's next start see the screen every case starts on
  // (96 pixels per inch) unless it sets another.
  virtual screen usual_screen(x_session& x, program_session& p) const = 0;
  // The same at `ppi` pixels per inch.
  virtual screen screen_at(x_session& x, program_session& p, int ppi) const = 0;
  // How the program is asked to start maximised (and, with `minimised`,
  // minimised instead): the platform's own way.
  virtual launch_options started(bool minimised) const = 0;
  // The keypad's Enter reaches the program.
  virtual bool has_keypad_enter() const = 0;
  // What the program writes is all its own; Wine adds lines of its own.
  virtual bool output_is_the_programs() const = 0;
  // The program is told when the X focus moves to another client's window.
  virtual bool sees_the_focus_go_to_other_clients() const = 0;
  // The message box says it is modal (_NET_WM_STATE_MODAL).
  virtual bool marks_its_message_box_modal() const = 0;
};

class ProgramTest : public program_fixture, public ::testing::WithParamInterface<const program_platform*> {
 protected:
  ProgramTest() : program_fixture(GetParam()->how()) {}

  void SetUp() override {
    program_fixture::SetUp();
    layout_ = GetParam()->usual_screen(*x_, *program_).layout;
  }

  // Starts the program (by default the ordinary build) as `o` says.
  Window Start(const launch_options& o = {}) { return Start(GetParam()->program(), o); }
  Window Start(const std::string& program, const launch_options& o = {}) { return Launch({program}, o); }

  int ShownFace() const { return program_->shown_face(layout_.panel); }

  // Where the controls stand on the screen the program started on.
  form_layout layout_;
};

// How GoogleTest shows the parameter.
inline void PrintTo(const program_platform* p, std::ostream* os) { *os << p->name(); }

// The parameter's name, for INSTANTIATE_TEST_SUITE_P.
inline std::string PlatformName(const ::testing::TestParamInfo<const program_platform*>& info) {
  return info.param->name();
}

}  // namespace program_cases
