// Geometry, drawing and mouse handling of a classic scroll bar.
#include "gui/scroll_bar.h"

#include <algorithm>

#include "gui/classic_painter.h"

// Re-clamps the old position to the new range. With range 1000, page 200 and position 700, a new
// range of 600 gives a maximum of 400, so the position becomes 400 and the call returns true.
// Hiding the bar ends any drag and brings the position to 0.
bool TControlScrollBar::Update(bool visible, int range, int page, TRect bar) {
  visible_ = visible;
  range_ = std::max(0, range);
  page_ = std::max(0, page);
  bar_ = bar;
  if (!visible_) dragging_ = false;
  return SetPosition(position_);
}

bool TControlScrollBar::SetPosition(int position) {
  // A hidden bar always holds position 0.
  const int clamped = std::clamp(position, 0, visible_ ? MaxPosition() : 0);
  if (clamped == position_) return false;
  position_ = clamped;
  return true;
}

TControlScrollBar::Layout TControlScrollBar::ComputeLayout() const {
  Layout l;
  const bool horizontal = kind_ == Kind::Horizontal;
  const int length = horizontal ? bar_.Width() : bar_.Height();
  // Each arrow takes at most half the length. A 20-pixel bar gets two 10-pixel arrows and an empty
  // track.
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
  // Without a thumb the arrows and the track are still laid out and painted.
  if (range_ <= 0 || track < kMinThumb || MaxPosition() == 0) return l;
  // The thumb is the page's share of the track, but never shorter than kMinThumb. A 200-pixel
  // track with page 100 and range 400 gives 50. The long long product keeps track * page from
  // overflowing int.
  const int thumb = std::clamp(static_cast<int>(static_cast<long long>(track) * page_ / range_),
                               kMinThumb, track);
  // The thumb's offset is proportional to the position. With a 200-pixel track, a 50-pixel thumb,
  // position 150 and maximum 300, it is 150 * 150 / 300 = 75.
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
  const bool horizontal = kind_ == Kind::Horizontal;
  TClassicPainter painter(canvas);
  painter.ScrollTrack(l.track);
  painter.ScrollArrow(l.less_arrow, horizontal ? TArrowDirection::Left : TArrowDirection::Up);
  painter.ScrollArrow(l.more_arrow, horizontal ? TArrowDirection::Right : TArrowDirection::Down);
  if (l.has_thumb) painter.ScrollThumb(l.thumb);
}

bool TControlScrollBar::MouseDown(int x, int y) {
  if (!visible_ || !bar_.Contains(x, y)) return false;
  const Layout l = ComputeLayout();
  // Arrow clicks step kIncrement, and SetPosition clamps the step at either end.
  if (l.less_arrow.Contains(x, y)) return SetPosition(position_ - kIncrement);
  if (l.more_arrow.Contains(x, y)) return SetPosition(position_ + kIncrement);
  if (l.has_thumb && l.thumb.Contains(x, y)) {
    dragging_ = true;
    // Remembers where in the thumb it was grabbed, so the thumb does not jump under the pointer
    // when dragging starts.
    drag_offset_ = Along(x, y) - Along(l.thumb.Left, l.thumb.Top);
    return false;
  }
  if (!l.has_thumb) return false;
  // A page of 0 still steps by 1. A click before the thumb pages back, and any click after it
  // pages forward.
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
  // A thumb that fills the track has no room to move, and this check also keeps the division below
  // from dividing by zero.
  if (track <= thumb) return false;
  // This is the thumb's new offset into the track, keeping the grab point under the pointer.
  const int start = Along(x, y) - drag_offset_ - Along(l.track.Left, l.track.Top);
  // This inverts ComputeLayout's offset and rounds to the nearest position. An offset of 75 over
  // 150 free pixels with maximum 300 gives (22500 + 75) / 150 = 150.
  const long long pos = (static_cast<long long>(start) * MaxPosition() + (track - thumb) / 2) /
                        (track - thumb);
  return SetPosition(static_cast<int>(std::clamp<long long>(pos, 0, MaxPosition())));
}

void TControlScrollBar::MouseUp() { dragging_ = false; }
