// A panel of the user-interface layer: one of our top-level windows with the
// behaviour's window properties (level, collection behaviour, opaque,
// background colour, shadow, ignoring the mouse, key and main window) as
// plain properties, mapped here and only here to Qt and, through the
// platform's own-windows interface, to the window system (_NET_WM_STATE,
// sticky, input shape, bounding shape).
//
// Frames are in the program's screen coordinates (bottom-left origin, y up).
// A panel that is not opaque draws translucent while a compositing manager
// runs; without one it draws opaque over its backdrop colour and is cut to
// the outline of its shape view (the content view unless set), so rounded
// corners stay round instead of showing black.
#pragma once

#include <QColor>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

#include "base/geometry.h"
#include "platform/own_windows.h"
#include "platform/qt/ui_types.h"

namespace tessellon::ui {

class View;

struct PanelStyle {
  bool borderless = true;
  bool nonactivating = true;  // showing or clicking it never activates the program
};

class Panel : public QWidget {
  Q_OBJECT

 public:
  explicit Panel(const Rect& contentRect, PanelStyle style = {});
  ~Panel() override;

  // The panel that holds `widget`, if any.
  static Panel* of(const QWidget& widget);

  PanelStyle style() const { return style_; }

  int level() const { return level_; }
  void setLevel(int level);
  CollectionBehavior collectionBehavior() const { return collection_; }
  void setCollectionBehavior(CollectionBehavior behavior);
  bool ignoresMouseEvents() const { return ignoresMouse_; }
  void setIgnoresMouseEvents(bool ignores);
  // Whether the panel can take the keyboard focus (key) and be the main
  // window; a borderless panel can do neither unless told.
  bool canBecomeKey() const { return canBecomeKey_; }
  void setCanBecomeKey(bool can);
  bool canBecomeMain() const { return canBecomeMain_; }
  void setCanBecomeMain(bool can) { canBecomeMain_ = can; }
  bool hidesOnDeactivate() const { return hidesOnDeactivate_; }
  void setHidesOnDeactivate(bool hides) { hidesOnDeactivate_ = hides; }

  bool isOpaque() const { return opaque_; }
  void setOpaque(bool opaque);
  QColor backgroundColor() const { return background_; }
  void setBackgroundColor(const QColor& color);
  // The window system's own shadow around the panel. Our panels draw their
  // shadows in their layers; this one is kept for the checks and not drawn.
  bool hasShadow() const { return hasShadow_; }
  void setHasShadow(bool has) { hasShadow_ = has; }

  // The traits given to the window system for these properties.
  OwnWindowTraits ownWindowTraits() const;

  Rect frame() const;
  void setFrame(const Rect& frame);
  void setFrameOrigin(Point origin);
  void setContentSize(Size size);

  // The view filling the panel; the panel owns it.
  View* contentView() const { return content_; }
  void setContentView(View* view);
  // The view whose layer outline gives the panel its shape when drawn
  // opaque; the content view when none is set.
  void setShapeView(View* view);
  // The rectangles the panel is cut to now; none when it keeps its whole
  // rectangle (opaque, or translucent over a compositing manager).
  std::optional<std::vector<PixelRect>> currentShape() const;
  // Works the shape out again; views call it when their layer or geometry changes.
  void updateShape();

  // Shows the panel in front of the others of its level, without making it key.
  void orderFront();
  // Shows it in front even while the program is not active.
  void orderFrontRegardless() { orderFront(); }
  // Shows it and makes it key (and main) when it can be.
  void makeKeyAndOrderFront();
  void orderOut();

  bool isKeyWindow() const { return keyPanel_ == this; }
  bool isMainWindow() const { return mainPanel_ == this; }
  static Panel* keyWindow() { return keyPanel_; }
  static Panel* mainWindow() { return mainPanel_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void traitsChanged();
  void applyTraitsIfNeeded();
  void resignKeyAndMain();
  void onCompositingChanged();
  void onApplicationStateChanged(Qt::ApplicationState state);

  PanelStyle style_;
  int level_ = kNormalLevel;
  CollectionBehavior collection_;
  bool ignoresMouse_ = false;
  bool canBecomeKey_ = false;
  bool canBecomeMain_ = false;
  bool hidesOnDeactivate_ = false;
  bool opaque_ = true;
  QColor background_ = QColor(0, 0, 0, 0);
  bool hasShadow_ = true;

  View* content_ = nullptr;
  QPointer<View> shapeView_;
  bool traitsApplied_ = false;
  std::optional<OwnWindowTraits> appliedTraits_;
  std::optional<std::vector<PixelRect>> shape_;
  // The own-windows interface in force when the panel was made; it keeps
  // talking to that one.
  std::shared_ptr<OwnWindows> windows_;
  int compositingToken_ = 0;

  static Panel* keyPanel_;
  static Panel* mainPanel_;
};

}  // namespace tessellon::ui
