// The status menu's popup window on Qt's offscreen platform: the rows it
// lays out, mouse and keyboard, closing, keeping the menu open after a switch
// row, and a picture of the open menu for a person to look at.
#include "app/status_menu_popup.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QSystemTrayIcon>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>

#include "app/feature_toggle_row.h"
#include "app/status_item.h"
#include "app/status_menu_fixture.h"
#include "app/tooltip_window.h"
#include "designer/designer.h"
#include "model/layout_shortcut.h"
#include "platform/keys.h"
#include "platform/qt/icons.h"
#include "platform/qt/qt_coordinates.h"

namespace tessellon::testing {
namespace {

QApplication& application() {
  static int argc = 1;
  static char name[] = "tessellon_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance());
    return existing ? existing : new QApplication(argc, argv);
  }();
  return *app;
}

// The stand-in status item opens the real popup.
class PopupStatusItem : public RecordingStatusItem {
 public:
  StatusMenuPopup* popup = nullptr;
  void popUpMenu(const std::shared_ptr<StatusMenu>& /*menu*/, Point topLeft) override {
    popUps.push_back(topLeft);
    popup->popUp(topLeft);
  }
};

class StatusMenuPopupTest : public StatusMenuTest {
 protected:
  void SetUp() override {
    application();
    StatusMenuTest::SetUp();
    matchToolkitScreens();
    saveLayouts({NamedLayout("work", "Work", gridNaming({"Editor"})),
                 NamedLayout("rnd", "R&D", gridNaming({"Mail"}))});
    manager->layouts().setActiveLayoutId("work");
    popup = std::make_unique<StatusMenuPopup>(menu);
    item = std::make_shared<PopupStatusItem>();
    item->popup = popup.get();
    shell().setStatusItem(item);
    shell().setMenuRebuiltHandler([p = popup.get()] { p->menuRebuilt(); });
  }
  void TearDown() override {
    popup->close();
    shell().setMenuRebuiltHandler(nullptr);
    popup.reset();
    StatusMenuTest::TearDown();
  }

  // The program's screens are the toolkit's, as on a real desktop: the
  // primary one first, in bottom-left coordinates.
  void matchToolkitScreens() {
    const QRect primary = QGuiApplication::primaryScreen()->geometry();
    std::vector<ScreenInfo> list;
    uint32_t number = 1;
    for (QScreen* screen : QGuiApplication::screens()) {
      const QRect g = screen->geometry();
      ScreenInfo info =
          simDisplay(number++, "UUID-" + screen->name().toStdString(), screen->name().toStdString(),
                     g.x() - primary.x(), g.width(), g.height());
      info.frame.origin.y = info.visibleFrame.origin.y =
          primary.y() + primary.height() - (g.y() + g.height());
      list.insert(g == primary ? list.begin() : list.end(), info);
    }
    sim->simScreens().setScreens(list);
    queue->runPending();
  }
  int rowOf(const std::string& title) {
    const auto& items = menu->items();
    for (size_t i = 0; i < items.size(); ++i)
      if (!items[i]->isSeparator && items[i]->title == title) return static_cast<int>(i);
    ADD_FAILURE() << "no row " << title;
    return -1;
  }
  void mouse(QEvent::Type type, QPoint at) {
    QMouseEvent event(type, QPointF(at), popup->mapToGlobal(QPointF(at)),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      type == QEvent::MouseButtonRelease || type == QEvent::MouseMove
                          ? Qt::NoButton
                          : Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(popup.get(), &event);
  }
  void clickRow(const std::string& title) {
    const QPoint at = popup->rowRect(rowOf(title)).center();
    mouse(QEvent::MouseMove, at);
    mouse(QEvent::MouseButtonPress, at);
    mouse(QEvent::MouseButtonRelease, at);
  }
  void key(int code, const QString& text = {}, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QKeyEvent event(QEvent::KeyPress, code, modifiers, text);
    QCoreApplication::sendEvent(popup.get(), &event);
  }

  std::unique_ptr<StatusMenuPopup> popup;
  std::shared_ptr<PopupStatusItem> item;
};

TEST_F(StatusMenuPopupTest, OpeningBuildsTheRowsAndPlacesThemTopToBottom) {
  popup->popUp({100, 800});
  EXPECT_TRUE(popup->isVisible());
  EXPECT_TRUE(shell().menu().isStatusMenuOpen);
  ASSERT_FALSE(menu->items().empty());
  EXPECT_EQ(menu->items().front()->title, "Layout Designer");
  int lastBottom = -1;
  for (int i = 0; i < static_cast<int>(menu->items().size()); ++i) {
    const QRect r = popup->rowRect(i);
    EXPECT_GT(r.top(), lastBottom) << i;
    EXPECT_EQ(r.width(), popup->width());
    lastBottom = r.bottom();
    if (menu->items()[static_cast<size_t>(i)]->view) {
      EXPECT_EQ(r.height(), 26) << i;
    }
  }
  EXPECT_GE(popup->width(), 260);
  EXPECT_EQ(popup->height(), lastBottom + 1 + 5);  // the padding below the last row
  popup->close();
  EXPECT_FALSE(shell().menu().isStatusMenuOpen);
  // Past the screen's right edge it ends on the edge's last pixel.
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  popup->popUp({static_cast<double>(screen.right() + 500), 800});
  EXPECT_EQ(popup->geometry().right(), screen.right());
  popup->close();
}

TEST_F(StatusMenuPopupTest, ChoosingALayoutRunsItAndTheMenuComesBackRebuilt) {
  popup->popUp({100, 800});
  clickRow("R&D");
  EXPECT_FALSE(popup->isVisible());  // closed after the command
  queue->runPending();
  EXPECT_TRUE(popup->isVisible());  // and reopened below the icon
  EXPECT_EQ(item->popUps.back(), (Point{1200, 875}));
  queue->advance(0.2);
  EXPECT_EQ(manager->layouts().getActiveLayoutId(), "rnd");
  EXPECT_EQ(menu->itemWithTitle("R&D")->image->name, "record.circle");
}

TEST_F(StatusMenuPopupTest, AMenuRebuiltWhileOpenShowsAndChoosesTheNewRows) {
  popup->popUp({100, 800});
  saveLayouts({NamedLayout("work", "Work", gridNaming({"Editor"})),
               NamedLayout("rnd", "R&D", gridNaming({"Mail"})),
               NamedLayout("dd", "Deploy", gridNaming({"Editor"}))});
  shell().buildMenu();
  ASSERT_TRUE(popup->isVisible());
  clickRow("Deploy");
  queue->advance(0.5);
  EXPECT_EQ(manager->layouts().getActiveLayoutId(), "dd");
}

TEST_F(StatusMenuPopupTest, ClickingTheSwitchRowTogglesAfterItsAnimationAndKeepsTheMenuOpen) {
  popup->popUp({100, 800});
  const bool before = manager->settings().isLayoutMemoryEnabled();
  clickRow("Layout Memory");
  EXPECT_TRUE(popup->isVisible());  // the knob travels first
  queue->advance(0.1);
  EXPECT_EQ(manager->settings().isLayoutMemoryEnabled(), before);
  queue->advance(0.1);
  EXPECT_EQ(manager->settings().isLayoutMemoryEnabled(), !before);
  auto stored = suite->object("isLayoutMemoryEnabled");
  ASSERT_TRUE(stored && stored->asBool());
  EXPECT_EQ(*stored->asBool(), !before);
  queue->runPending();
  EXPECT_TRUE(popup->isVisible());
  EXPECT_TRUE(shell().menu().isStatusMenuOpen);
  EXPECT_EQ(menu->itemWithTitle("Layout Memory")->view->isOn(), !before);
}

TEST_F(StatusMenuPopupTest, KeyboardMovesOverChoosableRowsAndEscapeCloses) {
  popup->popUp({100, 800});
  key(Qt::Key_Down);
  EXPECT_EQ(popup->highlightedRow(), rowOf("Layout Designer"));
  key(Qt::Key_Down);
  EXPECT_EQ(popup->highlightedRow(), rowOf("No Layout"));  // the separator is skipped
  key(Qt::Key_Up);
  key(Qt::Key_Up);
  EXPECT_EQ(popup->highlightedRow(), rowOf("Quit Tessellon"));  // wraps, past the version line
  key(Qt::Key_Up);
  key(Qt::Key_Up);
  EXPECT_EQ(popup->highlightedRow(), rowOf("Anchor Apps"));
  EXPECT_TRUE(menu->itemWithTitle("Anchor Apps")->view->isHighlightedByMenu());
  key(Qt::Key_Escape);
  EXPECT_FALSE(popup->isVisible());
  EXPECT_FALSE(shell().menu().isStatusMenuOpen);
  queue->runPending();
  EXPECT_FALSE(popup->isVisible());
  // Up with nothing highlighted starts from the bottom.
  popup->popUp({100, 800});
  key(Qt::Key_Up);
  EXPECT_EQ(popup->highlightedRow(), rowOf("Quit Tessellon"));
  popup->close();
}

TEST_F(StatusMenuPopupTest, APressOutsideTheMenuClosesItAndChoosesNothing) {
  int terminated = 0;
  shell().setTerminateHandler([&] { ++terminated; });
  popup->popUp({100, 800});
  const QPoint quit = popup->rowRect(rowOf("Quit Tessellon")).center();
  mouse(QEvent::MouseMove, quit);
  const QPoint below(quit.x(), popup->height() + 10);
  mouse(QEvent::MouseButtonPress, below);
  EXPECT_FALSE(popup->isVisible());
  EXPECT_FALSE(shell().menu().isStatusMenuOpen);
  mouse(QEvent::MouseButtonRelease, below);
  EXPECT_EQ(terminated, 0);
}

// The pointer moving off a switch row, to another switch row or a plain one,
// leaves it unlit.
TEST_F(StatusMenuPopupTest, MovingOffASwitchRowUnlightsIt) {
  popup->popUp({100, 800});
  const auto memory = menu->itemWithTitle("Layout Memory")->view;
  for (const char* next : {"Anchor Apps", "Refresh Layout"}) {
    mouse(QEvent::MouseMove, popup->rowRect(rowOf("Layout Memory")).center());
    ASSERT_TRUE(memory->isHighlightedRow()) << next;
    mouse(QEvent::MouseMove, popup->rowRect(rowOf(next)).center());
    EXPECT_EQ(popup->highlightedRow(), rowOf(next));
    EXPECT_FALSE(memory->isHighlightedRow()) << next;
  }
  popup->close();
}

// A row that cannot be chosen (the version line) takes no highlight from the
// pointer, so the keyboard then starts from the top.
TEST_F(StatusMenuPopupTest, HoveringARowThatCannotBeChosenHighlightsNothing) {
  popup->popUp({100, 800});
  int version = -1;
  for (size_t i = 0; i < menu->items().size(); ++i)
    if (menu->items()[i]->title.rfind("Tessellon ", 0) == 0) version = static_cast<int>(i);
  ASSERT_GE(version, 0);
  ASSERT_FALSE(menu->items()[static_cast<size_t>(version)]->isEnabled);
  mouse(QEvent::MouseMove, popup->rowRect(rowOf("Quit Tessellon")).center());
  EXPECT_EQ(popup->highlightedRow(), rowOf("Quit Tessellon"));
  mouse(QEvent::MouseMove, popup->rowRect(version).center());
  EXPECT_EQ(popup->highlightedRow(), -1);
  key(Qt::Key_Down);
  EXPECT_EQ(popup->highlightedRow(), rowOf("Layout Designer"));
  popup->close();
}

TEST_F(StatusMenuPopupTest, AnAmpersandInALayoutNameIsTextNotAShortcut) {
  saveLayouts({NamedLayout("dd", "&Deploy", gridNaming({"Editor"}))});
  popup->popUp({100, 800});
  ASSERT_TRUE(menu->itemWithTitle("&Deploy"));
  key(Qt::Key_D, QStringLiteral("d"));
  queue->advance(0.5);
  EXPECT_TRUE(popup->isVisible());
  EXPECT_NE(manager->layouts().getActiveLayoutId(), "dd");
  // Return chooses the highlighted row, and only that.
  key(Qt::Key_Down);
  key(Qt::Key_Down);
  key(Qt::Key_Down);
  EXPECT_EQ(popup->highlightedRow(), rowOf("&Deploy"));
  key(Qt::Key_Return);
  queue->advance(0.5);
  EXPECT_EQ(manager->layouts().getActiveLayoutId(), "dd");
}

TEST_F(StatusMenuPopupTest, ReturnOnASwitchRowAnimatesItLikeAClick) {
  popup->popUp({100, 800});
  const bool before = manager->settings().isSyncEnabled();
  while (popup->highlightedRow() != rowOf("Sticky Windows")) key(Qt::Key_Down);
  key(Qt::Key_Return);
  queue->advance(0.3);
  EXPECT_EQ(manager->settings().isSyncEnabled(), !before);
}

// A row's key equivalent, pressed with exactly its modifiers (Super is
// Command), chooses the row; other modifiers or none choose nothing.
TEST_F(StatusMenuPopupTest, KeyEquivalentsChooseTheirRows) {
  using namespace keys;
  shell().saveLayoutShortcuts({{"rnd", LayoutShortcut{kVK_ANSI_2, kModifierControl, "2"}}});
  int terminated = 0;
  shell().setTerminateHandler([&] { ++terminated; });
  struct Case {
    const char* what;
    int key;
    const char* text;
    Qt::KeyboardModifiers modifiers;
    // What the press did, read once the menu's queued work ran.
    std::function<bool()> done;
  };
  const std::vector<Case> cases{
      {"Super+Q quits", Qt::Key_Q, "q", Qt::MetaModifier, [&] { return terminated == 1; }},
      {"Super+, opens the designer", Qt::Key_Comma, ",", Qt::MetaModifier,
       [&] { return manager->designer().handOffs().size() == 1; }},
      {"Control+2 switches to the layout with that shortcut", Qt::Key_2, "\x02",
       Qt::ControlModifier, [&] { return manager->layouts().getActiveLayoutId() == "rnd"; }},
      {"Alt+Super+Return refreshes and keeps the menu open", Qt::Key_Return, "\r",
       Qt::AltModifier | Qt::MetaModifier,
       [&] { return item->popUps.size() == 1 && popup->isVisible(); }},
      {"Alt+Super+Enter, the keypad's, refreshes as well", Qt::Key_Enter, "\r",
       Qt::AltModifier | Qt::MetaModifier,
       [&] { return item->popUps.size() == 1 && popup->isVisible(); }},
  };
  const std::vector<Case> ignored{
      {"Q alone", Qt::Key_Q, "q", Qt::NoModifier, {}},
      {"Shift+Super+Q", Qt::Key_Q, "Q", Qt::ShiftModifier | Qt::MetaModifier, {}},
      {"Alt+2", Qt::Key_2, "2", Qt::AltModifier, {}},
  };
  for (const Case& c : ignored) {
    SCOPED_TRACE(c.what);
    popup->popUp({100, 800});
    key(c.key, QString::fromLatin1(c.text), c.modifiers);
    queue->advance(0.5);
    EXPECT_TRUE(popup->isVisible());
    popup->close();
  }
  EXPECT_EQ(terminated, 0);
  EXPECT_TRUE(manager->designer().handOffs().empty());
  EXPECT_EQ(manager->layouts().getActiveLayoutId(), "work");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    item->popUps.clear();  // only reopenings go through the status item
    popup->popUp({100, 800});
    key(c.key, QString::fromLatin1(c.text), c.modifiers);
    EXPECT_FALSE(popup->isVisible());  // chosen: the menu closed
    queue->advance(0.5);
    EXPECT_TRUE(c.done());
    popup->close();
  }
}

// A tray along the bottom edge: the menu opens above the icon instead of over
// it, and the release of the click that opened it chooses nothing, even over
// a row.
TEST_F(StatusMenuPopupTest, AtTheBottomItOpensAboveTheIconAndTheOpeningClickChoosesNothing) {
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  const Rect icon(100, 0, 24, 24);  // bottom-left origin: on the bottom edge
  popup->popUp({icon.minX(), icon.minY()}, icon);
  ASSERT_TRUE(popup->isVisible());
  EXPECT_EQ(popup->geometry().bottom() + 1, screen.height() - 24);
  int terminated = 0;
  shell().setTerminateHandler([&] { ++terminated; });
  const QPoint quit = popup->rowRect(rowOf("Quit Tessellon")).center();
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(quit), QPointF(QCursor::pos()),
                      Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(popup.get(), &release);
  EXPECT_TRUE(popup->isVisible());
  EXPECT_EQ(terminated, 0);
  clickRow("Quit Tessellon");  // a click of its own does choose
  EXPECT_EQ(terminated, 1);
}

// The menu opens downwards while it fits above the screen's bottom edge, to
// the pixel, and upwards, above the icon, from one pixel short.
TEST_F(StatusMenuPopupTest, ItOpensDownwardsWhileItFitsAboveTheBottomEdge) {
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  popup->popUp({100, 800}, std::nullopt);
  const int height = popup->height();
  popup->close();
  struct Case {
    const char* name;
    double iconBottom;  // bottom-left origin
    int expectedTop;    // Qt's top-left origin
  };
  const Case cases[] = {
      {"just fits below", static_cast<double>(height), screen.height() - height},
      {"one pixel short: above the icon", static_cast<double>(height - 1),
       screen.height() - (height - 1 + 24) - height},
  };
  for (const Case& c : cases) {
    const Rect icon(100, c.iconBottom, 24, 24);
    popup->popUp({icon.minX(), icon.minY()}, icon);
    ASSERT_TRUE(popup->isVisible()) << c.name;
    EXPECT_EQ(popup->geometry().top(), c.expectedTop) << c.name;
    popup->close();
  }
}

// Two offscreen screens side by side, 1280 x 800 each; the platform reads
// them when the application starts, so this runs in a process of its own, as
// ctest runs every test.
class StatusMenuPopupTwoScreensTest : public StatusMenuPopupTest {
 protected:
  void SetUp() override {
    std::string file;
    if (!QCoreApplication::instance()) {
      file = (std::filesystem::temp_directory_path() /
              ("tessellon-screens-" + std::to_string(::getpid()) + ".json"))
                 .string();
      std::ofstream(file) << R"({"screens": [
        {"name": "left", "x": 0, "y": 0, "width": 1280, "height": 800, "logicalDpi": 96, "logicalBase": 96, "dpr": 1},
        {"name": "right", "x": 1280, "y": 0, "width": 1280, "height": 800, "logicalDpi": 96, "logicalBase": 96, "dpr": 1}]})";
      qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + file.c_str());
    }
    StatusMenuPopupTest::SetUp();
    if (!file.empty()) std::filesystem::remove(file);
    if (QGuiApplication::screens().size() != 2)
      GTEST_SKIP() << "the application was started before this test; it needs its own process";
  }
};

TEST_F(StatusMenuPopupTwoScreensTest, AtTheBottomOfTheSecondScreenItOpensAboveTheIconThere) {
  const Rect icon(1400, 0, 24, 24);  // bottom-left origin: on the right screen's bottom edge
  popup->popUp({icon.minX(), icon.minY()}, icon);
  ASSERT_TRUE(popup->isVisible());
  EXPECT_GE(popup->geometry().left(), 1280);
  EXPECT_EQ(popup->geometry().bottom() + 1, 800 - 24);
}

// A tray over StatusNotifierItem gives no geometry (nor does the offscreen
// platform's): the menu opens at the click on the icon, and a command that
// keeps it open brings it back there, not at the row the pointer is on then.
TEST_F(StatusMenuPopupTest, WithoutTheIconsGeometryTheMenuComesBackWhereTheIconWasClicked) {
  bool noTray = false;
  auto tray = TrayStatusItem::create("Tessellon", menu, &noTray);
  ASSERT_TRUE(tray);
  if (QSystemTrayIcon::isSystemTrayAvailable()) GTEST_SKIP() << "a tray gives the icon a geometry";
  shell().setStatusItem(tray);
  shell().setMenuRebuiltHandler([t = tray.get()] { t->menuRebuilt(); });
  auto trayPopup = [&]() -> StatusMenuPopup* {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* p = dynamic_cast<StatusMenuPopup*>(w); p && p != popup.get() && p->isVisible())
        return p;
    return nullptr;
  };
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  sim->moveMouse({200, static_cast<double>(screen.height() - 4)});  // on an icon at the top
  tray->iconClicked();
  StatusMenuPopup* shown = trayPopup();
  ASSERT_TRUE(shown);
  const QPoint opened = shown->pos();
  for (const char* layout : {"R&D", "Work"}) {
    SCOPED_TRACE(layout);
    const QPoint row = shown->rowRect(rowOf(layout)).center();
    sim->moveMouse(ui::fromQtPoint(shown->mapToGlobal(row)));
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
      QMouseEvent event(type, QPointF(row), QPointF(shown->mapToGlobal(row)), Qt::LeftButton,
                        type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                        Qt::NoModifier);
      QCoreApplication::sendEvent(shown, &event);
    }
    EXPECT_FALSE(shown->isVisible());  // closed after the command
    queue->runPending();
    ASSERT_EQ(trayPopup(), shown);  // and back
    EXPECT_EQ(shown->pos(), opened);
  }
  shown->close();
  shell().setMenuRebuiltHandler(nullptr);
  shell().setStatusItem(item);
}

TEST_F(StatusMenuPopupTest, HoveringARowShowsItsTooltipInTheSharedWindowTwoSecondsLater) {
  popup->popUp({100, 800});
  mouse(QEvent::MouseMove, popup->rowRect(rowOf("Quit Tessellon")).center());
  CustomTooltipWindow& tooltip = CustomTooltipWindow::shared();
  queue->advance(1.9);
  EXPECT_FALSE(tooltip.isVisible());
  queue->advance(0.2);
  EXPECT_TRUE(tooltip.isVisible());
  EXPECT_EQ(tooltip.text().toStdString(), "Quit the Tessellon utility.");
  key(Qt::Key_Escape);
  EXPECT_FALSE(tooltip.isVisible());
}

// How the 16 x 16 pixels at `topLeft` of `picture` compare with `icon` drawn
// in `colour` over the row's background (read just left of the square):
// how many agree (each channel within 4) and how many differ from the
// background at all (the icon's ink).
struct IconMatch {
  int agreeing = 0;
  int ink = 0;
};
IconMatch matchIcon(const QImage& picture, QPoint topLeft, const ui::Image& icon,
                    const QColor& colour) {
  const QColor background = picture.pixelColor(topLeft + QPoint(-6, 8));
  QImage expected(16, 16, QImage::Format_ARGB32_Premultiplied);
  expected.fill(background);
  {
    QPainter painter(&expected);
    painter.drawImage(0, 0, icon.render(QSize(16, 16), colour));
  }
  auto distance = [](const QColor& a, const QColor& b) {
    return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                     std::abs(a.blue() - b.blue())});
  };
  IconMatch match;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      const QColor seen = picture.pixelColor(topLeft + QPoint(x, y));
      match.agreeing += distance(seen, expected.pixelColor(x, y)) <= 4;
      match.ink += distance(seen, background) > 40;
    }
  return match;
}

TEST_F(StatusMenuPopupTest, RowsDrawTheirIconsInTheirColoursAndShapes) {
  manager->settings().setSyncEnabled(true);
  manager->settings().setLayoutMemoryEnabled(false);
  popup->popUp({100, 800});
  const QImage picture = popup->grab().toImage();
  const QColor yellow = QColor::fromRgbF(0.98f, 0.76f, 0.16f);
  const QColor grey = QColor::fromRgbF(0.5f, 0.5f, 0.5f);
  const QColor text = QColor::fromRgbF(1, 1, 1, 0.9f);  // enabled, not highlighted
  struct Case {
    const char* row;
    ui::Image icon;
    QColor colour;
    int iconTop;  // within the row: switch rows are 26 points high, others 22
  };
  const Case cases[] = {
      {"Sticky Windows", *ui::phosphorMenuIcon("magnet", yellow), yellow, 5},
      {"Layout Memory", *ui::phosphorMenuIcon("brain", grey), grey, 5},
      {"Work", ui::symbolImage("record.circle"), yellow, 3},  // the active layout
      {"R&D", ui::symbolImage("circle"), grey, 3},
      {"Quit Tessellon", ui::symbolImage("power"), text, 3},  // a template symbol
      {"Navigator", ui::symbolImage("rectangle.3.group"), text, 3},
  };
  for (const Case& c : cases) {
    const QPoint at = popup->rowRect(rowOf(c.row)).topLeft() + QPoint(14, c.iconTop);
    const IconMatch match = matchIcon(picture, at, c.icon, c.colour);
    EXPECT_GT(match.ink, 12) << c.row;
    EXPECT_GE(match.agreeing, 254) << c.row;
  }

  // Highlighted, a template symbol turns white.
  const QRect quit = popup->rowRect(rowOf("Quit Tessellon"));
  mouse(QEvent::MouseMove, quit.center());
  const QImage lit = popup->grab().toImage();
  const IconMatch match =
      matchIcon(lit, quit.topLeft() + QPoint(14, 3), ui::symbolImage("power"), Qt::white);
  EXPECT_GT(match.ink, 12);
  EXPECT_GE(match.agreeing, 254);
}

TEST_F(StatusMenuPopupTest, ASlotRowDrawsItsApplicationsIcon) {
  SimAppSpec spec;
  spec.name = "Painter";
  spec.icon = PixelImage::filled(32, 32, 0xffff0000);
  sim->openWindow(sim->launchApplication(spec), SimWindowSpec{});
  GridConfig grid{1, 1, {}};
  grid.slots = {WindowSlot(0, "Painter", 0, 1, 0, 1)};
  manager->windows().setActiveConfig(grid);
  popup->popUp({100, 800});
  const QImage picture = popup->grab().toImage();
  const QRect row = popup->rowRect(rowOf("Slot 1 [C:1 R:1]: Painter"));
  // The whole 16 x 16 square and nothing beside it.
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x)
      ASSERT_EQ(picture.pixelColor(row.left() + 14 + x, row.top() + 3 + y), QColor(Qt::red))
          << x << "," << y;
  EXPECT_NE(picture.pixelColor(row.left() + 13, row.top() + 10), QColor(Qt::red));
  EXPECT_NE(picture.pixelColor(row.left() + 30, row.top() + 10), QColor(Qt::red));
}

TEST(MenuItemImage, SymbolsIconsAndApplicationIconsBecomeImages) {
  application();
  const QColor row(200, 200, 200);
  MenuImage symbol{MenuImage::Source::symbol, "power", true, std::nullopt, 0, std::nullopt};
  EXPECT_TRUE(menuItemImage(symbol, row).isTemplate());
  MenuImage tinted{MenuImage::Source::symbol, "circle", false,
                   RGBAColor{1, 0, 0, 1},     0,        std::nullopt};
  const ui::Image red = menuItemImage(tinted, row);
  ASSERT_FALSE(red.isNull());
  EXPECT_FALSE(red.isTemplate());
  // A symbol the set lacks leaves the row without an image, tinted or not.
  tinted.name = "no.such.symbol";
  EXPECT_TRUE(menuItemImage(tinted, row).isNull());
  symbol.name = "no.such.symbol";
  EXPECT_TRUE(menuItemImage(symbol, row).isNull());

  MenuImage icon{MenuImage::Source::phosphor, "magnet", false,
                 RGBAColor{1, 0, 0, 1},       16,       std::nullopt};
  EXPECT_EQ(menuItemImage(icon, row).size(), QSizeF(16, 16));
  EXPECT_FALSE(menuItemImage(icon, row).isTemplate());

  MenuImage app{MenuImage::Source::application,        "Painter", false, std::nullopt, 16,
                PixelImage::filled(32, 32, 0xffff0000)};
  const ui::Image appImage = menuItemImage(app, row);
  EXPECT_EQ(appImage.size(), QSizeF(16, 16));
  EXPECT_EQ(appImage.render(QSize(16, 16), row).pixelColor(8, 8), QColor(Qt::red));
  app.pixels.reset();
  EXPECT_TRUE(menuItemImage(app, row).isNull());
}

// Writes status-menu.png next to the test binary, for a person to look at.
TEST_F(StatusMenuPopupTest, PictureOfTheOpenMenu) {
  popup->popUp({100, 800});
  const QPoint at = popup->rowRect(rowOf("Anchor Apps")).center();
  mouse(QEvent::MouseMove, at);
  const QImage image = popup->grab().toImage();
  ASSERT_FALSE(image.isNull());
  EXPECT_EQ(image.size(), popup->size());
  const std::string path = (std::filesystem::current_path() / "status-menu.png").string();
  ASSERT_TRUE(image.save(QString::fromStdString(path)));
  // The picture shows something: the hovered row is lit with the selection colour.
  const QRect row = popup->rowRect(rowOf("Anchor Apps"));
  const QColor lit = image.pixelColor(row.left() + 8, row.center().y());
  const QColor plain =
      image.pixelColor(row.left() + 8, popup->rowRect(rowOf("Sticky Windows")).center().y());
  EXPECT_NE(lit, plain);
  EXPECT_GT(lit.blue(), lit.red());
}

}  // namespace
}  // namespace tessellon::testing
