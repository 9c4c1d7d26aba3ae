// Panels and views on the offscreen platform over the simulated desktop:
// the traits their properties give the window system, frames with y up,
// key and main window, first mouse, and drawing with and without a
// compositing manager (translucent, or opaque and cut to rounded corners).
#include "platform/qt/ui_panel.h"

#include <gtest/gtest.h>

#include <QGraphicsOpacityEffect>
#include <QMouseEvent>

#include "platform/qt/qt_own_window.h"
#include "platform/qt/ui_animations.h"
#include "platform/qt/ui_view.h"
#include "support/ui_test_support.h"

namespace tessellon::ui {
namespace {

using testing::UITest;

// Checks panels and views by setting properties on them and reading the outcome from two sides:
// the Qt widget itself, and the simulated desktop that records what the window system was sent.
// Traits and shapes on the desktop are looked up by the panel's native window id. A change of
// compositing reaches panels through the queue, so a test that switches it runs the pending work
// before looking at shapes or pixels. Key and main window are state shared by all panels, read
// through static functions, so several tests also check that it is given up when a panel hides or
// dies.
class UIPanelTest : public UITest {
 protected:
  // A panel whose content view is a rounded, dark layer.
  std::unique_ptr<Panel> roundedPanel(bool opaque = false) {
    // The shape and pixel checks depend on this 60 by 40 size: the corner pixels are at 0 and 59
    // across and 0 and 39 down, and (30, 20) lies in the middle.
    auto panel = std::make_unique<Panel>(Rect(100, 100, 60, 40));
    panel->setOpaque(opaque);
    auto* view = new View;
    Layer layer;
    layer.cornerRadius = 8;
    // The alpha of 200 lets a grabbed image tell the two ways of drawing apart: the centre keeps
    // 200 with a compositor and becomes 255 over the opaque backdrop without one.
    layer.backgroundColor = QColor(40, 40, 40, 200);
    view->setLayer(layer);
    panel->setContentView(view);
    return panel;
  }
  // Reads what the desktop was given, while panel.ownWindowTraits() is what the panel works out
  // from its properties. Tests that use the result with an arrow show the panel first, because an
  // empty optional must not be dereferenced.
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
  // In these rows the first flag after the level is true where the collection has
  // canJoinAllSpaces, the third where the panel cannot become key, and the last equals
  // ignoresMouse. The second is false only for participatesInCycle alone: adding ignoresCycle
  // turns it back on, and the tooltip has it with an empty collection.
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
      {"cycling window that ignores cycling",
       kFloatingLevel,
       Collection::participatesInCycle | Collection::ignoresCycle,
       true,
       false,
       {kFloatingWindowLevel, false, true, false, false}},
  };
  for (const auto& c : cases) {
    // A new panel for each row keeps the properties of one case out of the next.
    Panel panel(Rect(0, 0, 50, 20));
    panel.setLevel(c.level);
    panel.setCollectionBehavior(c.collection);
    panel.setCanBecomeKey(c.canBecomeKey);
    panel.setIgnoresMouseEvents(c.ignoresMouse);
    EXPECT_EQ(panel.level(), c.level) << c.name;
    EXPECT_EQ(panel.collectionBehavior(), c.collection) << c.name;
    // Compared before the panel is shown, so a mismatch here lies in the mapping and not in the
    // sending.
    EXPECT_EQ(panel.ownWindowTraits(), c.expected)
        << c.name << ": " << panel.ownWindowTraits().text();
    panel.orderFront();
    EXPECT_EQ(sentTraits(panel), c.expected) << c.name;
    // The desktop's record of calls grows over the whole loop, so the last entry is the one for
    // this row's panel. The assertion comes first because back() on an empty list is undefined.
    const auto ordered = desktop->callsNamed("ownWindows", "orderFront");
    ASSERT_FALSE(ordered.empty()) << c.name;
    EXPECT_EQ(ordered.back().detail, "native " + std::to_string(nativeWindowId(panel))) << c.name;
    EXPECT_EQ(panel.windowFlags().testFlag(Qt::WindowTransparentForInput), c.ignoresMouse)
        << c.name;
    EXPECT_EQ(panel.windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus), !c.canBecomeKey)
        << c.name;
    // One that is never focused does not go through the window manager either.
    EXPECT_EQ(panel.windowFlags().testFlag(Qt::BypassWindowManagerHint), !c.canBecomeKey) << c.name;
    EXPECT_EQ(panel.testAttribute(Qt::WA_ShowWithoutActivating), !c.canBecomeKey) << c.name;
  }
}

TEST_F(UIPanelTest, ChangingALevelOfAShownPanelReachesTheWindowSystem) {
  Panel panel(Rect(0, 0, 50, 20));
  panel.orderFront();
  // No level was set, so this also fixes the default: a new panel is at the normal level.
  EXPECT_EQ(sentTraits(panel)->level, kNormalWindowLevel);
  panel.setLevel(kPopUpMenuLevel);
  EXPECT_EQ(sentTraits(panel)->level, kPopUpMenuWindowLevel);
  EXPECT_TRUE(panel.isVisible());
  // A trait that changes Qt's flags too leaves the panel shown where it was.
  const QRect geometry = panel.geometry();
  panel.setIgnoresMouseEvents(true);
  EXPECT_TRUE(sentTraits(panel)->clickThrough);
  // Qt hides a visible widget when setWindowFlags changes its flags, so the panel has to be
  // visible again, at the same place, by the time the setter returns.
  EXPECT_TRUE(panel.isVisible());
  EXPECT_EQ(panel.geometry(), geometry);
}

TEST_F(UIPanelTest, TheContentViewFillsThePanel) {
  Panel panel(Rect(0, 0, 50, 20));
  panel.orderFront();
  auto* view = new View;
  // The panel is already visible here, so the view has to be sized by this call and cannot wait
  // for a later show or resize.
  panel.setContentView(view);
  EXPECT_EQ(view->geometry(), QRect(0, 0, 50, 20)) << "set on a shown panel";
  panel.setContentSize(Size{80, 30});
  EXPECT_EQ(view->geometry(), QRect(0, 0, 80, 30)) << "the panel resized";
}

TEST_F(UIPanelTest, CollectionBehaviorKeepsRawValues) {
  const CollectionBehavior bar =
      Collection::canJoinAllSpaces | Collection::stationary | Collection::ignoresCycle;
  EXPECT_EQ(bar.rawValue(), 1u + 16u + 64u);
  EXPECT_TRUE(bar.contains(Collection::canJoinAllSpaces));
  EXPECT_FALSE(bar.contains(Collection::fullScreenAuxiliary));
  // 81 is 1 + 16 + 64, so a raw number and the named flags give equal values.
  EXPECT_EQ(CollectionBehavior::fromRaw(81), bar);
  EXPECT_EQ(bar.text(), "canJoinAllSpaces stationary ignoresCycle");
  // 0x1ff sets the nine lowest bits, which brings out all nine names in order of their bits, from
  // 1 up to 256.
  EXPECT_EQ(CollectionBehavior::fromRaw(0x1ff).text(),
            "canJoinAllSpaces moveToActiveSpace managed transient stationary participatesInCycle "
            "ignoresCycle fullScreenPrimary fullScreenAuxiliary");
  CollectionBehavior changed = bar;
  // Both calls work on the same object through the chain: 81 + 256 - 16 leaves 321, which is 1 +
  // 64 + 256.
  changed.insert(Collection::fullScreenAuxiliary).remove(Collection::stationary);
  EXPECT_EQ(changed.rawValue(), 1u + 64u + 256u);
}

TEST_F(UIPanelTest, FramesAreInScreenCoordinatesWithYUp) {
  // The simulated screen is 1440 x 900: a frame at y 50, 80 high has its Qt top at 770.
  Panel panel(Rect(100, 50, 200, 80));
  EXPECT_EQ(panel.geometry(), QRect(100, 770, 200, 80));
  EXPECT_EQ(panel.frame(), Rect(100, 50, 200, 80));
  panel.setFrameOrigin(Point{10, 0});
  // 900 - 0 - 80 puts the Qt top at 820.
  EXPECT_EQ(panel.geometry(), QRect(10, 820, 200, 80));
  panel.setContentSize(Size{100, 100});
  // Growing from 80 to 100 high with y still 0 means that the Qt top has to move up from 820 to
  // 800. Resizing the widget alone would keep the top and shift the bottom.
  EXPECT_EQ(panel.frame(), Rect(10, 0, 100, 100)) << "the bottom-left corner stays";
  panel.setFrame(Rect(0, 800, 40, 100));
  // 900 - 800 - 100 is 0, so the frame touches the top of the screen.
  EXPECT_EQ(panel.geometry().top(), 0);
}

TEST_F(UIPanelTest, OnlyPanelsThatCanBecomeKeyOrMainDo) {
  Panel tooltip(Rect(0, 0, 50, 20));
  Panel designer(Rect(0, 0, 50, 20));
  designer.setCanBecomeKey(true);
  designer.setCanBecomeMain(true);
  Panel assistant(Rect(0, 0, 50, 20));
  assistant.setCanBecomeKey(true);

  // Asking a panel that can be neither key nor main still shows it; the request for key status is
  // dropped without an error.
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
  // Key status is not handed on: designer is still visible and may become key, yet there is no key
  // window until one is asked for.
  EXPECT_EQ(Panel::keyWindow(), nullptr);
  designer.orderOut();
  EXPECT_EQ(Panel::mainWindow(), nullptr);

  // A key panel that may no longer become key stops being the key window.
  assistant.makeKeyAndOrderFront();
  ASSERT_TRUE(assistant.isKeyWindow());
  assistant.setCanBecomeKey(false);
  EXPECT_EQ(Panel::keyWindow(), nullptr);
}

TEST_F(UIPanelTest, OnlyAPanelThatHidesOnDeactivateHidesWhenTheProgramIsNoLongerActive) {
  for (bool hides : {false, true}) {
    Panel panel(Rect(0, 0, 50, 20));
    panel.setCanBecomeKey(true);
    panel.setHidesOnDeactivate(hides);
    panel.makeKeyAndOrderFront();
    ASSERT_TRUE(panel.isVisible());
    // Raising the signal by hand stands in for the program losing focus. The checks follow at
    // once, so the panel has to react inside the emission.
    Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
    EXPECT_EQ(panel.isVisible(), !hides) << hides;
    EXPECT_EQ(panel.isKeyWindow(), !hides) << hides;
  }
}

TEST_F(UIPanelTest, DestroyedKeyPanelLeavesNoKeyWindow) {
  {
    Panel panel(Rect(0, 0, 50, 20));
    panel.setCanBecomeKey(true);
    panel.makeKeyAndOrderFront();
    ASSERT_EQ(Panel::keyWindow(), &panel);
  }
  // The static pointer outlives the panel. If the destructor did not clear it, it would point at a
  // dead object.
  EXPECT_EQ(Panel::keyWindow(), nullptr);
}

// Counts the presses that reach the view's own handler, so a click that the panel keeps for itself
// does not show up.
class PressCountingView : public View {
 public:
  int presses = 0;

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    ++presses;
    // An accepted mouse event stops here; Qt passes an ignored one on to the parent widget.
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
    // Ordered front without being made key, so that the first press meets a panel that is not yet
    // key.
    panel.orderFront();
    auto press = [&] {
      QMouseEvent event(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton,
                        Qt::LeftButton, Qt::NoModifier);
      // sendEvent delivers before it returns and does not take ownership, so the event can live on
      // the stack and the counts can be read right after.
      QApplication::sendEvent(view, &event);
    };
    press();
    EXPECT_TRUE(panel.isKeyWindow()) << accepts;
    // Either way the first click makes the panel key. The counts run 0 then 1 when first mouse is
    // refused, and 1 then 2 when it is accepted.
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
  // The shape is a list of rectangles. Joining them into one region makes the checks independent
  // of how the area was divided.
  for (const PixelRect& r : *shape) region += QRect(r.x, r.y, r.width, r.height);
  EXPECT_EQ(region.boundingRect(), QRect(0, 0, 60, 40));
  for (QPoint corner : {QPoint(0, 0), QPoint(59, 0), QPoint(0, 39), QPoint(59, 39)})
    EXPECT_FALSE(region.contains(corner)) << corner.x() << "," << corner.y();
  // The middle of the top edge stays, so the cut takes the corners and not a whole row of pixels.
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
  // Delivers the compositing change to the panels that are already open.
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
    // grab() paints the widget into an image and leaves out the desktop's shape, so the corner
    // pixel shows what was painted even where the shape would cut it away.
    const QImage image = panel->grab().toImage();
    ASSERT_EQ(image.size(), QSize(60, 40));
    // fromRgba keeps the alpha; building a QColor directly from the pixel value would make it
    // opaque.
    const QColor centre = QColor::fromRgba(image.pixel(30, 20));
    const QColor corner = QColor::fromRgba(image.pixel(0, 0));
    if (compositing) {
      EXPECT_EQ(corner.alpha(), 0) << "round corners over whatever lies behind";
      EXPECT_EQ(centre.alpha(), 200) << "the layer's own translucency";
    } else {
      EXPECT_EQ(corner.alpha(), 255) << "nothing left undrawn (the shape cuts it)";
      EXPECT_EQ(centre.alpha(), 255);
      // Red 40 at alpha 200 gives about 31, so staying below 60 also requires a backdrop whose red
      // is below about 133.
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
  // The content view fills the panel from (0, 0), so this geometry is also where the shape is
  // expected in the panel.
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
  // Without rounding the shape comes down to one rectangle. No queue is run from here on, so each
  // change has to reach the desktop within the call that makes it.
  const std::vector<PixelRect> square{{10, 10, 40, 20}};
  const auto reshaped = desktop->ownWindowShape(nativeWindowId(panel));
  ASSERT_TRUE(reshaped.has_value());
  EXPECT_EQ(*reshaped, square) << "a layer change reshapes the panel";

  inner->setGeometry(20, 10, 30, 20);
  const std::vector<PixelRect> moved{{20, 10, 30, 20}};
  // Comparing the optional with a list fails both when there is no shape and when the rectangles
  // differ.
  EXPECT_EQ(desktop->ownWindowShape(nativeWindowId(panel)), moved)
      << "moving or resizing the shape view reshapes the panel";
  inner->resize(40, 20);
  const std::vector<PixelRect> resized{{20, 10, 40, 20}};
  EXPECT_EQ(desktop->ownWindowShape(nativeWindowId(panel)), resized) << "so does a resize alone";
  inner->resize(30, 20);
  // With the resize alone the shape would still start at (20, 10), so the expected (5, 15) can
  // come only from the move.
  inner->move(5, 15);
  const std::vector<PixelRect> movedOnly{{5, 15, 30, 20}};
  EXPECT_EQ(desktop->ownWindowShape(nativeWindowId(panel)), movedOnly)
      << "a move alone reshapes it too";
}

TEST_F(UIPanelTest, ViewCoordinatesHaveYUpUnlessFlipped) {
  View view;
  view.resize(50, 20);
  // In a view 20 high, y 3 from the bottom is 17 from the top. The conversion back has to return
  // the same point.
  EXPECT_EQ(view.toQt(Point{5, 3}), QPointF(5, 17));
  EXPECT_EQ(view.fromQt(QPointF(5, 17)), (Point{5, 3}));
  view.setFlipped(true);
  EXPECT_EQ(view.toQt(Point{5, 3}), QPointF(5, 3));
  EXPECT_EQ(view.fromQt(QPointF(5, 3)), (Point{5, 3}));
}

TEST_F(UIPanelTest, TheLayerClipsChildrenToRoundCornersAndSetsTheOpacity) {
  View view;
  view.resize(40, 20);
  Layer layer;
  layer.cornerRadius = 8;
  layer.masksToBounds = true;
  layer.opacity = 0.5;
  view.setLayer(layer);
  EXPECT_FALSE(view.mask().contains(QPoint(0, 0))) << "children are cut at the corner";
  EXPECT_TRUE(view.mask().contains(QPoint(20, 10)));
  // The cast gives null both when there is no effect and when it is of another kind, so one
  // assertion covers both.
  auto* effect = qobject_cast<QGraphicsOpacityEffect*>(view.graphicsEffect());
  ASSERT_NE(effect, nullptr);
  EXPECT_DOUBLE_EQ(effect->opacity(), 0.5);

  // The radius stays at 8, so the mask has to go because of masksToBounds alone.
  layer.masksToBounds = false;
  layer.opacity = 1;
  view.setLayer(layer);
  EXPECT_TRUE(view.mask().isEmpty()) << "nothing to clip";
  // The widget owns its effect and deletes it on removal, so the pointer read earlier must not be
  // used any more.
  EXPECT_EQ(view.graphicsEffect(), nullptr) << "fully opaque needs no effect";
}

TEST_F(UIPanelTest, AViewTakesItsAnimationsWithItWhenItGoes) {
  auto* view = new View;
  // Kept as a bare address to look up the registry after the view is gone; it is compared and
  // never dereferenced.
  const void* owner = view;
  Animation animation;
  animation.duration = 1;
  // Starts as true so that false at the end proves that the completion ran and was told the
  // animation did not finish.
  bool finished = true;
  animation.completion = [&finished](bool done) { finished = done; };
  AnimationRegistry::shared().add(view, "fade", animation);
  ASSERT_TRUE(AnimationRegistry::shared().hasPendingAnimations(owner));
  delete view;
  EXPECT_FALSE(AnimationRegistry::shared().hasPendingAnimations(owner));
  EXPECT_FALSE(finished) << "ended unfinished";
}

}  // namespace
}  // namespace tessellon::ui
