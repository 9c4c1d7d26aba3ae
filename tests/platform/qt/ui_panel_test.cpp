// Panels and views on the offscreen platform over the simulated desktop:
// the traits their properties give the window system, frames with y up,
// key and main window, first mouse, and drawing with and without a
// compositing manager (translucent, or opaque and cut to rounded corners).
#include "platform/qt/ui_panel.h"

#include <gtest/gtest.h>

#include <QMouseEvent>

#include "platform/qt/qt_own_window.h"
#include "platform/qt/ui_view.h"
#include "support/ui_test_support.h"

namespace tessellon::ui {
namespace {

using testing::UITest;

class UIPanelTest : public UITest {
 protected:
  // A panel whose content view is a rounded, dark layer.
  std::unique_ptr<Panel> roundedPanel(bool opaque = false) {
    auto panel = std::make_unique<Panel>(Rect(100, 100, 60, 40));
    panel->setOpaque(opaque);
    auto* view = new View;
    Layer layer;
    layer.cornerRadius = 8;
    layer.backgroundColor = QColor(40, 40, 40, 200);
    view->setLayer(layer);
    panel->setContentView(view);
    return panel;
  }
  std::optional<OwnWindowTraits> sentTraits(const Panel& panel) const {
    return desktop->ownWindowTraits(nativeWindowId(panel));
  }
};

TEST_F(UIPanelTest, PropertiesMapToTheTraitsTheWindowSystemGets) {
  struct Case {
    const char* name;
    int level;
    CollectionBehavior collection;
    bool canBecomeKey, ignoresMouse;
    OwnWindowTraits expected;
  };
  const Case cases[] = {
      {"tooltip",
       kScreenSaverLevel,
       CollectionBehavior(),
       false,
       true,
       {kScreenSaverWindowLevel, false, true, true, true}},
      {"bar",
       kNormalLevel,
       Collection::canJoinAllSpaces | Collection::stationary | Collection::ignoresCycle,
       false,
       false,
       {kNormalWindowLevel, true, true, true, false}},
      {"navigator",
       kStatusLevel,
       Collection::canJoinAllSpaces | Collection::fullScreenAuxiliary | Collection::stationary |
           Collection::ignoresCycle,
       true,
       false,
       {kStatusWindowLevel, true, true, false, false}},
      {"cycling window",
       kFloatingLevel,
       CollectionBehavior(Collection::participatesInCycle),
       true,
       false,
       {kFloatingWindowLevel, false, false, false, false}},
  };
  for (const auto& c : cases) {
    Panel panel(Rect(0, 0, 50, 20));
    panel.setLevel(c.level);
    panel.setCollectionBehavior(c.collection);
    panel.setCanBecomeKey(c.canBecomeKey);
    panel.setIgnoresMouseEvents(c.ignoresMouse);
    EXPECT_EQ(panel.level(), c.level) << c.name;
    EXPECT_EQ(panel.collectionBehavior(), c.collection) << c.name;
    EXPECT_EQ(panel.ownWindowTraits(), c.expected)
        << c.name << ": " << panel.ownWindowTraits().text();
    panel.orderFront();
    EXPECT_EQ(sentTraits(panel), c.expected) << c.name;
    EXPECT_EQ(panel.windowFlags().testFlag(Qt::WindowTransparentForInput), c.ignoresMouse)
        << c.name;
    EXPECT_EQ(panel.windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus), !c.canBecomeKey)
        << c.name;
  }
}

TEST_F(UIPanelTest, ChangingALevelOfAShownPanelReachesTheWindowSystem) {
  Panel panel(Rect(0, 0, 50, 20));
  panel.orderFront();
  EXPECT_EQ(sentTraits(panel)->level, kNormalWindowLevel);
  panel.setLevel(kPopUpMenuLevel);
  EXPECT_EQ(sentTraits(panel)->level, kPopUpMenuWindowLevel);
  EXPECT_TRUE(panel.isVisible());
}

TEST_F(UIPanelTest, CollectionBehaviorKeepsRawValues) {
  const CollectionBehavior bar =
      Collection::canJoinAllSpaces | Collection::stationary | Collection::ignoresCycle;
  EXPECT_EQ(bar.rawValue(), 1u + 16u + 64u);
  EXPECT_TRUE(bar.contains(Collection::canJoinAllSpaces));
  EXPECT_FALSE(bar.contains(Collection::fullScreenAuxiliary));
  EXPECT_EQ(CollectionBehavior::fromRaw(81), bar);
  EXPECT_EQ(bar.text(), "canJoinAllSpaces stationary ignoresCycle");
  CollectionBehavior changed = bar;
  changed.insert(Collection::fullScreenAuxiliary).remove(Collection::stationary);
  EXPECT_EQ(changed.rawValue(), 1u + 64u + 256u);
}

TEST_F(UIPanelTest, FramesAreInScreenCoordinatesWithYUp) {
  // The simulated screen is 1440 x 900: a frame at y 50, 80 high has its Qt top at 770.
  Panel panel(Rect(100, 50, 200, 80));
  EXPECT_EQ(panel.geometry(), QRect(100, 770, 200, 80));
  EXPECT_EQ(panel.frame(), Rect(100, 50, 200, 80));
  panel.setFrameOrigin(Point{10, 0});
  EXPECT_EQ(panel.geometry(), QRect(10, 820, 200, 80));
  panel.setContentSize(Size{100, 100});
  EXPECT_EQ(panel.frame(), Rect(10, 0, 100, 100)) << "the bottom-left corner stays";
  panel.setFrame(Rect(0, 800, 40, 100));
  EXPECT_EQ(panel.geometry().top(), 0);
}

TEST_F(UIPanelTest, OnlyPanelsThatCanBecomeKeyOrMainDo) {
  Panel tooltip(Rect(0, 0, 50, 20));
  Panel designer(Rect(0, 0, 50, 20));
  designer.setCanBecomeKey(true);
  designer.setCanBecomeMain(true);
  Panel assistant(Rect(0, 0, 50, 20));
  assistant.setCanBecomeKey(true);

  tooltip.makeKeyAndOrderFront();
  EXPECT_TRUE(tooltip.isVisible());
  EXPECT_FALSE(tooltip.isKeyWindow());
  EXPECT_EQ(Panel::keyWindow(), nullptr);

  designer.makeKeyAndOrderFront();
  EXPECT_TRUE(designer.isKeyWindow());
  EXPECT_TRUE(designer.isMainWindow());

  assistant.makeKeyAndOrderFront();
  EXPECT_TRUE(assistant.isKeyWindow());
  EXPECT_FALSE(designer.isKeyWindow()) << "one key window at a time";
  EXPECT_TRUE(designer.isMainWindow()) << "a panel that cannot be main leaves the main one";

  assistant.orderOut();
  EXPECT_FALSE(assistant.isVisible());
  EXPECT_EQ(Panel::keyWindow(), nullptr);
  designer.orderOut();
  EXPECT_EQ(Panel::mainWindow(), nullptr);
}

TEST_F(UIPanelTest, DestroyedKeyPanelLeavesNoKeyWindow) {
  {
    Panel panel(Rect(0, 0, 50, 20));
    panel.setCanBecomeKey(true);
    panel.makeKeyAndOrderFront();
    ASSERT_EQ(Panel::keyWindow(), &panel);
  }
  EXPECT_EQ(Panel::keyWindow(), nullptr);
}

class PressCountingView : public View {
 public:
  int presses = 0;

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    ++presses;
    event->accept();
  }
};

TEST_F(UIPanelTest, FirstMouseOnANonKeyPanelReachesTheViewOnlyWhenAccepted) {
  for (bool accepts : {false, true}) {
    Panel panel(Rect(0, 0, 50, 20));
    panel.setCanBecomeKey(true);
    auto* view = new PressCountingView;
    view->setAcceptsFirstMouse(accepts);
    panel.setContentView(view);
    panel.orderFront();
    auto press = [&] {
      QMouseEvent event(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton,
                        Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(view, &event);
    };
    press();
    EXPECT_TRUE(panel.isKeyWindow()) << accepts;
    EXPECT_EQ(view->presses, accepts ? 1 : 0) << accepts;
    press();
    EXPECT_EQ(view->presses, accepts ? 2 : 1) << "a key panel's view gets every click";
  }
}

TEST_F(UIPanelTest, WithoutACompositorTheRoundedPanelIsCutToItsCorners) {
  desktop->setCompositing(false);
  auto panel = roundedPanel();
  panel->orderFront();
  auto shape = desktop->ownWindowShape(nativeWindowId(*panel));
  ASSERT_TRUE(shape.has_value());
  QRegion region;
  for (const PixelRect& r : *shape) region += QRect(r.x, r.y, r.width, r.height);
  EXPECT_EQ(region.boundingRect(), QRect(0, 0, 60, 40));
  for (QPoint corner : {QPoint(0, 0), QPoint(59, 0), QPoint(0, 39), QPoint(59, 39)})
    EXPECT_FALSE(region.contains(corner)) << corner.x() << "," << corner.y();
  EXPECT_TRUE(region.contains(QPoint(30, 0)));
  EXPECT_TRUE(region.contains(QPoint(30, 20)));
  EXPECT_EQ(panel->currentShape(), shape);
}

TEST_F(UIPanelTest, ACompositorStartingOrStoppingSwitchesTheDrawing) {
  desktop->setCompositing(false);
  auto panel = roundedPanel();
  auto opaque = roundedPanel(true);
  panel->orderFront();
  opaque->orderFront();
  const NativeWindowId id = nativeWindowId(*panel);
  EXPECT_TRUE(desktop->ownWindowShape(id).has_value());

  desktop->setCompositing(true);
  queue->runPending();
  EXPECT_FALSE(desktop->ownWindowShape(id).has_value()) << "translucent: the whole rectangle";
  EXPECT_TRUE(View::drawsTranslucent());

  desktop->setCompositing(false);
  queue->runPending();
  EXPECT_TRUE(desktop->ownWindowShape(id).has_value());
  EXPECT_FALSE(desktop->ownWindowShape(nativeWindowId(*opaque)).has_value())
      << "an opaque panel is never cut";
}

TEST_F(UIPanelTest, CornersAreClearWithACompositorAndPaintedWithoutOne) {
  for (bool compositing : {true, false}) {
    desktop->setCompositing(compositing);
    queue->runPending();
    auto panel = roundedPanel();
    panel->orderFront();
    const QImage image = panel->grab().toImage();
    ASSERT_EQ(image.size(), QSize(60, 40));
    const QColor centre = QColor::fromRgba(image.pixel(30, 20));
    const QColor corner = QColor::fromRgba(image.pixel(0, 0));
    if (compositing) {
      EXPECT_EQ(corner.alpha(), 0) << "round corners over whatever lies behind";
      EXPECT_EQ(centre.alpha(), 200) << "the layer's own translucency";
    } else {
      EXPECT_EQ(corner.alpha(), 255) << "nothing left undrawn (the shape cuts it)";
      EXPECT_EQ(centre.alpha(), 255);
      EXPECT_LT(centre.red(), 60) << "the dark layer over the opaque backdrop";
    }
  }
}

TEST_F(UIPanelTest, ShapeFollowsTheShapeViewAndItsLayer) {
  desktop->setCompositing(false);
  Panel panel(Rect(0, 0, 60, 40));
  panel.setOpaque(false);
  auto* content = new View;
  panel.setContentView(content);
  auto* inner = new View(content);
  inner->setGeometry(10, 10, 40, 20);
  Layer layer;
  layer.cornerRadius = 6;
  inner->setLayer(layer);
  panel.setShapeView(inner);
  panel.orderFront();
  const auto shape = panel.currentShape();
  ASSERT_TRUE(shape.has_value());
  QRegion region;
  for (const PixelRect& r : *shape) region += QRect(r.x, r.y, r.width, r.height);
  EXPECT_EQ(region.boundingRect(), QRect(10, 10, 40, 20));
  EXPECT_FALSE(region.contains(QPoint(10, 10)));

  layer.cornerRadius = 0;
  inner->setLayer(layer);
  const std::vector<PixelRect> square{{10, 10, 40, 20}};
  const auto reshaped = desktop->ownWindowShape(nativeWindowId(panel));
  ASSERT_TRUE(reshaped.has_value());
  EXPECT_EQ(*reshaped, square) << "a layer change reshapes the panel";
}

}  // namespace
}  // namespace tessellon::ui
