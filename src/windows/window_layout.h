// The window layout: the active layout and its runtime slots, the managed
// windows, activation bookkeeping, geometry and motion, and window and
// display events. So far it holds their state; discovery and application of
// layouts fill it in.
#pragma once

#include <map>

#include "model/grid_config.h"
#include "windows/window_state.h"

namespace tessellon {

class WindowLayout {
 public:
  // The grid of the layout in force.
  const GridConfig& activeConfig() const { return layout_.activeConfig; }
  void setActiveConfig(const GridConfig& config) { layout_.activeConfig = config; }

  // What the self-test replaces for its run and puts back afterwards.
  struct Snapshot {
    std::map<SlotID, Pid> targetPIDs;
    std::map<SlotID, AXElementRef> targetWindows;
    GridConfig activeConfig{3, 1, {}};
    bool operator==(const Snapshot&) const = default;
  };
  Snapshot snapshot() const;
  void restore(const Snapshot& snapshot);

  const ActivationState& activation() const { return activation_; }
  const LayoutState& layoutState() const { return layout_; }
  const ManagedWindowState& managed() const { return managed_; }
  const WindowMotionState& motion() const { return motion_; }
  const WindowEventsState& windowEvents() const { return windowEvents_; }

 private:
  ActivationState activation_;
  LayoutState layout_;
  ManagedWindowState managed_;
  WindowMotionState motion_;
  WindowEventsState windowEvents_;
};

}  // namespace tessellon
