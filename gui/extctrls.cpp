// The panel's bevels and the image's placement of its picture.
#include "gui/extctrls.h"

#include "gui/classic_painter.h"
#include "gui/description.h"
#include "gui/exceptions.h"
#include "gui/property_values.h"
#include "gui/published.h"

namespace {

constexpr auto kBevelCuts = EnumTable<TBevelCut>("unknown bevel", {{"bvNone", TBevelCut::bvNone},
                                                                   {"bvLowered", TBevelCut::bvLowered},
                                                                   {"bvRaised", TBevelCut::bvRaised},
                                                                   {"bvSpace", TBevelCut::bvSpace}});

// AsInt already rejects non-integers and values outside int. This also rejects widths of 0 and
// below.
int BevelWidthValue(const TValue& v) {
  const int n = v.AsInt();
  if (n < 1) throw EReadError("a bevel is at least 1 pixel wide");
  return n;
}

// Draws `width` rings of a bevel cut inwards from r; returns what is left.
TRect DrawBevel(TClassicPainter& painter, const TRect& r, TBevelCut cut, int width) {
  // The final return covers a value outside the four named cuts, and leaves the rectangle
  // unchanged.
  switch (cut) {
    case TBevelCut::bvNone: return r;
    case TBevelCut::bvLowered: return painter.Bevel(r, TBevelStyle::Lowered, width);
    case TBevelCut::bvRaised: return painter.Bevel(r, TBevelStyle::Raised, width);
    case TBevelCut::bvSpace: return painter.Bevel(r, TBevelStyle::Space, width);
  }
  return r;
}

}  // namespace

// Gives, for each property name the description may assign, the setter it goes to and the
// converter that checks the value first.
const TClassInfo& TPanel::StaticClass() {
  static const TClassInfo info{"TPanel",
                               &TWinControl::StaticClass(),
                               {
                                   Property<&TControl::SetCaption, StringValue>("Caption"),
                                   Property<&TPanel::SetBevelOuter, EnumValue<kBevelCuts>>("BevelOuter"),
                                   Property<&TPanel::SetBevelInner, EnumValue<kBevelCuts>>("BevelInner"),
                                   Property<&TPanel::SetBevelWidth, BevelWidthValue>("BevelWidth"),
                                   Property<&TPanel::SetBorderWidth, NonNegative>("BorderWidth"),
                               },
                               &Construct<TPanel>};
  return info;
}

TPanel::TPanel(TComponent* owner) : TWinControl(owner) { SetBounds(0, 0, 185, 41); }

// Steps run from the outside in: fill the whole control, draw the outer bevel, skip the border
// gap, then draw the inner bevel, each working on what the step before left. The caption is
// centred on the whole control, not on the inner rectangle. With a width of 185 and a caption 60
// wide, tx = 62. The caption is then clipped to what the bevels left.
void TPanel::Paint(TCanvas& canvas) {
  TRect r{0, 0, Width(), Height()};
  canvas.FillRect(r, Color());
  TClassicPainter painter(canvas);
  r = DrawBevel(painter, r, bevel_outer_, bevel_width_);
  r = r.Inflate(-border_width_);
  r = DrawBevel(painter, r, bevel_inner_, bevel_width_);
  // Once the bevels and border consume the whole control, there is nothing to clip the caption to,
  // so it is not drawn.
  if (!Caption().empty() && !r.IsEmpty()) {
    const int tx = (Width() - Font().TextWidth(Caption())) / 2;
    const int ty = (Height() - Font().TextHeight(Caption())) / 2;
    TClipScope inside(canvas, r);
    canvas.TextOut(tx, ty, Caption(), Font());
  }
}

// Controls() is walked from its end, so the last visible child with a non-empty name wins.
// Children whose names are empty are passed over rather than ending the search.
std::string TPanel::AccessibleName() const {
  if (!Caption().empty()) return Caption();
  const auto& children = Controls();
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    if (!(*it)->Visible()) continue;
    if (std::string name = (*it)->AccessibleName(); !name.empty()) return name;
  }
  return Hint();
}

// Showing any child only sets the flag; the name is taken later, at TakeAnnouncement.
void TPanel::ChildShown(TControl*) { announce_ = true; }

// The flag is cleared even when the name turns out empty, so one showing gives at most one
// announcement.
bool TPanel::TakeAnnouncement(std::string& text) {
  if (!announce_) return false;
  announce_ = false;
  text = AccessibleName();
  return !text.empty();
}

// Picture is nested, so assignments such as "Picture.Data" reach the TPicture that the image owns.
const TClassInfo& TImage::StaticClass() {
  static const TClassInfo info{"TImage",
                               &TGraphicControl::StaticClass(),
                               {
                                   NestedProperty<TImage, TPicture, &TImage::Picture>("Picture"),
                                   Property<&TImage::SetStretch, BooleanValue>("Stretch"),
                                   Property<&TImage::SetCenter, BooleanValue>("Center"),
                                   Property<&TImage::SetProportional, BooleanValue>("Proportional"),
                                   Property<&TImage::SetTransparent, BooleanValue>("Transparent"),
                                   Property<&TImage::SetAutoSize, BooleanValue>("AutoSize"),
                               },
                               &Construct<TImage>};
  return info;
}

TImage::TImage(TComponent* owner) : TGraphicControl(owner), picture_(std::make_unique<TPicture>()) {
  SetBounds(0, 0, 105, 105);
  // Every change of the picture comes back through PictureChanged, which resizes and repaints.
  picture_->OnChange = [this] { PictureChanged(); };
}

// Turning auto size on resizes to the current picture at once, without waiting for its next
// change.
void TImage::SetAutoSize(bool v) {
  auto_size_ = v;
  PictureChanged();
}

// Bounds change only with a picture present. Turning auto size off keeps the size last taken from
// the picture.
void TImage::PictureChanged() {
  if (auto_size_ && picture_->Graphic()) {
    SetBounds(Left(), Top(), picture_->Width(), picture_->Height());
  }
  Invalidate();
}

// Natural size unless stretch is on, or proportional is on and the picture is larger than the
// control in either direction. Proportional then fits the aspect ratio: a 300x150 picture in a
// 100x100 control gives 100x50.
void TImage::Paint(TCanvas& canvas) {
  TGraphic* graphic = picture_->Graphic();
  if (!graphic || graphic->Empty()) return;
  const int gw = graphic->Width();
  const int gh = graphic->Height();
  int w = gw;
  int h = gh;
  if (stretch_ || (proportional_ && (gw > Width() || gh > Height()))) {
    w = Width();
    h = Height();
    if (proportional_ && gw > 0 && gh > 0) {
      // Compares the two aspect ratios by cross-multiplying in 64 bits, which avoids division and
      // int overflow. Example: a 100x50 control and a 200x200 picture give 20000 < 10000, which is
      // false, so w = 200*50/200 = 50.
      if (static_cast<long long>(Width()) * gh < static_cast<long long>(Height()) * gw) {
        h = static_cast<int>(static_cast<long long>(gh) * Width() / gw);
      } else {
        w = static_cast<int>(static_cast<long long>(gw) * Height() / gh);
      }
    }
  }
  // Centring with a picture larger than the control gives negative offsets; the clip below trims
  // what falls outside.
  const int x = center_ ? (Width() - w) / 2 : 0;
  const int y = center_ ? (Height() - h) / 2 : 0;
  TClipScope inside(canvas, {0, 0, Width(), Height()});
  if (w == gw && h == gh) {
    graphic->Draw(canvas, x, y);
  } else {
    // Scaled: draw at natural size aside, then sample nearest pixels.
    TBitmap natural(gw, gh, ColorToRGB(clWhite));
    TCanvas aside(natural);
    graphic->Draw(aside, 0, 0);
    TBitmap scaled(w, h);
    for (int row = 0; row < h; ++row) {
      // Nearest-neighbour sampling: each target row and column maps to source index × natural size
      // ÷ target size. Halving a 4-pixel height takes source rows 0 and 2.
      const std::uint32_t* src = natural.ScanLine(static_cast<int>(static_cast<long long>(row) * gh / h));
      std::uint32_t* dst = scaled.ScanLine(row);
      for (int col = 0; col < w; ++col) dst[col] = src[static_cast<long long>(col) * gw / w];
    }
    canvas.Draw(x, y, scaled);
  }
}
