// The run-time picture of the active layouts: each connected screen bound to
// one canvas of the layout active on it, slot ids made unique across screens,
// the canvases' fractional dividers turned into screen coordinates, and the
// lookup tables keyed by runtime slot id that the rest of the window code
// reads. Built by one pure function from its inputs; nothing here reads the
// store or the screens by itself.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/geometry.h"
#include "model/display_layout.h"
#include "model/grid_config.h"
#include "model/ids.h"
#include "model/named_layout.h"
#include "model/window_slot.h"
#include "platform/screens.h"

namespace tessellon {

// One slot of a canvas active on a connected screen. `slot.id` and the ids in
// `config.slots` are runtime ids.
struct RuntimeSlot {
  WindowSlot slot;
  GridConfig config;
  Rect visibleFrame;  // the screen's effective visible frame
  std::string displayID;
  bool operator==(const RuntimeSlot&) const = default;
};

// What the preparation reads. The store's answers come in as values (saved
// layouts, per-display assignments, the designer's display) and as the
// per-display lookup, so the computation needs no manager.
struct RuntimeDisplayInputs {
  std::vector<NamedLayout> savedLayouts;
  // Display id to layout id ("activeLayoutIDsByDisplay").
  std::map<std::string, std::string> assignments;
  // The store's activeLayoutID(for:) for a display without an assignment.
  std::function<std::optional<std::string>(const std::string& displayID)> activeLayoutID;
  // Every connected screen, in screen order.
  std::vector<ScreenInfo> screens;
  // selectedDesignerDisplayID(for:) with no layout id.
  std::optional<std::string> designerDisplayID;
  // Kept when no screen has an active canvas.
  GridConfig previousActiveConfig{3, 1, {}};
  std::vector<double> previousDividerX;
  std::vector<double> previousDividerY;
};

struct RuntimeDisplayContexts {
  // One entry per connected screen with an active layout, in screen order;
  // the canvases carry runtime slot ids.
  std::vector<ResolvedDisplayLayout> activeDisplayLayouts;
  // "<source layout id>:<display id>:<stored slot id>" to the runtime id.
  std::map<std::string, SlotID> runtimeSlotIDBySourceKey;
  // Runtime id to the id the slot has in its stored canvas.
  std::map<SlotID, SlotID> sourceSlotIDByRuntimeID;
  std::map<SlotID, GridConfig> runtimeConfigBySlotID;
  std::map<SlotID, Rect> runtimeVisibleFrameBySlotID;  // at preparation time
  std::map<SlotID, std::string> runtimeDisplayIDBySlotID;
  std::map<SlotID, std::string> runtimeLayoutIDBySlotID;
  // Absolute inner grid lines: x left to right, y from the top boundary down.
  std::map<std::string, std::vector<double>> dividerXByDisplayID;
  std::map<std::string, std::vector<double>> dividerYByDisplayID;
  // The designer's grid and its display's dividers.
  GridConfig activeConfig{3, 1, {}};
  std::vector<double> dividerX;
  std::vector<double> dividerY;

  // Screen order, then slot order. Visible frames are read from `current`
  // (the screens connected now), matched by display id; a screen that has
  // gone keeps the frame it had when it was bound.
  std::vector<RuntimeSlot> runtimeSlots(const std::vector<ScreenInfo>& current) const;
  std::vector<RuntimeSlot> runtimeSlots(const Screens& source = screens()) const;

  // The slot of the grid recorded for the id that carries the id.
  std::optional<WindowSlot> runtimeSlot(SlotID id) const;
  std::optional<Rect> runtimeVisibleFrame(SlotID id) const;
  std::optional<std::string> runtimeDisplayID(SlotID id) const;
  // The stored id of a runtime slot; the id itself when it is not a runtime id.
  SlotID sourceSlotID(SlotID runtimeID) const;
};

// The key of runtimeSlotIDBySourceKey.
std::string runtimeSourceKey(const std::string& layoutID, const std::string& displayID,
                             SlotID storedSlotID);

// Binds the active layouts to the connected screens and builds every table.
RuntimeDisplayContexts prepareRuntimeDisplayContexts(const RuntimeDisplayInputs& inputs);

}  // namespace tessellon
