// Bounds, visibility, parents, invalidation and focus plumbing shared by
// every control.
#include "gui/controls.h"

#include <algorithm>

#include "gui/description.h"
#include "gui/exceptions.h"
#include "gui/property_values.h"
#include "gui/published.h"

int ScaleRound(int v, int m, int d) {
  // The 64-bit product keeps v*m from overflowing int.
  const long long n = static_cast<long long>(v) * m;
  // For positive d, adding d to 2n before dividing by 2d rounds halves away from zero. For
  // example, 5*3/2: (30+2)/4 = 8; and -5*3/2 gives -8.
  const long long r = n >= 0 ? (2 * n + d) / (2LL * d) : -((-2 * n + d) / (2LL * d));
  return static_cast<int>(r);
}

// ---- TControl ---------------------------------------------------------------

const TClassInfo& TControl::StaticClass() {
  // Maps the names used in descriptions to the setters that apply them, each with its value kind.
  // Sizes are NonNegative; positions may be negative.
  static const TClassInfo info{"TControl",
                               &TComponent::StaticClass(),
                               {
                                   Property<&TControl::SetLeft, Coordinate>("Left"),
                                   Property<&TControl::SetTop, Coordinate>("Top"),
                                   Property<&TControl::SetWidth, NonNegative>("Width"),
                                   Property<&TControl::SetHeight, NonNegative>("Height"),
                                   Property<&TControl::SetVisible, BooleanValue>("Visible"),
                                   Property<&TControl::SetEnabled, BooleanValue>("Enabled"),
                                   Property<&TControl::SetParentFont, BooleanValue>("ParentFont"),
                                   Property<&TControl::SetHint, StringValue>("Hint"),
                               },
                               nullptr};
  return info;
}

TControl::TControl(TComponent* owner) : TComponent(owner), font_(std::make_unique<TFont>()) {
  // Any change to the control's own font goes through FontChanged, which stops it from following
  // the parent's font.
  font_->OnChange = [this] { FontChanged(); };
}

TControl::~TControl() {
  // The form is told first so that it can let go of the control (for example, as its active
  // control). The control then leaves its parent's list.
  if (TCustomForm* form = ParentForm(); form && form != this) form->ControlDestroyed(this);
  if (parent_) parent_->RemoveControl(this);
}

void TControl::SetBounds(int left, int top, int width, int height) {
  // Clamping keeps later sums of a position and a size, such as left + width, within int.
  left = std::clamp(left, -platform::max_coordinate, platform::max_coordinate);
  top = std::clamp(top, -platform::max_coordinate, platform::max_coordinate);
  width = std::clamp(width, 0, platform::max_coordinate);
  height = std::clamp(height, 0, platform::max_coordinate);
  // An unchanged rectangle does nothing, so nothing is repainted.
  if (left == left_ && top == top_ && width == width_ && height == height_) return;
  // The old area is invalidated before the change and the new area after it, so both the uncovered
  // area and the newly covered area repaint.
  Invalidate();
  left_ = left;
  top_ = top;
  width_ = width;
  height_ = height;
  Invalidate();
  if (TCustomForm* form = ParentForm(); form && form != this) form->ControlBoundsChanged();
}

void TControl::SetVisible(bool visible) {
  // A parent hears of every showing, even one that changes nothing: a
  // picture shown again is news to a listener, not to the screen.
  if (visible && parent_) parent_->ChildShown(this);
  if (visible == visible_) return;
  if (!visible) Invalidate();
  visible_ = visible;
  if (visible) Invalidate();
  if (TCustomForm* form = ParentForm(); form && form != this) form->ControlVisibilityChanged(this);
}

void TControl::SetEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  Invalidate();
  // A change in enabled state is reported to the form through the visibility notice.
  if (TCustomForm* form = ParentForm(); form && form != this) form->ControlVisibilityChanged(this);
}

bool TControl::Showing() const {
  // Walks up to and including the top control.
  for (const TControl* c = this; c; c = c->parent_) {
    if (!c->visible_ || !c->enabled_) return false;
  }
  return true;
}

void TControl::SetCaption(std::string caption) {
  if (caption == caption_) return;
  caption_ = std::move(caption);
  CaptionChanged();
}

void TControl::SetColor(TColor color) {
  if (color == color_) return;
  color_ = color;
  Invalidate();
}

void TControl::SetParentFont(bool v) {
  parent_font_ = v;
  // Turning the flag on copies the parent's font at once. Turning it off keeps the current font.
  if (v && parent_) ParentFontChanged();
}

void TControl::FontChanged() {
  parent_font_ = false;
  Invalidate();
}

void TControl::ParentFontChanged() {
  if (!parent_font_ || !parent_) return;
  // The handler is detached while copying. Otherwise Assign would trigger FontChanged, which
  // clears parent_font_ and breaks the link being made.
  auto handler = std::move(font_->OnChange);
  font_->Assign(parent_->Font());
  font_->OnChange = std::move(handler);
  Invalidate();
}

void TControl::SetParent(TWinControl* parent) {
  if (parent == parent_) return;
  if (parent_) {
    // The old area is invalidated while the control can still reach its old form.
    Invalidate();
    parent_->RemoveControl(this);
  }
  parent_ = parent;
  if (parent_) {
    parent_->InsertControl(this);
    // Takes the new parent's font first, then repaints where it now lies.
    ParentFontChanged();
    Invalidate();
  }
}

void TControl::SetParentComponent(TComponent* parent) {
  // Only a windowed control can hold children. Anything else raises EReadError naming it.
  auto* win = dynamic_cast<TWinControl*>(parent);
  if (!win) {
    throw EReadError("a control cannot be placed inside " + parent->Name() + ", a " +
                     std::string(parent->ClassName()));
  }
  SetParent(win);
}

TCustomForm* TControl::ParentForm() const {
  const TControl* c = this;
  while (c->parent_) c = c->parent_;
  // Null when the top control is not a form; a form returns itself.
  return dynamic_cast<TCustomForm*>(const_cast<TControl*>(c));
}

void TControl::Click() {
  if (OnClick) OnClick(this);
}

void TControl::DoAccessibleAction(int) {}

bool TControl::TakeAnnouncement(std::string&) { return false; }

platform::a11y::node_id TControl::AccessibleId() const {
  // The application is the tree's root; controls and forms follow it.
  static platform::a11y::node_id next = platform::a11y::root_node + 1;
  // Ids are given out lazily, on first request, from a counter shared by all controls, and are
  // never reused. The first control asked gets root_node + 1.
  if (accessible_id_ == platform::a11y::no_node) accessible_id_ = next++;
  return accessible_id_;
}

void TControl::OriginInForm(int& x, int& y) const {
  x = 0;
  y = 0;
  // Adds each control's offset minus its parent's scroll, stopping below the top control, so the
  // form's own position is left out.
  for (const TControl* c = this; c->parent_; c = c->parent_) {
    x += c->left_ - c->parent_->ScrollX();
    y += c->top_ - c->parent_->ScrollY();
  }
}

TRect TControl::VisibleRectInForm() const {
  // A control with no parent, such as a form, covers its own size at the origin.
  if (!parent_) return Bounds(0, 0, width_, height_);
  int x = 0;
  int y = 0;
  OriginInForm(x, y);
  TRect r = Bounds(x, y, width_, height_);
  for (const TControl* c = this; c; c = c->parent_) {
    // Any hidden control in the chain, the top one included, makes the result empty.
    if (!c->visible_) return {};
    // Directly under the top control, a form clips to ViewRect, which leaves out its scroll bars.
    // Any other top control clips to its full size.
    if (c->parent_ && !c->parent_->parent_) {
      const auto* form = dynamic_cast<const TCustomForm*>(c->parent_);
      r = r.Intersect(form ? form->ViewRect() : Bounds(0, 0, c->parent_->width_, c->parent_->height_));
    } else if (c->parent_) {
      int px = 0;
      int py = 0;
      c->parent_->OriginInForm(px, py);
      r = r.Intersect(Bounds(px, py, c->parent_->Width(), c->parent_->Height()));
    }
  }
  return r;
}

void TControl::Invalidate() {
  // Without a form there is no window to repaint. A form repaints its whole client area.
  TCustomForm* form = ParentForm();
  if (!form) return;
  if (form == this) {
    form->InvalidateClient();
    return;
  }
  form->InvalidateRect(VisibleRectInForm());
}

void TControl::Paint(TCanvas&) {}

void TControl::MouseDown(platform::mouse_button, int, int) {}
void TControl::MouseMove(int, int) {}
void TControl::MouseUp(platform::mouse_button, int, int) {}

void TControl::ScaleBy(int m, int d) {
  const int l = ScaleRound(left_, m, d);
  const int t = ScaleRound(top_, m, d);
  // Edges are scaled rather than sizes, so controls that share an edge still share it. For
  // example, at 3/2, left 5 and width 5 become left 8 and right 15, so width 7.
  SetBounds(l, t, ScaleRound(left_ + width_, m, d) - l, ScaleRound(top_ + height_, m, d) - t);
}

// ---- TWinControl ------------------------------------------------------------

const TClassInfo& TWinControl::StaticClass() {
  static const TClassInfo info{"TWinControl",
                               &TControl::StaticClass(),
                               {
                                   Property<&TWinControl::SetTabOrder, NonNegative>("TabOrder"),
                                   Property<&TWinControl::SetTabStop, BooleanValue>("TabStop"),
                                   Property<&TWinControl::SetColor, ColorValue>("Color"),
                                   NestedProperty<TControl, TFont, &TControl::Font>("Font"),
                               },
                               nullptr};
  return info;
}

TWinControl::TWinControl(TComponent* owner) : TControl(owner) {}

TWinControl::~TWinControl() {
  // The children may outlive this control for a moment while the owner frees
  // them; they must no longer reach back to it.
  for (TControl* c : controls_) c->parent_ = nullptr;
}

void TWinControl::InsertControl(TControl* control) {
  // Children are appended, so a new child lies above its older siblings.
  controls_.push_back(control);
  // A container that had no tab order is given 0 once it holds a child.
  if (tab_order_ < 0) tab_order_ = 0;
  // A windowed child without a tab order gets the number of windowed siblings before it: the first
  // gets 0, the second 1. An order set already (0 or more) is kept.
  if (auto* win = dynamic_cast<TWinControl*>(control); win && win->tab_order_ < 0) {
    int count = 0;
    for (TControl* c : controls_) {
      if (c != control && dynamic_cast<TWinControl*>(c)) ++count;
    }
    win->tab_order_ = count;
  }
}

// Removes every entry for the control; a control not in the list is ignored.
void TWinControl::RemoveControl(TControl* control) { std::erase(controls_, control); }

std::vector<TWinControl*> TWinControl::TabList() const {
  std::vector<TWinControl*> list;
  for (TControl* c : controls_) {
    if (auto* win = dynamic_cast<TWinControl*>(c)) list.push_back(win);
  }
  // The stable sort keeps insertion order among equal tab orders.
  std::stable_sort(list.begin(), list.end(), [](const TWinControl* a, const TWinControl* b) {
    return a->TabOrder() < b->TabOrder();
  });
  return list;
}

// A form is its own ParentForm, so it can take the focus when showing.
bool TWinControl::CanFocus() const { return Showing() && ParentForm() != nullptr; }

bool TWinControl::Focused() const {
  const TCustomForm* form = ParentForm();
  return form && form->ActiveControl() == this;
}

void TWinControl::SetFocus() {
  if (TCustomForm* form = ParentForm()) form->SetActiveControl(this);
}

bool TWinControl::KeyDown(platform::key, unsigned, bool) { return false; }
bool TWinControl::KeyUp(platform::key, unsigned) { return false; }
// Repaints so that the focus mark appears or goes.
void TWinControl::FocusChanged(bool) { Invalidate(); }
void TWinControl::ChildShown(TControl*) {}

void TWinControl::FontChanged() {
  TControl::FontChanged();
  // Children that follow this font copy the new one; the others ignore the call.
  for (TControl* c : controls_) c->ParentFontChanged();
}

void TWinControl::ParentFontChanged() {
  // A child with a font of its own stops the change here, so its children keep following it, not
  // the grandparent.
  if (!ParentFont()) return;
  TControl::ParentFontChanged();
  for (TControl* c : controls_) c->ParentFontChanged();
}

void TWinControl::ScaleBy(int m, int d) {
  TControl::ScaleBy(m, d);
  // Children's bounds are relative to this control, so each child scales its own.
  for (TControl* c : controls_) c->ScaleBy(m, d);
}

const TClassInfo& TGraphicControl::StaticClass() {
  // Adds no properties of its own.
  static const TClassInfo info{"TGraphicControl", &TControl::StaticClass(), {}, nullptr};
  return info;
}
