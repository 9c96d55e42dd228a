// The message box's controls and layout.
#include "gui/dialogs.h"

#include <algorithm>
#include <vector>

#include "gui/classic_painter.h"
#include "gui/stdctrls.h"

namespace {

constexpr int kMargin = 12;
constexpr int kIconSize = TClassicPainter::kIconSize;
constexpr int kMaxTextWidth = 320;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 23;
// What a window manager's frame usually adds around a dialog's client area.
constexpr int kFrameWidth = 8;
constexpr int kFrameHeight = 30;

// The classic stop sign: a red disc with a white cross.
class TStopIcon : public TGraphicControl {
 public:
  explicit TStopIcon(TComponent* owner) : TGraphicControl(owner) {
    SetBounds(kMargin, kMargin, kIconSize, kIconSize);
  }
  void Paint(TCanvas& canvas) override { TClassicPainter(canvas).StopIcon(0, 0); }
};

// Splits the text at each '\n' into paragraphs and packs each paragraph's space-separated words
// greedily, so that a line stays within kMaxTextWidth. A single word wider than that limit gets a
// line of its own and overflows it. Both loops run while the position is at most the size, so
// empty text yields one empty line. A trailing newline yields a final empty line: "a\n" becomes
// "a" and "".
std::vector<std::string> WrapText(const std::string& text, const TFont& font) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string paragraph = text.substr(start, end - start);
    std::string line;
    std::size_t pos = 0;
    while (pos <= paragraph.size()) {
      std::size_t space = paragraph.find(' ', pos);
      if (space == std::string::npos) space = paragraph.size();
      const std::string word = paragraph.substr(pos, space - pos);
      const std::string candidate = line.empty() ? word : line + " " + word;
      // The non-empty test keeps the first word on the current line even when it alone is too
      // wide. Without it, an empty line would be pushed before the word.
      if (!line.empty() && font.TextWidth(candidate) > kMaxTextWidth) {
        lines.push_back(line);
        line = word;
      } else {
        line = candidate;
      }
      // When no space was found, space equals the size, so pos passes the end and ends the loop.
      // Consecutive spaces give empty words, and those spaces are kept in the line.
      pos = space + 1;
    }
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

// Paints lines that were already wrapped, one cell height apart from the top. Screen readers get
// all the lines joined into one label.
class TMessageText : public TGraphicControl {
 public:
  TMessageText(TComponent* owner, std::vector<std::string> lines)
      : TGraphicControl(owner), lines_(std::move(lines)) {}
  void Paint(TCanvas& canvas) override {
    const int line_height = Font().TextHeight("0");
    int y = 0;
    for (const auto& line : lines_) {
      canvas.TextOut(0, y, line, Font());
      y += line_height;
    }
  }
  platform::a11y::role AccessibleRole() const override { return platform::a11y::role::label; }
  std::string AccessibleName() const override {
    std::string text;
    // An empty line adds nothing while the text so far is still empty, so leading empty lines give
    // no leading spaces.
    for (const auto& line : lines_) text += (text.empty() ? "" : " ") + line;
    return text;
  }

 private:
  std::vector<std::string> lines_;
};

}  // namespace

// Lays everything out from the wrapped text's measures before the form is placed. The icon is at
// the top left. The text is to its right, centred on the icon when it is shorter than the icon.
// The OK button is centred below the taller of the two.
TMessageForm::TMessageForm(TFormHost& host, TComponent* owner, const std::string& text,
                           const std::string& caption, platform::window_id owner_window,
                           const TRect& owner_bounds)
    : TForm(host, owner), owner_window_(owner_window), text_(text) {
  SetCaption(caption);
  SetBorderStyle(TFormBorderStyle::bsDialog);
  SetAutoScroll(false);
  auto* icon = new TStopIcon(this);
  icon->SetParent(this);

  const std::vector<std::string> lines = WrapText(text, Font());
  const int line_height = Font().TextHeight("0");
  int text_width = 0;
  for (const auto& line : lines) text_width = std::max(text_width, Font().TextWidth(line));
  const int text_height = line_height * static_cast<int>(lines.size());
  const int text_left = kMargin + kIconSize + kMargin;
  auto* label = new TMessageText(this, lines);
  label->SetParent(this);
  // When the text is taller than the icon, the halved difference is negative, so the text starts
  // at the top margin.
  const int text_top = kMargin + std::max(0, (kIconSize - text_height) / 2);
  label->SetBounds(text_left, text_top, text_width, text_height);

  // Empty text gives zero width, so the width is still at least the button plus its two margins:
  // 75 + 24 = 99.
  const int client_w = std::max(text_left + text_width + kMargin, kButtonWidth + 2 * kMargin);
  // text_top minus the margin is the centring offset, so this is the lower edge of the text below
  // the top margin, or the icon's height if that is more.
  const int body_h = std::max(kIconSize, text_top - kMargin + text_height);
  const int client_h = kMargin + body_h + kMargin + kButtonHeight + kMargin;

  ok_ = new TButton(this);
  ok_->SetParent(this);
  ok_->SetCaption("OK");
  ok_->SetDefault(true);
  // Horizontally centred, and one margin above the client area's bottom edge.
  ok_->SetBounds((client_w - kButtonWidth) / 2, client_h - kMargin - kButtonHeight, kButtonWidth,
                 kButtonHeight);
  ok_->OnClick = [this](TObject*) { SetModalResult(mrOk); };

  // The form's bounds are outer bounds, so the estimated frame is added. The box is then centred
  // on owner_bounds; if the box is larger than the owner, it extends left of and above the owner.
  const int outer_w = client_w + kFrameWidth;
  const int outer_h = client_h + kFrameHeight;
  SetBounds(owner_bounds.Left + (owner_bounds.Width() - outer_w) / 2,
            owner_bounds.Top + (owner_bounds.Height() - outer_h) / 2, outer_w, outer_h);
}

// Escape is consumed here and gives mrCancel. Every other key goes to TForm's handling.
bool TMessageForm::DialogKey(platform::key key, unsigned modifiers) {
  if (key == platform::key::escape) {
    SetModalResult(mrCancel);
    return true;
  }
  return TForm::DialogKey(key, modifiers);
}
