// The form's focus and input: which control holds the keyboard focus and
// how it moves (tab order, arrows, dialog keys), where the mouse goes (the
// control under it, the capture while a button is held, the scroll bars),
// and the dispatch of each event from the display.
#include "gui/forms.h"

#include <vector>

// Focus moves only to a control that can take it and belongs to this form. The old holder is told
// it lost focus before the new one is told it gained it, so at most one control believes it has
// the focus.
void TForm::SetActiveControl(TWinControl* control) {
  if (control == active_control_) return;
  if (control && (!control->CanFocus() || control->ParentForm() != this)) return;
  TWinControl* old = active_control_;
  active_control_ = control;
  if (old) old->FocusChanged(false);
  if (control) control->FocusChanged(true);
}

namespace {

// Walks the tree depth first, so a container's own tab list comes right after the container and
// before its next sibling.
void CollectTabOrder(const TWinControl& parent, std::vector<TWinControl*>& out) {
  for (TWinControl* c : parent.TabList()) {
    out.push_back(c);
    CollectTabOrder(*c, out);
  }
}

}  // namespace

// Picks the first control in the whole tree's tab order that is a tab stop and can take focus.
// When none qualifies, the focus is left as it was.
void TForm::SelectFirst() {
  std::vector<TWinControl*> order;
  CollectTabOrder(*this, order);
  for (TWinControl* c : order) {
    if (c->TabStop() && c->CanFocus()) {
      SetActiveControl(c);
      return;
    }
  }
}

void TForm::SelectNext(bool forward, bool tab_stops) {
  std::vector<TWinControl*> order;
  // Tab walks the whole form, and so does any move while nothing is focused. Arrows stay among the
  // focused control's siblings and ignore TabStop.
  if (tab_stops || !active_control_) {
    CollectTabOrder(*this, order);
  } else {
    order = active_control_->Parent()->TabList();
  }
  if (order.empty()) return;
  const auto n = static_cast<long>(order.size());
  long start = -1;
  for (long i = 0; i < n; ++i) {
    if (order[static_cast<std::size_t>(i)] == active_control_) start = i;
  }
  // When the focused control is not in the list, the walk starts just outside it: at -1 going
  // forward, so the first step lands on index 0, and at n going back, so the first step lands on
  // n-1.
  if (start < 0) start = forward ? -1 : n;
  for (long step = 1; step <= n; ++step) {
    // The double modulo wraps in both directions. With n = 3 and start = 2, going forward gives (3
    // % 3 + 3) % 3 = 0. With start = 0, going back gives (-1 % 3 + 3) % 3 = 2.
    const long i = ((start + (forward ? step : -step)) % n + n) % n;
    TWinControl* c = order[static_cast<std::size_t>(i)];
    if ((!tab_stops || c->TabStop()) && c->CanFocus()) {
      SetActiveControl(c);
      return;
    }
  }
}

bool TForm::DialogKey(platform::key k, unsigned modifiers) {
  using platform::key;
  // Shift+Tab goes backwards. Ctrl+Tab is not taken here and reaches the switch, which returns
  // false for it.
  if (k == key::tab && !(modifiers & platform::mod_control)) {
    SelectNext(!(modifiers & platform::mod_shift), true);
    return true;
  }
  if (modifiers & platform::mod_alt) return false;
  switch (k) {
    case key::right:
    case key::down: SelectNext(true, false); return true;
    case key::left:
    case key::up: SelectNext(false, false); return true;
    default: return false;
  }
}

TControl* TForm::ControlAt(TWinControl& parent, int x, int y) {
  const auto& controls = parent.Controls();
  // Goes from the back of the list so the control placed last, which is painted on top, wins a
  // point that several controls share.
  for (auto it = controls.rbegin(); it != controls.rend(); ++it) {
    TControl* c = *it;
    if (!c->Visible()) continue;
    if (c->VisibleRectInForm().Contains(x, y)) {
      if (auto* win = dynamic_cast<TWinControl*>(c)) {
        // Returns the deepest visible control under the point. A container is returned itself only
        // when none of its children covers the point.
        if (TControl* inner = ControlAt(*win, x, y)) return inner;
      }
      return c;
    }
  }
  return nullptr;
}

void TForm::SendMouse(TControl& control, const platform::event& e) {
  int ox = 0;
  int oy = 0;
  // Mouse coordinates arrive in form coordinates and are shifted by the control's origin in the
  // form.
  control.OriginInForm(ox, oy);
  switch (e.type) {
    case platform::event::kind::mouse_down: control.MouseDown(e.button, e.x - ox, e.y - oy); break;
    case platform::event::kind::mouse_up: control.MouseUp(e.button, e.x - ox, e.y - oy); break;
    case platform::event::kind::mouse_move: control.MouseMove(e.x - ox, e.y - oy); break;
    default: break;
  }
}

void TForm::HandleEvent(const platform::event& e) {
  using kind = platform::event::kind;
  switch (e.type) {
    case kind::key_down:
      // The focused control gets first refusal. Only keys it reports unused go on to tab and arrow
      // navigation.
      if (active_control_ && active_control_->KeyDown(e.k, e.modifiers, e.auto_repeat)) return;
      DialogKey(e.k, e.modifiers);
      return;
    case kind::key_up:
      if (active_control_) active_control_->KeyUp(e.k, e.modifiers);
      return;
    case kind::mouse_down: {
      // While a scroll bar thumb is being dragged, further presses are ignored until the release.
      if (bar_tracking_) return;
      if (capture_) {
        // Another button while one is held: the holder sees it, nothing
        // else changes hands.
        SendMouse(*capture_, e);
        return;
      }
      // The bars are tested before the controls: ViewRect excludes them, so a press on a bar never
      // reaches a control.
      for (TControlScrollBar* bar : {&hbar_, &vbar_}) {
        if (bar->Visible() && bar->BarRect().Contains(e.x, e.y)) {
          if (bar->MouseDown(e.x, e.y)) InvalidateClient();
          if (bar->Tracking()) bar_tracking_ = bar;
          return;
        }
      }
      if (!ViewRect().Contains(e.x, e.y)) return;
      TControl* target = ControlAt(*this, e.x, e.y);
      // A press on a disabled control is dropped entirely; it neither takes the capture nor moves
      // the focus.
      if (!target || !target->Enabled()) return;
      capture_ = target;
      capture_button_ = e.button;
      SendMouse(*target, e);
      return;
    }
    case kind::mouse_move: {
      if (bar_tracking_) {
        if (bar_tracking_->MouseMove(e.x, e.y)) InvalidateClient();
        return;
      }
      if (capture_) SendMouse(*capture_, e);
      return;
    }
    case kind::mouse_up: {
      if (bar_tracking_) {
        bar_tracking_->MouseUp();
        bar_tracking_ = nullptr;
        return;
      }
      TControl* target = capture_;
      if (!target) return;
      // The capture ends with the release of the button that took it.
      if (e.button == capture_button_) capture_ = nullptr;
      SendMouse(*target, e);
      return;
    }
    case kind::wheel: {
      // The vertical bar is preferred; the horizontal one scrolls only when it is the only bar
      // shown.
      TControlScrollBar& bar = vbar_.Visible() ? vbar_ : hbar_;
      if (bar.Visible()) ScrollTo(bar, bar.Position() - e.wheel_delta * TControlScrollBar::kIncrement);
      return;
    }
    case kind::activate:
      active_ = true;
      if (!active_control_) SelectFirst();
      if (active_control_) active_control_->Invalidate();
      return;
    case kind::deactivate:
      active_ = false;
      // Dropping the capture and the bar drag here means that a release arriving after the window
      // lost activation finds nothing to finish.
      capture_ = nullptr;
      bar_tracking_ = nullptr;
      if (active_control_) {
        // A button held down by the mouse or Space lets go without a click.
        active_control_->FocusChanged(false);
        active_control_->Invalidate();
      }
      return;
    case kind::resize:
      Resized(e.width, e.height);
      return;
    case kind::expose:
      // Exposed areas gather as one bounding rectangle inside the client area. PaintPending
      // presents them from the back buffer without repainting them.
      exposed_ = exposed_.Union(
          TRect{e.area.x, e.area.y, e.area.x + e.area.width, e.area.y + e.area.height}.Intersect(
              {0, 0, client_width_, client_height_}));
      return;
    case kind::close_request:
      Close();
      return;
    case kind::colours_changed:
      InvalidateClient();
      return;
  }
}
