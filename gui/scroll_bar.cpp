// Geometry, drawing and mouse handling of a classic scroll bar.
#include "gui/scroll_bar.h"

#include <algorithm>

namespace {

void DrawRaisedBox(TCanvas& canvas, const TRect& r) {
  canvas.FillRect(r, clBtnFace);
  canvas.Frame3D(r, cl3DLight, cl3DDkShadow);
  canvas.Frame3D(r.Inflate(-1), clBtnHighlight, clBtnShadow);
}

// A small black arrow centred in r, pointing the given way.
void DrawArrow(TCanvas& canvas, const TRect& r, int dx, int dy) {
  const int cx = r.Left + r.Width() / 2;
  const int cy = r.Top + r.Height() / 2;
  for (int i = 0; i < 4; ++i) {
    if (dx != 0) {  // left or right: a vertical line of length 2i+1
      const int x = cx + (dx > 0 ? 1 - i : i - 2);  // the tip points the way
      canvas.VLine(x, cy - i, cy + i + 1, clBlack);
    } else {
      const int y = cy + (dy > 0 ? 1 - i : i - 2);
      canvas.HLine(cx - i, cx + i + 1, y, clBlack);
    }
  }
}

}  // namespace

bool TControlScrollBar::Update(bool visible, int range, int page, TRect bar) {
  visible_ = visible;
  range_ = std::max(0, range);
  page_ = std::max(0, page);
  bar_ = bar;
  if (!visible_) dragging_ = false;
  return SetPosition(position_);
}

bool TControlScrollBar::SetPosition(int position) {
  const int clamped = std::clamp(position, 0, visible_ ? MaxPosition() : 0);
  if (clamped == position_) return false;
  position_ = clamped;
  return true;
}

TControlScrollBar::Layout TControlScrollBar::ComputeLayout() const {
  Layout l;
  const bool horizontal = kind_ == Kind::Horizontal;
  const int length = horizontal ? bar_.Width() : bar_.Height();
  const int arrow = std::min(kSize, length / 2);
  if (horizontal) {
    l.less_arrow = {bar_.Left, bar_.Top, bar_.Left + arrow, bar_.Bottom};
    l.more_arrow = {bar_.Right - arrow, bar_.Top, bar_.Right, bar_.Bottom};
    l.track = {bar_.Left + arrow, bar_.Top, bar_.Right - arrow, bar_.Bottom};
  } else {
    l.less_arrow = {bar_.Left, bar_.Top, bar_.Right, bar_.Top + arrow};
    l.more_arrow = {bar_.Left, bar_.Bottom - arrow, bar_.Right, bar_.Bottom};
    l.track = {bar_.Left, bar_.Top + arrow, bar_.Right, bar_.Bottom - arrow};
  }
  const int track = horizontal ? l.track.Width() : l.track.Height();
  if (range_ <= 0 || track < kMinThumb || MaxPosition() == 0) return l;
  const int thumb = std::clamp(static_cast<int>(static_cast<long long>(track) * page_ / range_),
                               kMinThumb, track);
  const int start = track == thumb ? 0
                                   : static_cast<int>(static_cast<long long>(track - thumb) *
                                                      position_ / MaxPosition());
  l.has_thumb = true;
  l.thumb = horizontal ? TRect{l.track.Left + start, bar_.Top, l.track.Left + start + thumb, bar_.Bottom}
                       : TRect{bar_.Left, l.track.Top + start, bar_.Right, l.track.Top + start + thumb};
  return l;
}

void TControlScrollBar::Paint(TCanvas& canvas) const {
  if (!visible_ || bar_.IsEmpty()) return;
  const Layout l = ComputeLayout();
  // The track: the classic checker of highlight and face.
  for (int y = l.track.Top; y < l.track.Bottom; ++y) {
    for (int x = l.track.Left; x < l.track.Right; ++x) {
      canvas.Pixel(x, y, ((x + y) & 1) ? clBtnFace : clBtnHighlight);
    }
  }
  const bool horizontal = kind_ == Kind::Horizontal;
  DrawRaisedBox(canvas, l.less_arrow);
  DrawArrow(canvas, l.less_arrow, horizontal ? -1 : 0, horizontal ? 0 : -1);
  DrawRaisedBox(canvas, l.more_arrow);
  DrawArrow(canvas, l.more_arrow, horizontal ? 1 : 0, horizontal ? 0 : 1);
  if (l.has_thumb) DrawRaisedBox(canvas, l.thumb);
}

bool TControlScrollBar::MouseDown(int x, int y) {
  if (!visible_ || !bar_.Contains(x, y)) return false;
  const Layout l = ComputeLayout();
  if (l.less_arrow.Contains(x, y)) return SetPosition(position_ - kIncrement);
  if (l.more_arrow.Contains(x, y)) return SetPosition(position_ + kIncrement);
  if (l.has_thumb && l.thumb.Contains(x, y)) {
    dragging_ = true;
    drag_offset_ = Along(x, y) - Along(l.thumb.Left, l.thumb.Top);
    return false;
  }
  if (!l.has_thumb) return false;
  const int page = std::max(1, page_);
  return Along(x, y) < Along(l.thumb.Left, l.thumb.Top) ? SetPosition(position_ - page)
                                                       : SetPosition(position_ + page);
}

bool TControlScrollBar::MouseMove(int x, int y) {
  if (!dragging_) return false;
  const Layout l = ComputeLayout();
  const bool horizontal = kind_ == Kind::Horizontal;
  const int track = horizontal ? l.track.Width() : l.track.Height();
  const int thumb = horizontal ? l.thumb.Width() : l.thumb.Height();
  if (track <= thumb) return false;
  const int start = Along(x, y) - drag_offset_ - Along(l.track.Left, l.track.Top);
  const long long pos = (static_cast<long long>(start) * MaxPosition() + (track - thumb) / 2) /
                        (track - thumb);
  return SetPosition(static_cast<int>(std::clamp<long long>(pos, 0, MaxPosition())));
}

void TControlScrollBar::MouseUp() { dragging_ = false; }
