// The status menu's popup window: row layout, painting, mouse and keyboard.
#include "app/status_menu_popup.h"

#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <algorithm>
#include <cctype>
#include <optional>
#include <string>

#include "app/feature_toggle_row.h"
#include "base/text.h"
#include "platform/keys.h"
#include "platform/qt/icons.h"
#include "platform/qt/qt_coordinates.h"
#include "platform/qt/qt_modifiers.h"

namespace tessellon {
namespace {

constexpr int kPadding = 5;  // above the first and below the last row
constexpr int kRowHeight = 22;
constexpr int kSeparatorHeight = 9;

QColor qColor(const RGBAColor& c) {
  return QColor::fromRgbF(static_cast<float>(c.red), static_cast<float>(c.green),
                          static_cast<float>(c.blue), static_cast<float>(c.alpha));
}

// The menu is drawn in the dark appearance on every desktop.
constexpr bool kDark = true;
const QColor kBackground = QColor::fromRgbF(0.16f, 0.16f, 0.17f, 0.98f);
// Serves plain rows directly and is also handed to the switch rows as their system selection
// colour, so both kinds highlight alike.
const QColor kSelection = QColor::fromRgbF(0.04f, 0.39f, 0.88f);

// The modifiers come out in a fixed order whatever the mask holds: "q" with Shift and Command
// gives "Shift+Super+Q". Without a key equivalent the result is empty, which paintEvent takes as
// nothing to draw.
QString keyText(const StatusMenuItem& item) {
  if (item.keyEquivalent.empty()) return {};
  QString out;
  const uint64_t mask = item.keyEquivalentModifierMask;
  if (mask & keys::kModifierControl) out += QStringLiteral("Ctrl+");
  if (mask & keys::kModifierOption) out += QStringLiteral("Alt+");
  if (mask & keys::kModifierShift) out += QStringLiteral("Shift+");
  if (mask & keys::kModifierCommand) out += QStringLiteral("Super+");
  if (item.keyEquivalent == "\r")
    out += QStringLiteral("Return");
  else
    out += QString::fromStdString(item.keyEquivalent).toUpper();
  return out;
}

// layoutRows measures with this font and paintEvent draws with it; if the two differed, titles
// could run past the width reserved for them. The pixel size is fixed because the row heights are
// fixed too.
QFont menuFont() {
  QFont font = QGuiApplication::font();
  font.setPixelSize(13);
  return font;
}

// The character a key equivalent names for a key press, lower-cased: Return
// and Enter are the carriage return; other keys their printable character.
// Taken from the key, not the text, which Control turns into control codes.
std::optional<std::string> keyEquivalentOf(const QKeyEvent& event) {
  const int key = event.key();
  if (key == Qt::Key_Return || key == Qt::Key_Enter) return std::string("\r");
  // In this range Qt's key codes equal ASCII, with letters in upper case: Key_Q is 0x51, "Q", and
  // becomes "q".
  if (key >= 0x20 && key <= 0x7e) return std::string(1, static_cast<char>(std::tolower(key)));
  // Keys beyond ASCII, such as accented letters, fall back to their text. Arrows have none and
  // Escape's is not printable, so neither can match a key equivalent here.
  const QString text = event.text();
  if (text.isEmpty() || !text.at(0).isPrint()) return std::nullopt;
  return text.toLower().toStdString();
}

}  // namespace

ui::Image menuItemImage(const MenuImage& image, const QColor& rowColor) {
  // A size of zero or less counts as not given; 16 fills the image column that paintEvent centres
  // images in.
  const double points = image.size > 0 ? image.size : 16;
  switch (image.source) {
    case MenuImage::Source::symbol: {
      ui::Image symbol = ui::symbolImage(image.name);
      // A symbol the set lacks leaves the row without an image, tint and all.
      if (symbol.isNull()) return {};
      // Unlike the other sources, a symbol without a given size keeps its own size instead of
      // taking the default of 16.
      if (image.size > 0) symbol.setSize(QSizeF(points, points));
      if (image.tint) return symbol.tinted(qColor(*image.tint));
      return symbol;  // a template, drawn in the row's colour
    }
    case MenuImage::Source::phosphor: {
      auto icon =
          ui::phosphorMenuIcon(image.name, image.tint ? qColor(*image.tint) : rowColor, points);
      return icon ? *icon : ui::Image();
    }
    case MenuImage::Source::application:
      if (!image.pixels) return {};
      return ui::Image::fromPixelImage(*image.pixels, QSizeF(points, points));
  }
  return {};
}

// The menu must not be null, as it is used at once. Having no parent makes this a top-level
// window, and as a Qt popup it also receives presses made outside it.
StatusMenuPopup::StatusMenuPopup(std::shared_ptr<StatusMenu> menu)
    : QWidget(nullptr, Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint),
      menu_(std::move(menu)) {
  setAttribute(Qt::WA_TranslucentBackground, false);
  // Without tracking, Qt sends move events only while a button is held, and hovering would
  // highlight nothing.
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  setWindowTitle(QString::fromStdString(menu_->title()));
  menu_->setCancelTrackingHandler([this] { close(); });
}

// The menu is shared and can outlive this window, while its handler holds a bare `this`; clearing
// it keeps a later cancel from reaching a destroyed widget.
StatusMenuPopup::~StatusMenuPopup() { menu_->setCancelTrackingHandler(nullptr); }

void StatusMenuPopup::popUp(Point topLeft, std::optional<Rect> anchor) {
  if (open_) return;
  // Set before the delegate is called: menuRebuilt() returns early while this is false, so a
  // rebuild reported from menuWillOpen would otherwise be dropped.
  open_ = true;
  highlighted_ = -1;
  pressedSwitch_ = -1;
  pressedInside_ = false;
  // Kept so that mouseReleaseEvent can recognise the release belonging to the click that opened
  // the menu.
  openedAt_ = QCursor::pos();
  if (StatusMenuDelegate* delegate = menu_->delegate()) delegate->menuWillOpen(*menu_);
  // Has to follow menuWillOpen, which may change the items, and precede the placement below, which
  // uses the width() and height() set here.
  layoutRows();
  QPoint origin = ui::toQtPoint(topLeft);
  // The screen the icon is on: the point below an icon at a screen's bottom
  // edge lies past that screen, on none or on another.
  const QPoint probe = anchor ? ui::toQtPoint(Point{anchor->midX(), anchor->midY()}) : origin;
  QScreen* screen = QGuiApplication::screenAt(probe);
  if (!screen) screen = QGuiApplication::screenAt(origin);
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (screen) {
    // QRect::bottom() is the last row of pixels inside, hence the + 1 in the tests below. With an
    // area of 1040 rows from 0, a 300 high menu at y 740 still fits, and at 741 it opens upwards.
    const QRect area = screen->availableGeometry();
    // A tray at the bottom of the screen: open upwards, above the icon, so the
    // menu never covers it.
    if (origin.y() + height() > area.bottom() + 1) {
      // In the y-up coordinates of the anchor, maxY is the icon's upper edge; the menu's lower
      // edge is put there.
      const int above =
          anchor ? ui::toQtPoint(Point{anchor->minX(), anchor->maxY()}).y() : origin.y();
      origin.setY(above - height());
    }
    // The inner max keeps the upper limit from falling below the lower one, which std::clamp does
    // not allow. A menu wider than the area thus starts at its left edge. In an area 1920 wide
    // from 0, a 240 wide menu goes no further right than 1680.
    origin.setX(
        std::clamp(origin.x(), area.left(), std::max(area.left(), area.right() + 1 - width())));
    origin.setY(
        std::clamp(origin.y(), area.top(), std::max(area.top(), area.bottom() + 1 - height())));
  }
  move(origin);
  show();
  raise();
  activateWindow();
  setFocus();
}

// Does nothing while closed, since popUp() lays the rows out anyway. The row numbers are reset
// because they index the previous items and could now name a different row.
void StatusMenuPopup::menuRebuilt() {
  if (!open_) return;
  highlighted_ = -1;
  pressedSwitch_ = -1;
  layoutRows();
}

// Works in two passes, as each rectangle needs the width of the widest row. Afterwards rects_
// holds one entry per item in the same order, which rowAt and paintEvent rely on when they share
// an index between the two lists.
void StatusMenuPopup::layoutRows() {
  // Rows of the last build leave the window.
  for (const auto& item : items_)
    if (item->view && item->menu.expired()) item->view->viewWillMove(false);
  // Replaces the old list only after the loop above, which needs it to find the switch rows whose
  // menu is gone.
  items_ = menu_->items();
  rects_.clear();
  const QFontMetrics metrics(menuFont());
  // Switch rows and separators are skipped in the measuring below, so this minimum is what leaves
  // room for the switch rows.
  int width = static_cast<int>(FeatureToggleMenuItemView::kMinimumWidth);
  for (const auto& item : items_) {
    if (item->isSeparator || item->view) continue;
    const int keyWidth =
        item->keyEquivalent.empty() ? 0 : metrics.horizontalAdvance(keyText(*item)) + 24;
    // 40 is where paintEvent starts the title and 16 the margin at the right. A title 100 wide
    // with a shortcut 50 wide needs 40 + 100 + (50 + 24) + 16 = 230.
    width = std::max(
        width, 40 + metrics.horizontalAdvance(QString::fromStdString(item->title)) + keyWidth + 16);
  }
  menu_->setWidth(width);
  // Rows touch without gaps. A plain row, a separator and a plain row start at 5, 27 and 36 and
  // end at 58, giving a window 63 high.
  int y = kPadding;
  for (const auto& item : items_) {
    int h = kRowHeight;
    if (item->isSeparator) h = kSeparatorHeight;
    if (item->view) {
      item->view->viewWillDraw();
      h = static_cast<int>(FeatureToggleMenuItemView::kHeight);
      item->view->setNeedsDisplayHandler([this] { update(); });
    }
    rects_.emplace_back(0, y, width, h);
    y += h;
  }
  resize(width, y + kPadding);
  update();
}

// The padding above the first and below the last row belongs to no row and gives -1.
int StatusMenuPopup::rowAt(QPoint point) const {
  for (size_t i = 0; i < rects_.size(); ++i)
    if (rects_[i].contains(point)) return static_cast<int>(i);
  return -1;
}

QRect StatusMenuPopup::rowRect(int row) const {
  if (row < 0 || row >= static_cast<int>(rects_.size())) return {};
  return rects_[static_cast<size_t>(row)];
}

// Accepts any number and gives null outside the list, so callers can pass highlighted_ or the
// result of rowAt() while it is -1.
std::shared_ptr<StatusMenuItem> StatusMenuPopup::itemAt(int row) const {
  if (row < 0 || row >= static_cast<int>(items_.size())) return nullptr;
  return items_[static_cast<size_t>(row)];
}

bool StatusMenuPopup::selectable(int row) const {
  auto item = itemAt(row);
  return item && !item->isSeparator && item->isEnabled;
}

// Measures y upwards from the row's lower edge. In a row with top 27 and height 22, bottom() is
// 48, so a point at y 30 becomes 48 + 1 - 30 = 19.
Point StatusMenuPopup::pointInRow(int row, QPoint point) const {
  const QRect r = rowRect(row);
  return Point{static_cast<double>(point.x() - r.left()),
               static_cast<double>(r.bottom() + 1 - point.y())};
}

// The pointer's way of changing the highlight; moveHighlight() is the keyboard's. A row of -1
// clears it, and the delegate then gets a null item.
void StatusMenuPopup::setHighlighted(int row) {
  // Move events arrive for every small motion; this keeps the views and the delegate from being
  // told again about the same row.
  if (row == highlighted_) return;
  auto previous = itemAt(highlighted_);
  auto next = itemAt(row);
  // Switch rows hear of the mouse themselves and tell the delegate.
  if (previous && previous->view) previous->view->mouseExited();
  highlighted_ = row;
  if (next && next->view) {
    next->view->mouseEntered();
  } else if (StatusMenuDelegate* delegate = menu_->delegate()) {
    delegate->menuWillHighlight(*menu_, next);
  }
  update();
}

// Steps past separators and disabled rows and wraps at both ends. With nothing highlighted, down
// starts at the first row and up at the last.
void StatusMenuPopup::moveHighlight(int step) {
  const int count = static_cast<int>(items_.size());
  if (count == 0) return;
  int row = highlighted_;
  // Tries each row at most once, so a menu with nothing to select ends the loop instead of
  // circling forever.
  for (int tried = 0; tried < count; ++tried) {
    // Adding count keeps the remainder from going negative: in a menu of 5 rows, up from row 0
    // gives (0 - 1 + 5) % 5 = 4.
    row = row < 0 ? (step > 0 ? 0 : count - 1) : (row + step + count) % count;
    if (selectable(row)) break;
  }
  if (!selectable(row)) return;
  // The keyboard highlights a switch row through the menu, not the mouse.
  auto previous = itemAt(highlighted_);
  if (previous && previous->view) previous->view->mouseExited();
  highlighted_ = row;
  if (StatusMenuDelegate* delegate = menu_->delegate())
    delegate->menuWillHighlight(*menu_, itemAt(row));
  update();
}

void StatusMenuPopup::activate(int row) {
  // This shared pointer keeps the item alive even if its action rebuilds the menu and items_ is
  // replaced meanwhile.
  auto item = itemAt(row);
  if (!item || !selectable(row)) return;
  if (item->view) {
    // The same path as a click in the middle of the row.
    const Point centre{item->view->frame().size.width / 2, item->view->frame().size.height / 2};
    item->view->mouseDown();
    item->view->mouseUp(centre);
    // A switch row returns without close(), unlike a command, so the menu can stay up after a
    // toggle.
    return;
  }
  // The command runs while the menu still counts as open, then the menu closes.
  if (StatusMenuDelegate* delegate = menu_->delegate()) delegate->sendAction(item);
  close();
}

void StatusMenuPopup::mouseMoveEvent(QMouseEvent* event) {
  const int row = rowAt(event->position().toPoint());
  // Separators, disabled rows and the padding all clear the highlight.
  setHighlighted(selectable(row) ? row : -1);
}

void StatusMenuPopup::leaveEvent(QEvent* /*event*/) { setHighlighted(-1); }

void StatusMenuPopup::mousePressEvent(QMouseEvent* event) {
  const QPoint point = event->position().toPoint();
  // A Qt popup grabs the mouse, so a press elsewhere arrives here too, with coordinates outside
  // the widget.
  if (!rect().contains(point)) {
    close();
    return;
  }
  pressedInside_ = true;
  const int row = rowAt(point);
  auto item = itemAt(row);
  if (item && item->view) {
    setHighlighted(row);
    // Remembers the row so that the release goes to the same switch, wherever the pointer is by
    // then.
    pressedSwitch_ = row;
    item->view->mouseDown();
  }
}

void StatusMenuPopup::mouseReleaseEvent(QMouseEvent* event) {
  const QPoint point = event->position().toPoint();
  if (pressedSwitch_ >= 0) {
    auto item = itemAt(pressedSwitch_);
    const int row = pressedSwitch_;
    // Cleared before the view acts, as its action may rebuild the menu; the local copy still names
    // the row for the conversion.
    pressedSwitch_ = -1;
    if (item && item->view) item->view->mouseUp(pointInRow(row, point));
    return;
  }
  // The release of the click that opened the menu chooses nothing.
  if (!pressedInside_ && event->globalPosition().toPoint() == openedAt_) return;
  // A button held since opening and released over a row at another position does choose that row.
  const int row = rowAt(point);
  if (selectable(row)) activate(row);
}

int StatusMenuPopup::rowForKeyEquivalent(const QKeyEvent& event) const {
  const std::optional<std::string> key = keyEquivalentOf(event);
  if (!key) return -1;
  const uint64_t modifiers = modifierFlagsForQt(event.modifiers());
  // The first match in menu order wins. Disabled rows are passed over, so they do not hide a later
  // enabled row with the same key.
  for (size_t i = 0; i < items_.size(); ++i) {
    const StatusMenuItem& item = *items_[i];
    if (item.isSeparator || !item.isEnabled || item.keyEquivalent.empty()) continue;
    // The modifiers must be equal, not merely included: Ctrl+Shift+Q does not choose a row that
    // asks for Ctrl+Q.
    if (lowercased(item.keyEquivalent) == *key &&
        (item.keyEquivalentModifierMask & keys::kShortcutModifierMask) == modifiers)
      return static_cast<int>(i);
  }
  return -1;
}

void StatusMenuPopup::keyPressEvent(QKeyEvent* event) {
  // A row's key equivalent chooses that row, as a click on it would.
  if (const int row = rowForKeyEquivalent(*event); row >= 0) {
    activate(row);
    return;
  }
  // Reached only when no key equivalent matched, so a row that claims Return gets it even while
  // another row is highlighted.
  switch (event->key()) {
    case Qt::Key_Up:
      moveHighlight(-1);
      break;
    case Qt::Key_Down:
      moveHighlight(1);
      break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
      // With nothing highlighted this passes -1, which activate() ignores.
      activate(highlighted_);
      break;
    case Qt::Key_Escape:
      close();
      break;
    default:
      break;  // no mnemonics: outside text never turns into a shortcut
  }
}

// Each way of closing ends here, be it a command, Escape, an outside click or the menu's cancel
// handler, so the cleanup and menuDidClose are kept in this one place.
void StatusMenuPopup::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  if (!open_) return;
  // Cleared before the callbacks: a menuRebuilt() they cause then does nothing, and a further hide
  // event does not report the closing twice.
  open_ = false;
  for (const auto& item : items_)
    if (item->view) item->view->viewWillMove(false);
  highlighted_ = -1;
  pressedSwitch_ = -1;
  if (StatusMenuDelegate* delegate = menu_->delegate()) delegate->menuDidClose(*menu_);
}

void StatusMenuPopup::paintEvent(QPaintEvent* /*event*/) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.fillRect(rect(), kBackground);
  p.setPen(QColor::fromRgbF(1, 1, 1, 0.12f));
  // A one-pixel outline reaches one pixel beyond the rectangle's width and height, so it is shrunk
  // to keep the right and bottom edges visible.
  p.drawRect(rect().adjusted(0, 0, -1, -1));
  p.setFont(menuFont());
  for (size_t i = 0; i < items_.size(); ++i) {
    const StatusMenuItem& item = *items_[i];
    const QRect r = rects_[i];
    const bool highlighted = static_cast<int>(i) == highlighted_;
    if (item.isSeparator) {
      p.setPen(QColor::fromRgbF(1, 1, 1, 0.14f));
      // The half pixel puts the line on pixel centres; with antialiasing it would otherwise smear
      // over two rows.
      p.drawLine(QPointF(10, r.center().y() + 0.5), QPointF(r.right() - 10, r.center().y() + 0.5));
      continue;
    }
    if (item.view) {
      FeatureToggleMenuItemView& view = *item.view;
      view.setHostHighlighted(false);
      FeatureToggleSystemColors colors;
      colors.selection = {kSelection.redF(), kSelection.greenF(), kSelection.blueF(), 1};
      const FeatureToggleAppearance a = view.appearance(kDark, colors);
      const double h = r.height();
      // The row's coordinates are y up; flip them into the widget's.
      auto flip = [&](const Rect& rr) {
        // With a row 30 high, a rectangle at y 6 that is 16 high starts 30 - 6 - 16 = 8 below the
        // row's top.
        return QRectF(r.left() + rr.origin.x, r.top() + h - rr.origin.y - rr.size.height,
                      rr.size.width, rr.size.height);
      };
      // For switch rows the view's own appearance decides the highlight, not highlighted_.
      if (a.highlighted) {
        p.setPen(Qt::NoPen);
        p.setBrush(kSelection);
        p.drawRoundedRect(QRectF(r).adjusted(4, 1, -4, -1), 4, 4);
      }
      if (auto icon = ui::phosphorMenuIcon(view.iconName, qColor(a.iconColor), 16))
        icon->draw(p, flip(a.iconRect), qColor(a.iconColor));
      p.setPen(qColor(a.titleColor));
      p.drawText(QRectF(r.left() + 40, r.top(), r.width() - 90, h),
                 Qt::AlignVCenter | Qt::TextSingleLine, QString::fromStdString(view.itemTitle));
      p.setPen(Qt::NoPen);
      p.setBrush(qColor(a.trackColor));
      p.drawRoundedRect(flip(a.trackRect), 8, 8);
      const QRectF knob = flip(a.knobRect);
      // Painted from back to front: track, shadow, knob. The shadow is slightly larger and lower
      // than the knob, so its rim shows around it.
      if (a.knobShadowAlpha > 0) {
        p.setBrush(QColor::fromRgbF(0, 0, 0, static_cast<float>(a.knobShadowAlpha)));
        p.drawRoundedRect(knob.translated(0, 0.5).adjusted(-0.5, -0.5, 0.5, 0.5), knob.height() / 2,
                          knob.height() / 2);
      }
      p.setBrush(qColor(RGBAColor::white(a.knobGrey)));
      p.drawRoundedRect(knob, knob.height() / 2, knob.height() / 2);
      continue;
    }
    if (highlighted && item.isEnabled) {
      p.setPen(Qt::NoPen);
      p.setBrush(kSelection);
      p.drawRoundedRect(QRectF(r).adjusted(4, 1, -4, -1), 4, 4);
    }
    // Also the colour for template images and untinted icons, so that they follow the title when
    // the row is highlighted or disabled.
    const QColor text = !item.isEnabled ? QColor::fromRgbF(1, 1, 1, 0.4f)
                        : highlighted   ? QColor(Qt::white)
                                        : QColor::fromRgbF(1, 1, 1, 0.9f);
    if (item.image) {
      const ui::Image image = menuItemImage(*item.image, text);
      if (!image.isNull()) {
        const QSizeF size = image.size();
        // Centres the image in a column 16 wide that starts at 14: one 12 wide begins at 16.
        // Titles start at 40 whether or not there is an image.
        image.draw(p,
                   QRectF(r.left() + 14 + (16 - size.width()) / 2,
                          r.top() + (r.height() - size.height()) / 2, size.width(), size.height()),
                   text);
      }
    }
    p.setPen(text);
    // Plain text: "&" in a layout or application name is drawn as itself.
    p.drawText(QRectF(r.left() + 40, r.top(), r.width() - 56, r.height()),
               Qt::AlignVCenter | Qt::TextSingleLine, QString::fromStdString(item.title));
    // Shares the title's line, aligned right; layoutRows added its width to the row's, which keeps
    // the two apart.
    const QString key = keyText(item);
    if (!key.isEmpty())
      p.drawText(QRectF(r.left(), r.top(), r.width() - 14, r.height()),
                 Qt::AlignVCenter | Qt::AlignRight | Qt::TextSingleLine, key);
  }
}

}  // namespace tessellon
