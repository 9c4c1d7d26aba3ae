/*
 * Shows a text in a dark, rounded panel that ignores the mouse, either beside a point or above a
 * rectangle. One shared object keeps a single panel and reuses it for each text. Both ways of
 * showing first take the pixel ratio at the target, let prepare() set the text and size, compute a
 * position from that size, and bring the panel forward last. Text is measured in Qt's points, but
 * frames and screens are in pixels with y upwards, so sizes and gaps are scaled by the ratio.
 */
#include "app/tooltip_window.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "platform/qt/qt_coordinates.h"
#include "platform/qt/ui_font.h"
#include "platform/qt/ui_panel.h"
#include "platform/qt/ui_view.h"

namespace tessellon {

// The rounded, dark background with the text, pinned to the window's edges.
class TooltipContentView : public ui::View {
 public:
  explicit TooltipContentView(QWidget* parent) : ui::View(parent) {
    ui::Layer layer;
    layer.cornerRadius = 8;
    layer.masksToBounds = true;
    // A dark heads-up material; nothing blurs behind it on X11.
    layer.backgroundColor = QColor(24, 24, 26, 230);
    setLayer(layer);
    setFlipped(true);
  }
  const QString& text() const { return text_; }
  void setText(const QString& text) {
    text_ = text;
    update();
  }

 protected:
  // Font, padding and word wrap must agree with contentSize(), or the text would wrap differently
  // from how it was measured and be cut off.
  void draw(QPainter& painter) override {
    painter.setFont(CustomTooltipWindow::font());
    painter.setPen(Qt::white);
    const QRectF inner = QRectF(rect()).adjusted(
        CustomTooltipWindow::horizontalPadding, CustomTooltipWindow::verticalPadding,
        -CustomTooltipWindow::horizontalPadding, -CustomTooltipWindow::verticalPadding);
    painter.drawText(inner, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text_);
  }

 private:
  QString text_;
};

// The first call builds widgets, so the application object must exist by then.
CustomTooltipWindow& CustomTooltipWindow::shared() {
  // Kept for the life of the process.
  static auto* tooltip = new CustomTooltipWindow;
  return *tooltip;
}

// The initial 240 by 60 is provisional; prepare() sets the real size before the panel is shown.
CustomTooltipWindow::CustomTooltipWindow()
    : panel_(std::make_unique<ui::Panel>(Rect(0, 0, 240, 60))) {
  ui::Panel& p = *panel_;
  p.setOpaque(false);
  p.setBackgroundColor(QColor(0, 0, 0, 0));
  p.setLevel(ui::kScreenSaverLevel);
  p.setHasShadow(false);
  p.setIgnoresMouseEvents(true);

  // The shadow has its own outer view because the content view masks to its bounds to round its
  // corners.
  auto* container = new ui::View;
  ui::Layer shadow;
  shadow.shadowColor = QColor(0, 0, 0);
  shadow.shadowOpacity = 0.45;
  shadow.shadowOffsetX = 0;
  shadow.shadowOffsetY = -3;
  shadow.shadowRadius = 8;
  container->setLayer(shadow);
  p.setContentView(container);
  // The container owns this view through Qt's parent relation; content_ only refers to it.
  content_ = new TooltipContentView(container);
  auto* pinned = new QVBoxLayout(container);  // pinned to the four edges
  pinned->setContentsMargins(0, 0, 0, 0);
  pinned->addWidget(content_);
  p.setShapeView(content_);
}

CustomTooltipWindow::~CustomTooltipWindow() = default;

QFont CustomTooltipWindow::font() { return ui::systemFont(11, QFont::Medium); }

Size CustomTooltipWindow::contentSize(const QString& text, const QFont& font) {
  const QFontMetricsF metrics(font);
  // The huge height leaves the text free to grow downwards, so only the width makes it wrap.
  const QRectF measured = metrics.boundingRect(QRectF(0, 0, maximumTextWidth, 1e6),
                                               Qt::AlignLeft | Qt::TextWordWrap, text);
  // Rounding up keeps a lost fraction from causing another wrap: 100.3 becomes 101 before padding.
  // The cap matters for a single long word, which can measure wider than the limit.
  const double width = std::min(std::ceil(measured.width()) + 2 * horizontalPadding,
                                maximumTextWidth + 2 * horizontalPadding);
  const double height = std::ceil(measured.height()) + 2 * verticalPadding;
  return Size{width, height};
}

Rect CustomTooltipWindow::frame(Size size, const Rect& anchor, const Rect& bounds,
                                double pixelRatio) {
  const double w = size.width, h = size.height, gap = anchorGap * pixelRatio;
  double x = anchor.midX() - w / 2;
  double y = anchor.maxY() + gap;
  // The outer max wins when the tooltip is wider than the bounds, so its left edge stays in view.
  x = std::max(bounds.minX(), std::min(x, bounds.maxX() - w));
  // Goes below the anchor when there is no room above. With bounds ending at 1000, an anchor from
  // 960 to 990, a gap of 4 and a height of 30, y would be 994 and end at 1024, so it becomes 960 -
  // 4 - 30 = 926.
  if (bounds.maxY() < y + h) y = anchor.minY() - gap - h;
  y = std::max(bounds.minY(), std::min(y, bounds.maxY() - h));
  return Rect(x, y, w, h);
}

Point CustomTooltipWindow::originBeside(Size size, Point point,
                                        const std::optional<Rect>& visibleFrame,
                                        double pixelRatio) {
  const double offset = pointOffset * pixelRatio;
  double x = point.x + offset;
  double y = point.y - size.height / 2;
  if (visibleFrame) {
    const Rect& v = *visibleFrame;
    // Moves to the point's left when the right side is too narrow: at x 950 with offset 10, width
    // 80 and a limit of 1000, 960 + 80 is too far, so x becomes 860.
    if (x + size.width > v.maxX()) x = point.x - size.width - offset;
    if (y < v.minY())
      y = v.minY();
    else if (y + size.height > v.maxY())
      y = v.maxY() - size.height;
  }
  return Point{x, y};
}

Rect CustomTooltipWindow::boundsAbove(const Rect& anchor, Size size,
                                      const std::vector<ScreenInfo>& screens,
                                      const std::optional<ScreenInfo>& mainScreen) {
  // An anchor that spans two screens gets the first one listed.
  for (const auto& screen : screens)
    if (screen.frame.intersects(anchor)) return screen.visibleFrame;
  if (mainScreen) return mainScreen->visibleFrame;
  // With no screen known, the bounds reach one tooltip size past the anchor on each side: an
  // anchor 20 wide at x 100 and a tooltip 60 wide give 40 to 180.
  return Rect(anchor.minX() - size.width, anchor.minY() - size.height,
              anchor.width() + 2 * size.width, anchor.height() + 2 * size.height);
}

Size CustomTooltipWindow::prepare(const QString& text, double pixelRatio) {
  content_->setText(text);
  // Measured in Qt's points; the frame is in pixels.
  const Size points = contentSize(text, font());
  const Size size{points.width * pixelRatio, points.height * pixelRatio};
  panel_->setContentSize(size);
  return size;
}

void CustomTooltipWindow::show(const QString& text, Point point) {
  // Taken at the target, since the panel itself may still be on another screen from its last use.
  const double ratio = ui::pixelRatioAt(point);
  const Size size = prepare(text, ratio);
  std::optional<Rect> visible;
  const auto all = screens().screens();
  for (const auto& screen : all) {
    if (screen.frame.contains(point)) {
      visible = screen.visibleFrame;
      break;
    }
  }
  // Without a main screen either, this stays empty and originBeside() applies no limits.
  if (!visible)
    if (auto main = screens().mainScreen()) visible = main->visibleFrame;
  panel_->setFrameOrigin(originBeside(size, point, visible, ratio));
  panel_->orderFront();
}

void CustomTooltipWindow::show(const QString& text, const Rect& anchor) {
  const double ratio = ui::pixelRatioAt(anchor);
  const Size size = prepare(text, ratio);
  const Rect bounds = boundsAbove(anchor, size, screens().screens(), screens().mainScreen());
  panel_->setFrame(frame(size, anchor, bounds, ratio));
  // Comes last, so the panel does not appear at its former place first.
  panel_->orderFront();
}

void CustomTooltipWindow::hide() {
  if (panel_->isVisible()) panel_->orderOut();
}

bool CustomTooltipWindow::isVisible() const { return panel_->isVisible(); }

// Still gives the last text after hide(); isVisible() tells whether it is showing.
QString CustomTooltipWindow::text() const { return content_->text(); }

Rect CustomTooltipWindow::frame() const { return panel_->frame(); }

}  // namespace tessellon
