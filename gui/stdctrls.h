// TButton: the classic push button.
#pragma once

#include "gui/controls.h"

class TButton : public TWinControl {
 public:
  explicit TButton(TComponent* owner);

  static const TClassInfo& StaticClass();
  const TClassInfo& ClassType() const override { return StaticClass(); }

  bool Default() const { return default_; }
  void SetDefault(bool v) { default_ = v; }
  bool Cancel() const { return cancel_; }
  void SetCancel(bool v) { cancel_ = v; }
  // Drawn pushed in: while the mouse holds it down over it, or Space is held.
  bool Pushed() const { return pushed_; }

  void Paint(TCanvas& canvas) override;
  void MouseDown(platform::mouse_button button, int x, int y) override;
  void MouseMove(int x, int y) override;
  void MouseUp(platform::mouse_button button, int x, int y) override;
  // Enter clicks on every key-down, repeats included; Space pushes on
  // key-down and clicks on key-up.
  bool KeyDown(platform::key key, unsigned modifiers, bool auto_repeat) override;
  bool KeyUp(platform::key key, unsigned modifiers) override;
  void FocusChanged(bool focused) override;

  // A push button named by its caption, with one action: "click".
  platform::a11y::role AccessibleRole() const override { return platform::a11y::role::push_button; }
  std::vector<std::string> AccessibleActions() const override { return {"click"}; }
  void DoAccessibleAction(int index) override;

 private:
  void SetPushed(bool pushed);

  bool default_ = false;
  bool cancel_ = false;
  bool pushed_ = false;
  bool mouse_tracking_ = false;
  bool space_down_ = false;
};
