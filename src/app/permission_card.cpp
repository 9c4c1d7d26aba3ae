// The instruction card and its draggable program card, laid out by hand to
// the card's fixed measures (points, Qt's top-left coordinates inside it).
#include "app/permission_card.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDrag>
#include <QEvent>
#include <QIcon>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QVariantAnimation>

#include "platform/qt/icons.h"

namespace tessellon {
namespace {

// Builds the instruction card, lays it out by hand and runs the drag that starts from it. The
// content view creates its children once in setup(); layoutViews() then places them from the
// current size and from whether a missing requirement is set. A left press on the drag view takes
// its picture, runs a copy drag that carries the program's URL, and fades the view back in
// afterwards. Button clicks leave through the two callbacks given at construction. The title and
// hint keep their full strings apart from the labels, so that each layout shortens from the whole
// text.
constexpr int kCardWidth = 560;
constexpr int kCardHeight = 118;
constexpr int kDragWidth = 176;
constexpr int kDragHeight = 46;
constexpr int kTextGapBeforeDrag = 18;
constexpr double kCardCornerRadius = 17;

const char* kTitle = "Drag Tessellon into Accessibility";
const char* kHint = "Already listed? Remove the old entry, then drag this one in and switch it on.";
const char* kMissingTitle = "Tessellon cannot arrange windows yet";

QFont systemFont(int points, QFont::Weight weight) {
  QFont font = QApplication::font();
  font.setPointSize(points);
  font.setWeight(weight);
  return font;
}

// Lightness runs from 0 to 255, so a window colour of 127 counts as dark and one of 128 as light.
bool paletteIsDark(const QPalette& palette) {
  return palette.color(QPalette::Window).lightness() < 128;
}

QColor secondaryLabelColour(const QPalette& palette) {
  QColor colour = palette.color(QPalette::WindowText);
  colour.setAlphaF(0.55f);
  return colour;
}

// One line, cut at its tail to fit `width`.
void setElided(QLabel* label, const QString& text, int width) {
  // Measured with the label's own font, so the font must be set before this call. A negative
  // width, which a very narrow parent can produce, counts as zero.
  label->setText(label->fontMetrics().elidedText(text, Qt::ElideRight, std::max(0, width)));
}

// A symbol image filled with `tint`, fitted into `box`; nothing when the
// icon set lacks it.
void drawSymbol(QPainter& painter, const char* name, const QRectF& box, const QColor& tint) {
  const ui::Image image = ui::symbolImage(name);
  if (!image.isNull()) image.draw(painter, box, tint);
}

// The close button: a borderless button showing the cross.
class CloseButton : public QAbstractButton {
 public:
  explicit CloseButton(QWidget* parent) : QAbstractButton(parent) {
    // The button has no text, so this name is what assistive tools can announce.
    setAccessibleName(QStringLiteral("Close"));
    setCursor(Qt::ArrowCursor);
    setFocusPolicy(Qt::NoFocus);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    // The cross at about 11 points, as the close symbol is shown.
    drawSymbol(p, "xmark", QRectF(rect()).adjusted(7, 7, -7, -7), secondaryLabelColour(palette()));
  }
};

}  // namespace

// ---- Symbols ------------------------------------------------------------------

TessellonSymbolView::TessellonSymbolView(Symbol symbol, const QString& description, QWidget* parent)
    : QWidget(parent), symbol_(symbol) {
  if (!description.isEmpty()) setAccessibleName(description);
  // Mouse events pass through to the widget below, so a symbol does not swallow a press meant for
  // its parent.
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TessellonSymbolView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // The name and tint set here are already those of the xmark case; the hand changes only the
  // name, the arrow both.
  const char* name = "xmark";
  QColor tint = secondaryLabelColour(palette());
  switch (symbol_) {
    case Symbol::arrowDown:
      name = "arrow.down";
      tint = palette().color(QPalette::Highlight);  // the accent colour
      break;
    case Symbol::handDraw:
      name = "hand.draw";
      break;
    case Symbol::xmark:
      break;
  }
  drawSymbol(p, name, QRectF(rect()).adjusted(2, 2, -2, -2), tint);
}

// ---- The draggable program card ----------------------------------------------

TessellonPermissionDragView::TessellonPermissionDragView(const QUrl& appURL, const QPixmap& appIcon,
                                                         QWidget* parent)
    : QWidget(parent), appURL_(appURL) {
  setFixedHeight(kDragHeight);
  setCursor(Qt::OpenHandCursor);
  cardView_ = new QWidget(this);
  // Takes the whole subtree out of mouse handling, so a press on the icon, name or hand still
  // reaches mousePressEvent() of this view.
  cardView_->setAttribute(Qt::WA_TransparentForMouseEvents);

  auto* well = new QWidget(cardView_);
  well->setObjectName(QStringLiteral("iconWell"));
  well->setGeometry(9, (kDragHeight - 30) / 2, 30, 30);
  // The selector names the well, so the white background and rounding do not spread to the icon
  // label inside it.
  well->setStyleSheet(
      QStringLiteral("#iconWell { background: rgba(255, 255, 255, 235); border-radius: 7px; }"));
  icon_ = new QLabel(well);
  icon_->setGeometry(2, 2, 26, 26);
  icon_->setScaledContents(false);
  icon_->setAlignment(Qt::AlignCenter);
  if (!appIcon.isNull())
    icon_->setPixmap(appIcon.scaled(26, 26, Qt::KeepAspectRatio, Qt::SmoothTransformation));

  name_ = new QLabel(QStringLiteral("Tessellon"), cardView_);
  name_->setTextFormat(Qt::PlainText);
  name_->setFont(systemFont(14, QFont::DemiBold));
  hand_ = new TessellonSymbolView(TessellonSymbolView::Symbol::handDraw,
                                  QStringLiteral("Drag Tessellon"), cardView_);
  updateAppearance();
}

QColor TessellonPermissionDragView::cardBackground() const {
  return dark_ ? QColor::fromRgbF(1, 1, 1, 0.075f) : QColor::fromRgbF(1, 1, 1, 0.72f);
}

QColor TessellonPermissionDragView::cardBorder() const {
  return dark_ ? QColor::fromRgbF(1, 1, 1, 0.11f) : QColor::fromRgbF(0, 0, 0, 0.09f);
}

void TessellonPermissionDragView::updateAppearance() {
  // The result is kept for cardBackground() and cardBorder(), which do not read the palette
  // themselves; hence the calls from the constructor and from changeEvent().
  dark_ = paletteIsDark(palette());
  update();
}

void TessellonPermissionDragView::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
    updateAppearance();
}

void TessellonPermissionDragView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  cardView_->setGeometry(rect());
  // At the fixed width of 176 the name starts at 49 and the hand at 148, which leaves 148 - 8 - 49
  // = 91 points for the name.
  const int nameX = 9 + 30 + 10;
  const int handX = width() - 11 - 17;
  const int nameWidth = std::max(0, handX - 8 - nameX);
  setElided(name_, QStringLiteral("Tessellon"), nameWidth);
  name_->setGeometry(nameX, (height() - name_->sizeHint().height()) / 2, nameWidth,
                     name_->sizeHint().height());
  hand_->setGeometry(handX, (height() - 17) / 2, 17, 17);
}

void TessellonPermissionDragView::paintEvent(QPaintEvent*) {
  // The card is painted here, under its children, so that they need no layer of their own.
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // This opacity affects only the painted background and border; the child widgets are shown or
  // hidden by setCardAlpha().
  p.setOpacity(cardAlpha_);
  p.setPen(QPen(cardBorder(), 1));
  p.setBrush(cardBackground());
  // The pen is centred on the outline, so the half-point inset keeps the whole 1-point border
  // inside the widget instead of clipping its outer half.
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
}

std::unique_ptr<QMimeData> TessellonPermissionDragView::dragMimeData() const {
  auto data = std::make_unique<QMimeData>();
  data->setUrls({appURL_});
  return data;
}

QPixmap TessellonPermissionDragView::draggingImage() {
  // Renders the view with its children as they look now, so it must run before setCardAlpha()
  // hides them.
  QPixmap image = grab(rect());
  if (image.isNull()) {
    image = QPixmap(size());
    image.fill(Qt::transparent);
  }
  return image;
}

void TessellonPermissionDragView::draggingSessionWillBegin() {
  setCardAlpha(0.22);
  setCursor(Qt::ClosedHandCursor);
}

void TessellonPermissionDragView::draggingSessionEnded() {
  setCursor(Qt::OpenHandCursor);
  // The fade starts from the current opacity, normally 0.22, and deletes itself when it stops.
  // Rising evenly over 200 ms, it passes 0.5 after about 72 ms, when the icon, name and hand
  // reappear.
  auto* fade = new QVariantAnimation(this);
  fade->setStartValue(cardAlpha_);
  fade->setEndValue(1.0);
  fade->setDuration(200);
  connect(fade, &QVariantAnimation::valueChanged, this,
          [this](const QVariant& value) { setCardAlpha(value.toDouble()); });
  fade->start(QAbstractAnimation::DeleteWhenStopped);
  // The end state holds at once, whether or not the event loop runs the fade.
  cardAlpha_ = 1.0;
}

void TessellonPermissionDragView::setCardAlpha(double alpha) {
  cardAlpha_ = alpha;
  // Child widgets do not take part in the painter's opacity, so they switch at the halfway mark:
  // hidden at 0.22, visible at 1.0. The search is recursive and includes the icon inside its well.
  for (QWidget* child : cardView_->findChildren<QWidget*>()) child->setVisible(alpha > 0.5);
  update();
}

void TessellonPermissionDragView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  QPixmap image = draggingImage();  // before the card fades
  auto* drag = new QDrag(this);
  // QDrag takes ownership of the data, hence the release().
  drag->setMimeData(dragMimeData().release());
  drag->setPixmap(image);
  // The image covers the view from its top-left corner, so the press position is also the right
  // point in the image and the picture does not jump under the pointer.
  drag->setHotSpot(event->position().toPoint());
  draggingSessionWillBegin();
  // Blocks until the drop or the cancellation, so the line after it marks the true end of the drag
  // whatever its outcome.
  drag->exec(sourceOperationMask(), Qt::CopyAction);
  draggingSessionEnded();
}

// ---- The instruction card ------------------------------------------------------

TessellonPermissionAssistantContentView::TessellonPermissionAssistantContentView(
    const QUrl& appURL, const QPixmap& appIcon, std::function<void()> onClose,
    std::function<void()> onOpenSettings, QWidget* parent)
    : ui::View(parent), onClose_(std::move(onClose)), onOpenSettings_(std::move(onOpenSettings)) {
  // Comes before setup(), whose closing layoutViews() reads the width and height.
  setGeometry(0, 0, kCardWidth, kCardHeight);
  // The card's rounded background; nothing blurs behind it on X11, so it is
  // nearly opaque, and it clips what lies on it.
  ui::Layer layer;
  layer.cornerRadius = kCardCornerRadius;
  layer.masksToBounds = true;
  QColor background = palette().color(QPalette::Window);
  background.setAlphaF(0.97f);
  layer.backgroundColor = background;
  setLayer(layer);
  setup(appURL, appIcon);
}

void TessellonPermissionAssistantContentView::setup(const QUrl& appURL, const QPixmap& appIcon) {
  closeButton_ = new CloseButton(this);
  connect(closeButton_, &QAbstractButton::clicked, this, [this] { closePressed(); });

  arrow_ = new TessellonSymbolView(TessellonSymbolView::Symbol::arrowDown, QString(), this);

  titleText_ = QString::fromUtf8(kTitle);
  title_ = new QLabel(this);
  title_->setTextFormat(Qt::PlainText);
  title_->setFont(systemFont(15, QFont::DemiBold));

  hintText_ = QString::fromUtf8(kHint);
  hint_ = new QLabel(this);
  hint_->setTextFormat(Qt::PlainText);
  hint_->setFont(systemFont(12, QFont::Normal));
  QPalette hintPalette = hint_->palette();
  hintPalette.setColor(QPalette::WindowText, secondaryLabelColour(palette()));
  hint_->setPalette(hintPalette);

  openButton_ = new QPushButton(QStringLiteral("Open Settings"), this);
  openButton_->setFocusPolicy(Qt::NoFocus);
  QFont small = openButton_->font();
  small.setPointSizeF(small.pointSizeF() * 0.9);
  openButton_->setFont(small);
  // The gear before the title, in the button's text colour.
  const ui::Image gear = ui::symbolImage("gearshape");
  if (!gear.isNull()) {
    // The gear is rendered in device pixels and then tagged with the scale, so it stays sharp: a
    // side of 16 at scale 1.5 gives 24 pixels shown as 16 points.
    const int side = openButton_->fontMetrics().height() - 2;
    const qreal scale = devicePixelRatioF();
    QPixmap pixmap =
        QPixmap::fromImage(gear.render(QSize(qRound(side * scale), qRound(side * scale)),
                                       openButton_->palette().color(QPalette::ButtonText)));
    pixmap.setDevicePixelRatio(scale);
    openButton_->setIcon(QIcon(pixmap));
    openButton_->setIconSize(QSize(side, side));
  }
  connect(openButton_, &QPushButton::clicked, this, [this] { openSettingsPressed(); });

  drag_ = new TessellonPermissionDragView(appURL, appIcon, this);
  // Must stay last, because layoutViews() uses every child pointer without a null check.
  layoutViews();
}

void TessellonPermissionAssistantContentView::closePressed() {
  // Calling an empty std::function throws, so a card built without a callback ignores the click.
  if (onClose_) onClose_();
}

void TessellonPermissionAssistantContentView::openSettingsPressed() {
  if (onOpenSettings_) onOpenSettings_();
}

void TessellonPermissionAssistantContentView::setMissingRequirement(const std::string& text) {
  // An unchanged text needs no new layout, so repeated calls with the same value cost only this
  // comparison.
  if (text == missing_) return;
  missing_ = text;
  titleText_ = QString::fromUtf8(missing_.empty() ? kTitle : kMissingTitle);
  hintText_ = missing_.empty() ? QString::fromUtf8(kHint) : QString::fromStdString(missing_);
  layoutViews();
}

void TessellonPermissionAssistantContentView::resizeEvent(QResizeEvent* event) {
  ui::View::resizeEvent(event);
  layoutViews();
}

void TessellonPermissionAssistantContentView::layoutViews() {
  const int w = width(), h = height();
  closeButton_->setGeometry(13, (h - 26) / 2, 26, 26);
  const int arrowX = 13 + 26 + 14;
  // At the standard width of 560 this is 560 - 17 - 176 = 367.
  const int dragX = w - 17 - kDragWidth;
  const bool missing = !missing_.empty();

  // Set on every pass in both directions, so clearing the requirement brings the three views back.
  arrow_->setVisible(!missing);
  openButton_->setVisible(!missing);
  drag_->setVisible(!missing);
  if (missing) {
    // Nothing to drag and no pane to open: the words take the whole width, wrapped.
    const int textX = arrowX;
    // At width 560 this gives 560 - 18 - 53 = 489 points.
    const int textWidth = w - kTextGapBeforeDrag - textX;
    setElided(title_, titleText_, textWidth);
    title_->setGeometry(textX, 17, textWidth, title_->sizeHint().height());
    // Wrapping is turned on before heightForWidth(), whose answer depends on it, and the text is
    // set whole instead of cut.
    hint_->setWordWrap(true);
    hint_->setText(hintText_);
    // QRect::bottom() is the last row inside the rectangle, so + 1 gives the true lower edge: a
    // title 20 high at 17 has bottom 36, and the hint starts at 41.
    hint_->setGeometry(textX, title_->geometry().bottom() + 1 + 4, textWidth,
                       hint_->heightForWidth(textWidth));
    return;
  }

  arrow_->setGeometry(arrowX, 18, 26, 26);
  const int textX = arrowX + 26 + 10;
  // At width 560 the text starts at 53 + 26 + 10 = 89 and gets 367 - 18 - 89 = 260 points.
  const int textWidth = dragX - kTextGapBeforeDrag - textX;
  setElided(title_, titleText_, textWidth);
  title_->setGeometry(textX, 17, textWidth, title_->sizeHint().height());
  // Undoes the wrapping that the missing-requirement layout may have left on; the hint is a single
  // shortened line here.
  hint_->setWordWrap(false);
  setElided(hint_, hintText_, textWidth);
  hint_->setGeometry(textX, title_->geometry().bottom() + 1 + 4, textWidth,
                     hint_->sizeHint().height());
  const QSize button = openButton_->sizeHint();
  // The button's frame starts 6 points left of the text column and 9 below the hint.
  openButton_->setGeometry(textX - 6, hint_->geometry().bottom() + 1 + 9, button.width(),
                           button.height());
  drag_->setGeometry(dragX, (h - kDragHeight) / 2, kDragWidth, kDragHeight);
}

}  // namespace tessellon
