// The form: scaling at creation, scroll bars, focus, event handling, painting.
#include "gui/forms.h"

#include <algorithm>
#include <new>
#include <string>

#include "gui/classic_painter.h"
#include "gui/description.h"
#include "gui/exceptions.h"
#include "gui/property_values.h"
#include "gui/published.h"
#include "gui/reader.h"
#include "gui/resources.h"

#include <map>
#include <typeinfo>

namespace {

template <class E>
E EnumValue(const TValue& v, std::initializer_list<std::pair<const char*, E>> names) {
  const std::string& name = v.AsIdentifier();
  for (const auto& [n, e] : names) {
    if (name == n) return e;
  }
  throw EReadError("unknown or unsupported value " + name);
}

// Windows here are framed by the window manager: sizeable or not.
TFormBorderStyle BorderStyleValue(const TValue& v) {
  return EnumValue<TFormBorderStyle>(v, {{"bsSingle", TFormBorderStyle::bsSingle},
                                         {"bsSizeable", TFormBorderStyle::bsSizeable},
                                         {"bsDialog", TFormBorderStyle::bsDialog}});
}

// A window opens where its description puts it.
TPosition PositionValue(const TValue& v) {
  return EnumValue<TPosition>(v, {{"poDesigned", TPosition::poDesigned}});
}

TWindowState WindowStateValue(const TValue& v) {
  return EnumValue<TWindowState>(v, {{"wsNormal", TWindowState::wsNormal},
                                     {"wsMinimized", TWindowState::wsMinimized},
                                     {"wsMaximized", TWindowState::wsMaximized}});
}

unsigned BorderIconsValue(const TValue& v) {
  if (v.kind != TValue::Kind::Set) throw EReadError("expected a set, found " + v.Describe());
  unsigned icons = 0;
  for (const auto& e : v.set) {
    if (e == "biSystemMenu") icons |= biSystemMenu;
    else if (e == "biMinimize") icons |= biMinimize;
    else if (e == "biMaximize") icons |= biMaximize;
    else if (e == "biHelp") icons |= biHelp;
    else throw EReadError("unknown border icon " + e);
  }
  return icons;
}

int PixelsPerInchValue(const TValue& v) { return IntInRange(v, 1, 10000, "pixels per inch"); }
int TextHeightValue(const TValue& v) { return IntInRange(v, 1, kMaxFontPixels, "the text height"); }

}  // namespace

const TClassInfo& TForm::StaticClass() {
  static const TClassInfo info{"TForm",
                               &TWinControl::StaticClass(),
                               {
                                   Property<&TControl::SetCaption, StringValue>("Caption"),
                                   // OldCreateOrder, BorderIcons and Position are
                                   // accepted and ignored: OnCreate always runs once
                                   // construction is complete, every window has the
                                   // system menu and both boxes, and a window always
                                   // opens at its stored place.
                                   Property<&TForm::SetOldCreateOrder, BooleanValue>("OldCreateOrder"),
                                   Property<&TForm::SetPixelsPerInch, PixelsPerInchValue>("PixelsPerInch"),
                                   Property<&TForm::SetTextHeight, TextHeightValue>("TextHeight"),
                                   Property<&TForm::SetBorderStyle, BorderStyleValue>("BorderStyle"),
                                   Property<&TForm::SetBorderIcons, BorderIconsValue>("BorderIcons"),
                                   Property<&TForm::SetPosition, PositionValue>("Position"),
                                   Property<&TForm::SetWindowState, WindowStateValue>("WindowState"),
                                   Property<&TForm::SetAutoScroll, BooleanValue>("AutoScroll"),
                                   EventProperty<&TForm::OnCreate>("OnCreate"),
                               },
                               nullptr};
  return info;
}

void TForm::SetPixelsPerInch(int ppi) {
  pixels_per_inch_ = ppi;
  Font().SetPixelsPerInch(ppi);
}

namespace {

std::map<std::type_index, const TClassInfo*>& FormClasses() {
  static std::map<std::type_index, const TClassInfo*> classes;
  return classes;
}

}  // namespace

void RegisterFormClass(std::type_index type, const TClassInfo& info) {
  FormClasses()[type] = &info;
  RegisterClass(info);
}

const TClassInfo& TForm::ClassType() const {
  const auto it = FormClasses().find(std::type_index(typeid(*this)));
  return it == FormClasses().end() ? StaticClass() : *it->second;
}

void TForm::ReadStoredDescription() {
  if (const auto description = FindResource(ClassName()); !description.empty()) {
    ReadDescription(description);
  }
}

TForm::TForm(TFormHost& host, TComponent* owner) : TCustomForm(owner), host_(host) {
  SetVisible(false);
  SetBounds(0, 0, 320, 240);
}

TForm::~TForm() {
  capture_ = nullptr;
  active_control_ = nullptr;
  host_.FormDestroyed(*this);
  if (window_ != 0) {
    host_.WindowDestroyed(*this);
    host_.Display().destroy_window(window_);
  }
  window_ = 0;
}

void TForm::ReadDescription(std::span<const unsigned char> description) {
  ReadComponent(*this, ParseDescription(description));
  if (host_.ShowsWhenPlaced(*this)) Show();
  const int screen_ppi = std::clamp(host_.Display().pixels_per_inch(), 1, 10000);
  if (screen_ppi != pixels_per_inch_) {
    Font().SetPixelsPerInch(screen_ppi);
    Font().SetHeight(ScaleRound(Font().Height(), screen_ppi, pixels_per_inch_));
  }
  const int measured = Font().TextHeight("0");
  if (measured != text_height_) {
    for (TControl* c : Controls()) c->ScaleBy(measured, text_height_);
  }
}

void TForm::AfterConstruction() {
  if (OnCreate) OnCreate(this);
}

void TForm::SetAutoScroll(bool v) {
  auto_scroll_ = v;
  UpdateScrollBars();
}

void TForm::Show() {
  // Shown already, while it was being made.
  if (window_ != 0 && Visible()) return;
  platform::display& display = host_.Display();
  // Asked before the window exists: the host's answer may change with it.
  const bool main_form = host_.IsMainForm(*this) || host_.ShowsWhenPlaced(*this);
  if (window_ == 0) {
    platform::window_request request;
    request.outer = {Left(), Top(), Width(), Height()};
    request.title = Caption();
    request.class_name = host_.WindowClassName();
    request.owner = OwnerWindow();
    request.modal = IsModal();
    request.resizable = border_style_ == TFormBorderStyle::bsSizeable ||
                     border_style_ == TFormBorderStyle::bsSizeToolWin;
    request.icons = host_.Icons();
    request.background = ColorToRGB(Color(), host_.SystemColours());
    window_ = display.create_window(request);
    host_.WindowCreated(*this);
    const platform::rect client = display.client_rect(window_);
    Resized(client.width, client.height);
  }
  SetVisible(true);
  platform::show_command how = platform::show_command::normal;
  if (window_state_ == TWindowState::wsMaximized) how = platform::show_command::maximized;
  if (window_state_ == TWindowState::wsMinimized) how = platform::show_command::minimized_no_activate;
  if (main_form && !shown_before_) {
    const auto asked = display.startup_show_command();
    if (asked != platform::show_command::normal) how = asked;
  }
  shown_before_ = true;
  display.show_window(window_, how);
}

void TForm::Hide() {
  SetVisible(false);
  if (window_ != 0) {
    host_.WindowDestroyed(*this);
    host_.Display().destroy_window(window_);
    window_ = 0;
    active_ = false;
  }
}

void TForm::Close() {
  if (IsModal()) {
    modal_result_ = mrCancel;
  } else if (host_.IsMainForm(*this)) {
    host_.MainFormClosed();
  } else {
    Hide();
  }
}

TRect TForm::ViewRect() const {
  return {0, 0, client_width_ - (vbar_.Visible() ? TControlScrollBar::kSize : 0),
          client_height_ - (hbar_.Visible() ? TControlScrollBar::kSize : 0)};
}

void TForm::Resized(int width, int height) {
  width = std::clamp(width, 0, platform::max_coordinate);
  height = std::clamp(height, 0, platform::max_coordinate);
  if (width != client_width_ || height != client_height_ || back_.Empty()) {
    // The back buffer first: when it cannot be had, the form stays at the
    // size it has, and goes on drawing there.
    try {
      back_.SetSize(width, height, ColorToRGB(Color(), host_.SystemColours()));
    } catch (const std::bad_alloc&) {
      throw Exception("There is not enough memory to draw the window at " + std::to_string(width) +
                      " x " + std::to_string(height) + " pixels");
    }
    client_width_ = width;
    client_height_ = height;
  }
  UpdateScrollBars();
  InvalidateClient();
}

void TForm::UpdateScrollBars() {
  // The range is where the form's own controls end; what they hold does not
  // count.
  int range_x = 0;
  int range_y = 0;
  for (const TControl* c : Controls()) {
    if (!c->Visible()) continue;
    range_x = std::max(range_x, c->Left() + c->Width());
    range_y = std::max(range_y, c->Top() + c->Height());
  }
  const int w = client_width_;
  const int h = client_height_;
  const int sb = TControlScrollBar::kSize;
  bool show_h = auto_scroll_ && w < range_x;
  bool show_v = auto_scroll_ && h < range_y;
  // Each bar takes room from the other's direction.
  if (show_h && !show_v) show_v = auto_scroll_ && h - sb < range_y;
  if (show_v && !show_h) show_h = auto_scroll_ && w - sb < range_x;
  const int view_w = std::max(0, w - (show_v ? sb : 0));
  const int view_h = std::max(0, h - (show_h ? sb : 0));
  const bool moved_h = hbar_.Update(show_h, range_x, view_w, {0, h - sb, view_w, h});
  const bool moved_v = vbar_.Update(show_v, range_y, view_h, {w - sb, 0, w, view_h});
  if (moved_h || moved_v) InvalidateClient();
}

void TForm::ControlBoundsChanged() { UpdateScrollBars(); }

void TForm::ControlVisibilityChanged(TControl* control) {
  if (control->Parent() == this) UpdateScrollBars();
  if (active_control_ && !active_control_->CanFocus()) {
    TWinControl* lost = active_control_;
    active_control_ = nullptr;
    lost->FocusChanged(false);
  }
}

void TForm::ControlDestroyed(TControl* control) {
  if (active_control_ == control) active_control_ = nullptr;
  if (capture_ == control) capture_ = nullptr;
}

void TForm::InvalidateRect(const TRect& r) {
  damage_ = damage_.Union(r.Intersect({0, 0, client_width_, client_height_}));
}

void TForm::InvalidateClient() { InvalidateRect({0, 0, client_width_, client_height_}); }

void TForm::SetActiveControl(TWinControl* control) {
  if (control == active_control_) return;
  if (control && (!control->CanFocus() || control->ParentForm() != this)) return;
  TWinControl* old = active_control_;
  active_control_ = control;
  if (old) old->FocusChanged(false);
  if (control) control->FocusChanged(true);
}

namespace {

void CollectTabOrder(const TWinControl& parent, std::vector<TWinControl*>& out) {
  for (TWinControl* c : parent.TabList()) {
    out.push_back(c);
    CollectTabOrder(*c, out);
  }
}

}  // namespace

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
  if (start < 0) start = forward ? -1 : n;
  for (long step = 1; step <= n; ++step) {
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
  for (auto it = controls.rbegin(); it != controls.rend(); ++it) {
    TControl* c = *it;
    if (!c->Visible()) continue;
    if (c->VisibleRectInForm().Contains(x, y)) {
      if (auto* win = dynamic_cast<TWinControl*>(c)) {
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
  control.OriginInForm(ox, oy);
  switch (e.type) {
    case platform::event::kind::mouse_down: control.MouseDown(e.button, e.x - ox, e.y - oy); break;
    case platform::event::kind::mouse_up: control.MouseUp(e.button, e.x - ox, e.y - oy); break;
    case platform::event::kind::mouse_move: control.MouseMove(e.x - ox, e.y - oy); break;
    default: break;
  }
}

void TForm::ScrollTo(TControlScrollBar& bar, int position) {
  if (bar.SetPosition(position)) InvalidateClient();
}

void TForm::HandleEvent(const platform::event& e) {
  using kind = platform::event::kind;
  switch (e.type) {
    case kind::key_down:
      if (active_control_ && active_control_->KeyDown(e.k, e.modifiers, e.auto_repeat)) return;
      DialogKey(e.k, e.modifiers);
      return;
    case kind::key_up:
      if (active_control_) active_control_->KeyUp(e.k, e.modifiers);
      return;
    case kind::mouse_down: {
      if (bar_tracking_) return;
      if (capture_) {
        // Another button while one is held: the holder sees it, nothing
        // else changes hands.
        SendMouse(*capture_, e);
        return;
      }
      for (TControlScrollBar* bar : {&hbar_, &vbar_}) {
        if (bar->Visible() && bar->BarRect().Contains(e.x, e.y)) {
          if (bar->MouseDown(e.x, e.y)) InvalidateClient();
          if (bar->Tracking()) bar_tracking_ = bar;
          return;
        }
      }
      if (!ViewRect().Contains(e.x, e.y)) return;
      TControl* target = ControlAt(*this, e.x, e.y);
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

void TForm::Paint(TCanvas& canvas) { canvas.FillRect({0, 0, Width(), Height()}, Color()); }

void TForm::PaintControl(TCanvas& canvas, TControl& control, const TRect& clip,
                         std::exception_ptr& failure) {
  if (!control.Visible()) return;
  int ox = 0;
  int oy = 0;
  control.OriginInForm(ox, oy);
  const TRect area = Bounds(ox, oy, control.Width(), control.Height()).Intersect(clip);
  if (area.IsEmpty()) return;
  // The canvas's origin is the form's here; the control draws from its own
  // top-left corner, and its children are painted once it is back.
  try {
    TClipScope scope(canvas, area, ox, oy);
    control.Paint(canvas);
  } catch (...) {
    // Paint the rest; the first failure is reported once the frame is out.
    if (!failure) failure = std::current_exception();
  }
  if (auto* win = dynamic_cast<TWinControl*>(&control)) {
    for (TControl* child : win->Controls()) PaintControl(canvas, *child, area, failure);
  }
}

void TForm::PaintPending() {
  if (window_ == 0) {
    damage_ = exposed_ = {};
    return;
  }
  const TRect damage = damage_;
  damage_ = {};
  std::exception_ptr failure;
  if (!damage.IsEmpty()) {
    TCanvas canvas(back_, host_.SystemColours());
    canvas.SetClip(damage);
    canvas.FillRect({0, 0, client_width_, client_height_}, Color());
    const TRect view = ViewRect().Intersect(damage);
    for (TControl* child : Controls()) PaintControl(canvas, *child, view, failure);
    hbar_.Paint(canvas);
    vbar_.Paint(canvas);
    if (hbar_.Visible() && vbar_.Visible()) {
      TClassicPainter(canvas).ScrollCorner({client_width_ - TControlScrollBar::kSize,
                                            client_height_ - TControlScrollBar::kSize,
                                            client_width_, client_height_});
    }
  }
  const TRect out = damage.Union(exposed_);
  exposed_ = {};
  if (!out.IsEmpty()) {
    platform::pixels_view view{back_.Data(), back_.Width(), back_.Height(), back_.Width()};
    host_.Display().present(window_, view, {out.Left, out.Top, out.Width(), out.Height()});
  }
  if (failure) std::rethrow_exception(failure);
}
