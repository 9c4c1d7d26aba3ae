// The instruction card on Qt's offscreen platform: where its parts sit, the
// truncation that keeps the texts clear of the drag card, its buttons, what
// a drag carries and offers, the card's fade, its colours in light and dark,
// and the plain-words version for a desktop that lacks something.
#include "app/permission_card.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <memory>

#include "app/qt_application.h"
#include "platform/qt/icons.h"

namespace tessellon::testing {
namespace {

// Building the URL does not touch the disk, so no such file has to exist. A URL may be built
// before there is an application object, unlike the pixmap below.
const QUrl kAppURL = QUrl::fromLocalFile(QStringLiteral("/opt/tessellon/bin/tessellon"));

// The members are destroyed in reverse order, so the card goes before the application object that
// its widgets need. Keep the application declared first. The two callbacks only count, which lets
// a test tell which button called which.
class PermissionCardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Made here and not as a constant, because a pixmap needs a running Qt application.
    QPixmap icon(48, 48);
    icon.fill(Qt::darkCyan);
    card = std::make_unique<TessellonPermissionAssistantContentView>(
        kAppURL, icon, [this] { ++closes; }, [this] { ++opens; });
  }
  ScopedQtApplication qt;
  std::unique_ptr<TessellonPermissionAssistantContentView> card;
  int closes = 0;
  int opens = 0;
};

TEST_F(PermissionCardTest, PartsSitWhereTheCardPlacesThem) {
  EXPECT_EQ(card->size(), QSize(560, 118));
  EXPECT_EQ(card->closeButton()->geometry(), QRect(13, 46, 26, 26));
  EXPECT_EQ(card->arrowView()->geometry(), QRect(53, 18, 26, 26));
  // Level with the middle of the card: 36 above and 118 - 36 - 46 = 36 below. The close button is
  // centred the same way, with 46 on both sides.
  EXPECT_EQ(card->dragView()->geometry(), QRect(367, 36, 176, 46));
  const QRect title = card->titleLabel()->geometry();
  const QRect hint = card->hintLabel()->geometry();
  EXPECT_EQ(title.topLeft(), QPoint(89, 17));
  EXPECT_EQ(hint.left(), 89);
  // A QRect's bottom is its last row, top + height - 1, so the 1 steps to the first row below and
  // the 4 is the gap. The positions are relative because the label's height depends on the font.
  EXPECT_EQ(hint.top(), title.bottom() + 1 + 4);
  const QRect button = card->openSettingsButton()->geometry();
  EXPECT_EQ(button.left(), 83);
  EXPECT_EQ(button.top(), hint.bottom() + 1 + 9);
  EXPECT_LE(button.bottom(), 118);
  EXPECT_EQ(card->titleText(), QStringLiteral("Drag Tessellon into Accessibility"));
  // This is the whole text, not what the label shows: on one line the label holds a shortened
  // version.
  EXPECT_EQ(card->hintText(),
            QStringLiteral(
                "Already listed? Remove the old entry, then drag this one in and switch it on."));
  EXPECT_EQ(card->openSettingsButton()->text(), QStringLiteral("Open Settings"));
  EXPECT_FALSE(card->openSettingsButton()->icon().isNull());  // the gear before the title
  EXPECT_EQ(card->closeButton()->accessibleName(), QStringLiteral("Close"));
}

// Of the pixels of `box` in `picture`, how many agree with the symbol's shape
// (drawn where it is opaque, background where it is clear; its partly covered
// edge pixels count either way), and how many are drawn at all.
std::pair<int, int> symbolAgreement(const QImage& picture, const QRect& box, const char* symbol) {
  // Only the alpha of this rendering is used, so the colour does not matter. It is drawn at the
  // box's size so that its pixels can be compared one to one with those of the picture.
  const QImage shape = ui::symbolImage(symbol).render(box.size(), Qt::black);
  // The corner pixel stands for the background, so a picture must have a plain background and a
  // symbol that stays out of that corner.
  const QColor background = picture.pixelColor(0, 0);
  int agreeing = 0;
  int drawn = 0;
  for (int y = 0; y < box.height(); ++y)
    for (int x = 0; x < box.width(); ++x) {
      const QColor seen = picture.pixelColor(box.topLeft() + QPoint(x, y));
      // The three channel differences are added up and must exceed 60. On white, a pixel of (235,
      // 235, 235) gives exactly 60 and still counts as background.
      const bool isDrawn = std::abs(seen.red() - background.red()) +
                               std::abs(seen.green() - background.green()) +
                               std::abs(seen.blue() - background.blue()) >
                           60;
      const int alpha = qAlpha(shape.pixel(x, y));
      drawn += isDrawn;
      // A pixel with alpha 128 agrees whatever was drawn; with alpha 255 it agrees only if drawn,
      // and with alpha 0 only if not.
      agreeing += (alpha > 0 && alpha < 255) || isDrawn == (alpha == 255);
    }
  return {agreeing, drawn};
}

TEST_F(PermissionCardTest, TheSymbolsAreTheIconSetsInTheCardsColours) {
  card->show();
  struct Case {
    QWidget* view;
    const char* symbol;
    QRect box;
  };
  // The symbol view has no meta-object of its own, so the search is by C++ type.
  QWidget* hand = nullptr;
  // The hand symbol is picked out by its symbol value, since the card holds more than one symbol
  // view.
  for (QWidget* child : card->findChildren<QWidget*>())
    if (auto* view = dynamic_cast<TessellonSymbolView*>(child);
        view && view->symbol() == TessellonSymbolView::Symbol::handDraw)
      hand = view;
  ASSERT_TRUE(hand);
  // Each box is where the symbol lies within its own view. In the close button, 26 wide, a symbol
  // of 12 leaves 7 on either side.
  const Case cases[] = {
      {card->arrowView(), "arrow.down", QRect(2, 2, 22, 22)},
      {hand, "hand.draw", QRect(2, 2, 13, 13)},
      {card->closeButton(), "xmark", QRect(7, 7, 12, 12)},
  };
  for (const Case& c : cases) {
    const QImage picture = c.view->grab().toImage();
    const auto [agreeing, drawn] = symbolAgreement(picture, c.box, c.symbol);
    // A thin symbol leaves most of its box clear, so an almost empty picture could still agree
    // widely; this asks for something to have been drawn.
    EXPECT_GT(drawn, 10) << c.symbol;
    // At least 95 in 100 pixels, rounded down: 459 of 484 for the arrow, 160 of 169 for the hand
    // and 136 of 144 for the cross.
    EXPECT_GE(agreeing, c.box.width() * c.box.height() * 95 / 100) << c.symbol;
  }
  // The arrow in the accent colour.
  const QImage arrow = card->arrowView()->grab().toImage();
  const QColor accent = card->arrowView()->palette().color(QPalette::Highlight);
  // The comparison is exact, so the point must be one that the arrow covers fully; a partly
  // covered edge pixel would be mixed with the background.
  EXPECT_EQ(arrow.pixelColor(13, 10), accent);
}

TEST_F(PermissionCardTest, TextsStayOnOneLineAndClearOfTheDragCard) {
  // The drag card begins at 367, so the texts must end by 349. Starting at 89, they have at most
  // 260 pixels.
  const int limit = card->dragView()->geometry().left() - 18;
  for (QLabel* label : {card->titleLabel(), card->hintLabel()}) {
    SCOPED_TRACE(label->text().toStdString());
    EXPECT_LE(label->geometry().right() + 1, limit);
    EXPECT_FALSE(label->wordWrap());
    // Staying within the label is not enough: the text as drawn must also fit, or its end would be
    // clipped without an ellipsis.
    EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width());
  }
  // The hint is far longer than its room: cut at its tail, its start kept.
  const QString shown = card->hintLabel()->text();
  EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
  // Dropping the last character removes the ellipsis; what remains must be the beginning of the
  // full text.
  EXPECT_TRUE(QStringLiteral("Already listed? Remove the old entry, then drag this one in and "
                             "switch it on.")
                  .startsWith(shown.chopped(1)));
}

TEST_F(PermissionCardTest, ButtonsCallTheirCallbacks) {
  card->closeButton()->click();
  EXPECT_EQ(closes, 1);
  EXPECT_EQ(opens, 0);
  card->openSettingsButton()->click();
  EXPECT_EQ(opens, 1);
  EXPECT_EQ(closes, 1);
}

TEST_F(PermissionCardTest, ADragCarriesTheProgramsURLAsACopyOnly) {
  auto* drag = card->dragView();
  auto data = drag->dragMimeData();
  ASSERT_EQ(data->urls().size(), 1);
  EXPECT_EQ(data->urls().front(), kAppURL);
  // Offering a copy alone means that a drop target cannot turn the drag into a move or a link.
  EXPECT_EQ(TessellonPermissionDragView::sourceOperationMask(), Qt::DropActions(Qt::CopyAction));
  EXPECT_EQ(drag->draggingImage().size(), drag->size());

  EXPECT_EQ(drag->cardAlpha(), 1.0);
  EXPECT_TRUE(drag->iconView()->isVisibleTo(drag));
  // The start and the end of a drag are called directly, so the fade is tested without running a
  // real drag, which would wait for the mouse.
  drag->draggingSessionWillBegin();
  EXPECT_DOUBLE_EQ(drag->cardAlpha(), 0.22);
  // The card's contents fade with it: at 0.22 they do not show.
  EXPECT_FALSE(drag->iconView()->isVisibleTo(drag));
  EXPECT_EQ(drag->cursor().shape(), Qt::ClosedHandCursor);
  drag->draggingSessionEnded();
  EXPECT_EQ(drag->cardAlpha(), 1.0);
  EXPECT_EQ(drag->cursor().shape(), Qt::OpenHandCursor);
}

TEST_F(PermissionCardTest, TheDragCardRecoloursWithTheAppearance) {
  auto* drag = card->dragView();
  QPalette light;
  light.setColor(QPalette::Window, QColor(236, 236, 236));
  // The palette is set on the drag card itself, and its window colour alone is changed. The new
  // colours must be there as soon as the call returns.
  drag->setPalette(light);
  EXPECT_FALSE(drag->isDark());
  // The expected colours are built from the same kind of fractions, because the comparison is
  // exact and a colour made from whole bytes could differ by rounding.
  EXPECT_EQ(drag->cardBackground(), QColor::fromRgbF(1, 1, 1, 0.72f));
  EXPECT_EQ(drag->cardBorder(), QColor::fromRgbF(0, 0, 0, 0.09f));

  QPalette dark;
  dark.setColor(QPalette::Window, QColor(40, 40, 40));
  drag->setPalette(dark);
  EXPECT_TRUE(drag->isDark());
  // White is laid on both appearances, but much more thinly on the dark one; the border changes
  // from black to white.
  EXPECT_EQ(drag->cardBackground(), QColor::fromRgbF(1, 1, 1, 0.075f));
  EXPECT_EQ(drag->cardBorder(), QColor::fromRgbF(1, 1, 1, 0.11f));
}

TEST_F(PermissionCardTest, WhatIsMissingReplacesTheInstructionsAndBack) {
  const std::string reason =
      "No window manager that follows the EWMH standard is running, so Tessellon cannot move "
      "or resize windows. Start one; Tessellon carries on by itself once it runs.";
  // One call changes the title, the hint and which parts are visible, so the card never mixes a
  // reason with the drag instructions.
  card->setMissingRequirement(reason);
  EXPECT_EQ(card->titleText(), QStringLiteral("Tessellon cannot arrange windows yet"));
  EXPECT_EQ(card->hintLabel()->text().toStdString(), reason) << "wrapped, never cut";
  EXPECT_TRUE(card->hintLabel()->wordWrap());
  // Asks whether the button would be visible if the card were, because the card itself is not
  // shown in this test and plain visibility would be false for every part.
  EXPECT_FALSE(card->openSettingsButton()->isVisibleTo(card.get()));
  EXPECT_FALSE(card->dragView()->isVisibleTo(card.get()));
  EXPECT_FALSE(card->arrowView()->isVisibleTo(card.get()));
  EXPECT_LE(card->hintLabel()->geometry().bottom(), 118);
  // With the drag card hidden, the hint may use its room too: it may reach 542 instead of stopping
  // at 349.
  EXPECT_LE(card->hintLabel()->geometry().right() + 1, 560 - 18);

  card->setMissingRequirement("");
  EXPECT_EQ(card->titleText(), QStringLiteral("Drag Tessellon into Accessibility"));
  EXPECT_TRUE(card->openSettingsButton()->isVisibleTo(card.get()));
  EXPECT_TRUE(card->dragView()->isVisibleTo(card.get()));
  // The wrapping has to be undone as well, or the long hint would spread over several lines
  // instead of being cut.
  EXPECT_FALSE(card->hintLabel()->wordWrap());
}

}  // namespace
}  // namespace tessellon::testing
