// Controls: anything with a place on a form (TControl), those that can hold
// other controls and the keyboard focus (TWinControl), and the light ones
// that only draw (TGraphicControl).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "gui/classes.h"
#include "gui/font.h"
#include "gui/graphics.h"
#include "platform/accessibility.h"
#include "platform/display.h"

class TWinControl;
class TCustomForm;

class TControl : public TComponent {
 public:
  explicit TControl(TComponent* owner);
  ~TControl() override;

  static const TClassInfo& StaticClass();
  const TClassInfo& ClassType() const override { return StaticClass(); }

  // Bounds, relative to the parent's client area.
  int Left() const { return left_; }
  int Top() const { return top_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  TRect BoundsRect() const { return Bounds(left_, top_, width_, height_); }
  void SetLeft(int v) { SetBounds(v, top_, width_, height_); }
  void SetTop(int v) { SetBounds(left_, v, width_, height_); }
  void SetWidth(int v) { SetBounds(left_, top_, v, height_); }
  void SetHeight(int v) { SetBounds(left_, top_, width_, v); }
  // Positions are kept within +-platform::max_coordinate and sizes within
  // 0 .. platform::max_coordinate, so that no edge computation overflows.
  virtual void SetBounds(int left, int top, int width, int height);

  bool Visible() const { return visible_; }
  // A change repaints the area the control covers; setting the value it
  // already has does nothing at all.
  void SetVisible(bool visible);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  // Visible and enabled, and so are all its parents.
  bool Showing() const;

  const std::string& Caption() const { return caption_; }
  void SetCaption(std::string caption);
  TColor Color() const { return color_; }
  void SetColor(TColor color);
  TFont& Font() { return *font_; }
  const TFont& Font() const { return *font_; }
  bool ParentFont() const { return parent_font_; }
  void SetParentFont(bool v);

  TWinControl* Parent() const { return parent_; }
  void SetParent(TWinControl* parent);
  void SetParentComponent(TComponent* parent) override;
  // The form at the top of the control's parents; none while it has none.
  TCustomForm* ParentForm() const;

  TNotifyEvent OnClick;
  virtual void Click();

  // What a screen reader is told of the control. Hint is the control's own
  // words about itself (a picture's name, what a panel says when it shows
  // nothing); by default the name is the caption and the description the
  // hint.
  const std::string& Hint() const { return hint_; }
  void SetHint(std::string hint) { hint_ = std::move(hint); }
  virtual platform::a11y::role AccessibleRole() const { return platform::a11y::role::filler; }
  virtual std::string AccessibleName() const { return caption_; }
  virtual std::string AccessibleDescription() const { return hint_; }
  // The names of what a reader may do with the control, and doing one.
  virtual std::vector<std::string> AccessibleActions() const { return {}; }
  virtual void DoAccessibleAction(int index);
  // Takes what the control has to say at once (a panel's new picture),
  // leaving nothing behind; false when it has nothing.
  virtual bool TakeAnnouncement(std::string& text);
  // The control's node in the tree a reader sees; the same while it lives.
  platform::a11y::node_id AccessibleId() const;

  // The control's rectangle in its form's client coordinates, clipped by
  // every parent; empty when any of them is hidden.
  TRect VisibleRectInForm() const;
  // The control's top-left corner in its form's client coordinates.
  void OriginInForm(int& x, int& y) const;
  void Invalidate();

  // Draws the control with the canvas's origin at its top-left corner.
  virtual void Paint(TCanvas& canvas);

  // Mouse input in the control's own coordinates.
  virtual void MouseDown(platform::mouse_button button, int x, int y);
  virtual void MouseMove(int x, int y);
  virtual void MouseUp(platform::mouse_button button, int x, int y);

  // Scales bounds by m / d: edges are scaled, so sizes follow from them.
  virtual void ScaleBy(int m, int d);

  // The parent's font changed; a control that follows it takes it over.
  virtual void ParentFontChanged();

 protected:
  // The control's own font was changed: it no longer follows its parent's.
  virtual void FontChanged();
  virtual void CaptionChanged() { Invalidate(); }

 private:
  int left_ = 0;
  int top_ = 0;
  int width_ = 0;
  int height_ = 0;
  bool visible_ = true;
  bool enabled_ = true;
  std::string caption_;
  std::string hint_;
  mutable platform::a11y::node_id accessible_id_ = platform::a11y::no_node;
  TColor color_ = clBtnFace;
  std::unique_ptr<TFont> font_;
  bool parent_font_ = true;
  TWinControl* parent_ = nullptr;

  friend class TWinControl;
};

class TWinControl : public TControl {
 public:
  explicit TWinControl(TComponent* owner);
  ~TWinControl() override;

  static const TClassInfo& StaticClass();
  const TClassInfo& ClassType() const override { return StaticClass(); }

  // Children in creation order: later ones lie above earlier ones.
  const std::vector<TControl*>& Controls() const { return controls_; }
  void InsertControl(TControl* control);
  void RemoveControl(TControl* control);
  // The windowed children in tab order.
  std::vector<TWinControl*> TabList() const;

  int TabOrder() const { return tab_order_; }
  void SetTabOrder(int order) { tab_order_ = order; }
  bool TabStop() const { return tab_stop_; }
  void SetTabStop(bool v) { tab_stop_ = v; }

  virtual bool CanFocus() const;
  bool Focused() const;
  void SetFocus();

  // Keys while this control has the focus; true when the key was used.
  virtual bool KeyDown(platform::key key, unsigned modifiers, bool auto_repeat);
  virtual bool KeyUp(platform::key key, unsigned modifiers);
  // The focus arrived or left.
  virtual void FocusChanged(bool focused);
  // `control`, a child, was set visible (or set visible again: the value
  // may be the one it had).
  virtual void ChildShown(TControl* control);

  // Offset of the children's coordinates, for scrolling.
  virtual int ScrollX() const { return 0; }
  virtual int ScrollY() const { return 0; }

  void ScaleBy(int m, int d) override;

  void ParentFontChanged() override;

 protected:
  void FontChanged() override;

 private:
  std::vector<TControl*> controls_;
  int tab_order_ = -1;
  bool tab_stop_ = false;
};

// The top-level control that holds the others: what a control tells its form
// and asks of it. Controls know their form only through this; TForm is the
// one kind of form.
class TCustomForm : public TWinControl {
 public:
  using TWinControl::TWinControl;

  // Whether the form's window holds the keyboard focus.
  virtual bool Active() const = 0;
  // The control holding the focus inside this form, or none.
  virtual TWinControl* ActiveControl() const = 0;
  virtual void SetActiveControl(TWinControl* control) = 0;
  // The part of the client area that shows controls: less the scroll bars.
  virtual TRect ViewRect() const = 0;

  // A part of the client area must be painted again.
  virtual void InvalidateRect(const TRect& client_rect) = 0;
  virtual void InvalidateClient() = 0;
  // One of the form's controls moved, was shown, hidden, enabled or disabled.
  virtual void ControlBoundsChanged() = 0;
  virtual void ControlVisibilityChanged(TControl* control) = 0;
  // A control of this form is being destroyed: the form lets go of it.
  virtual void ControlDestroyed(TControl* control) = 0;
};

class TGraphicControl : public TControl {
 public:
  using TControl::TControl;
  static const TClassInfo& StaticClass();
  const TClassInfo& ClassType() const override { return StaticClass(); }
};

// Scales v by m / d, rounding halves away from zero.
int ScaleRound(int v, int m, int d);
