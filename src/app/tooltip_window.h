// The program's own tooltip: one shared, borderless, click-through window
// with a dark, rounded background and white text, above every other window
// of the program. The status menu shows a row's explanation beside the
// pointer; the Navigator's toolbar shows a button's centred above it. The
// window sizes itself to its text, at most 216 points of text per line.
#pragma once

#include <QFont>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

#include "base/geometry.h"
#include "platform/screens.h"

namespace tessellon {

namespace ui {
class Panel;
}

class TooltipContentView;

class CustomTooltipWindow {
 public:
  static constexpr double maximumTextWidth = 216;
  static constexpr double horizontalPadding = 12;
  static constexpr double verticalPadding = 10;
  static constexpr double anchorGap = 8;
  // Beside a point, the tooltip keeps this far from it.
  static constexpr double pointOffset = 24;

  // The one tooltip of the process, made on first use.
  static CustomTooltipWindow& shared();

  CustomTooltipWindow();
  ~CustomTooltipWindow();
  CustomTooltipWindow(const CustomTooltipWindow&) = delete;
  CustomTooltipWindow& operator=(const CustomTooltipWindow&) = delete;

  // Shows `text` to the right of `point` (screen coordinates, y up),
  // centred on it vertically; to its left when the right would leave the
  // screen's visible frame, and kept inside it vertically.
  void show(const QString& text, Point point);
  // Shows `text` centred 8 points above `anchor`, below it when there is no
  // room above, kept inside the visible frame of the anchor's screen.
  void show(const QString& text, const Rect& anchor);
  // Orders the tooltip out; nothing when it is hidden.
  void hide();

  bool isVisible() const;
  QString text() const;
  Rect frame() const;
  ui::Panel& panel() { return *panel_; }

  // The tooltip's font: the system font, 11 points, medium.
  static QFont font();
  // The window size for `text` in `font`: the text measured at most 216
  // points wide, wrapping at words, plus the padding; at most 240 wide.
  static Size contentSize(const QString& text, const QFont& font);
  // The frame for a tooltip of `size` above `anchor` within `bounds`. The
  // gaps are points: `pixelRatio` pixels each (see ui::pixelRatioAt), as
  // the text is.
  static Rect frame(Size size, const Rect& anchor, const Rect& bounds, double pixelRatio = 1);
  // The origin for a tooltip of `size` beside `point`, kept inside
  // `visibleFrame` vertically when there is one; its offset scaled the same.
  static Point originBeside(Size size, Point point, const std::optional<Rect>& visibleFrame,
                            double pixelRatio = 1);
  // The bounds a tooltip above `anchor` stays within: the visible frame of
  // the first screen whose frame meets the anchor, else of the main screen;
  // with no screen, the anchor grown by the tooltip's size on every side.
  static Rect boundsAbove(const Rect& anchor, Size size, const std::vector<ScreenInfo>& screens,
                          const std::optional<ScreenInfo>& mainScreen);

 private:
  // Sets the text and gives the window its size in pixels at `pixelRatio`
  // (see ui::pixelRatioAt), keeping its origin.
  Size prepare(const QString& text, double pixelRatio);

  std::unique_ptr<ui::Panel> panel_;
  TooltipContentView* content_ = nullptr;  // owned by the panel
};

}  // namespace tessellon
