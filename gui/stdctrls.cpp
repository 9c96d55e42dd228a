// The push button's look and its mouse and keyboard rules.
#include "gui/stdctrls.h"

#include "gui/classic_painter.h"
#include "gui/description.h"
#include "gui/property_values.h"
#include "gui/published.h"

// Built once, this is what the reader uses to find TButton by name, set Caption, Default and
// Cancel, bind OnClick, and create buttons through Construct.
const TClassInfo& TButton::StaticClass() {
  static const TClassInfo info{"TButton",
                               &TWinControl::StaticClass(),
                               {
                                   Property<&TControl::SetCaption, StringValue>("Caption"),
                                   Property<&TButton::SetDefault, BooleanValue>("Default"),
                                   Property<&TButton::SetCancel, BooleanValue>("Cancel"),
                                   EventProperty<&TControl::OnClick>("OnClick"),
                               },
                               &Construct<TButton>};
  return info;
}

TButton::TButton(TComponent* owner) : TWinControl(owner) {
  SetTabStop(true);
  // The size a button has when the description sets none.
  SetBounds(0, 0, 75, 25);
}

void TButton::SetPushed(bool pushed) {
  // Repaints only on a real change, so repeated MouseMove calls inside the button cost nothing.
  if (pushed == pushed_) return;
  pushed_ = pushed;
  Invalidate();
}

void TButton::Paint(TCanvas& canvas) {
  const TCustomForm* form = ParentForm();
  // The focus look needs the form to be active as well as the button to be focused. A default
  // button is framed even without focus.
  const bool focus_look = Focused() && form && form->Active();
  const TButtonLook look{.pushed = pushed_,
                         .framed = focus_look || default_,
                         .focused = focus_look,
                         .enabled = Enabled()};
  TClassicPainter(canvas).Button({0, 0, Width(), Height()}, Caption(), Font(), look);
}

void TButton::MouseDown(platform::mouse_button button, int, int) {
  // Only the left button of an enabled button starts a press. Taking the focus first means
  // keyboard state on another control is reset by its FocusChanged.
  if (button != platform::mouse_button::left || !Enabled()) return;
  SetFocus();
  mouse_tracking_ = true;
  SetPushed(true);
}

void TButton::MouseMove(int x, int y) {
  // While tracking, the button is shown pushed only while the pointer is over it. Leaving and
  // coming back pops it out and pushes it again, without clicking.
  if (mouse_tracking_) SetPushed(TRect{0, 0, Width(), Height()}.Contains(x, y));
}

void TButton::MouseUp(platform::mouse_button button, int x, int y) {
  if (button != platform::mouse_button::left || !mouse_tracking_) return;
  mouse_tracking_ = false;
  const bool inside = TRect{0, 0, Width(), Height()}.Contains(x, y);
  // If Space is still held the button stays pushed. It clicks only when released inside its
  // bounds.
  SetPushed(space_down_);
  if (inside) Click();
}

bool TButton::KeyDown(platform::key k, unsigned modifiers, bool auto_repeat) {
  using platform::key;
  if (k == key::enter) {
    // Enter with Shift, Ctrl or Alt is left unhandled (returns false). Plain Enter clicks at once,
    // without a pushed look.
    if (modifiers & (platform::mod_shift | platform::mod_control | platform::mod_alt)) return false;
    Click();
    return true;
  }
  if (k == key::space && !(modifiers & platform::mod_alt)) {
    // A repeat of a held Space does not push again. A repeat arriving while space_down_ is false,
    // for example after a focus change, starts a push.
    if (!auto_repeat || !space_down_) {
      space_down_ = true;
      SetPushed(true);
    }
    return true;
  }
  return false;
}

bool TButton::KeyUp(platform::key key, unsigned) {
  if (key != platform::key::space || !space_down_) return false;
  space_down_ = false;
  // If the mouse is still holding the button, it stays pushed and the mouse release decides
  // whether to click. This way a press made with both mouse and Space clicks once.
  SetPushed(mouse_tracking_);
  if (!mouse_tracking_) Click();
  return true;
}

void TButton::FocusChanged(bool focused) {
  // Losing focus cancels a mouse or Space press without clicking.
  if (!focused) {
    space_down_ = false;
    mouse_tracking_ = false;
    SetPushed(false);
  }
  TWinControl::FocusChanged(focused);
}

void TButton::DoAccessibleAction(int index) {
  // As a press with the mouse: only an enabled button clicks.
  if (index == 0 && Showing()) Click();
}
