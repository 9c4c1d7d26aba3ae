// The window layout's runtime slots, expansion test, minimum sizes, the
// self-test's snapshot and restore, and the calls into parts not built yet.
#include "windows/window_layout.h"

#include "core/layout_store.h"
#include "core/settings_catalog.h"
#include "core/tessellon_manager.h"
#include "model/display_identity.h"
#include "platform/screens.h"
#include "windows/minimum_window_sizes.h"
#include "windows/slot_geometry.h"

namespace tessellon {

WindowLayout::WindowLayout(TessellonManager& manager) : manager_(manager) {}

WindowLayout::~WindowLayout() {
  *alive_ = false;
  // The alive flag is already false when the first item is cancelled. An entry may hold no item,
  // hence the null test.
  for (auto& [key, item] : motion_.frameCorrectionWorkItems) {
    if (item) item->cancel();
  }
}

// Both fingerprints are replaced together, so the stored pair describes one state of the screens.
void WindowLayout::storeScreenConfigurationBaseline() {
  windowEvents_.lastScreenConfigurationFingerprint = currentScreenConfigurationFingerprint();
  windowEvents_.lastScreenGeometryFingerprint = currentScreenGeometryFingerprint();
}

// Rebuilds the runtime slots from the saved layouts and the present screens. The order matters:
// everything needed from the old runtime, including the meaning of its slot ids, must be collected
// before the assignment that replaces it.
void WindowLayout::prepareRuntimeDisplayContexts() {
  LayoutStore& store = manager_.layouts();
  RuntimeDisplayInputs inputs;
  inputs.savedLayouts = store.getSavedLayouts();
  inputs.assignments = store.activeLayoutAssignments();
  inputs.activeLayoutID = [&store](const std::string& displayID) {
    return store.activeLayoutID(displayID);
  };
  inputs.screens = screens().screens();
  inputs.designerDisplayID = store.selectedDesignerDisplayID(std::nullopt);
  // The active configuration and divider positions are handed on from the old runtime as input to
  // the new one.
  inputs.previousActiveConfig = layout_.runtime.activeConfig;
  inputs.previousDividerX = layout_.runtime.dividerX;
  inputs.previousDividerY = layout_.runtime.dividerY;
  // An expanded slot is named by its runtime id, which a change of screens
  // or layouts can give to another slot: each expansion follows its slot to
  // its new id, and ends with it when the slot is gone.
  std::map<std::string, std::string> expandedSources;
  for (const auto& [display, id] : motion_.expandedSlotIDByDisplayID) {
    auto layoutID = layout_.runtime.runtimeLayoutIDBySlotID.find(id);
    // An id the old runtime does not know cannot be traced to a layout, so its expansion is
    // dropped.
    if (layoutID == layout_.runtime.runtimeLayoutIDBySlotID.end()) continue;
    // The key combines layout, display and source slot and does not depend on the runtime id. If
    // display A expands id 12 and the rebuilt runtime gives that key id 15, the map ends up with A
    // pointing to 15.
    expandedSources[display] =
        runtimeSourceKey(layoutID->second, display, layout_.runtime.sourceSlotID(id));
  }
  // The namespace qualifier is required: without it the name would find this member function,
  // which hides the free one. The other forwarding methods below need it for the same reason.
  layout_.runtime = tessellon::prepareRuntimeDisplayContexts(inputs);
  std::map<std::string, SlotID> expanded;
  for (const auto& [display, source] : expandedSources) {
    auto found = layout_.runtime.runtimeSlotIDBySourceKey.find(source);
    if (found != layout_.runtime.runtimeSlotIDBySourceKey.end()) expanded[display] = found->second;
  }
  // The whole map is replaced, so displays whose slot found no new id disappear from it.
  motion_.expandedSlotIDByDisplayID = std::move(expanded);
}

std::vector<RuntimeSlot> WindowLayout::runtimeSlots() const {
  return layout_.runtime.runtimeSlots(screens());
}

std::optional<WindowSlot> WindowLayout::runtimeSlot(SlotID id) const {
  return layout_.runtime.runtimeSlot(id);
}

std::optional<Rect> WindowLayout::runtimeVisibleFrame(SlotID id) const {
  return layout_.runtime.runtimeVisibleFrame(id);
}

std::optional<std::string> WindowLayout::runtimeDisplayID(SlotID id) const {
  return layout_.runtime.runtimeDisplayID(id);
}

// With the setting off no slot counts as expanded, even though the map keeps its entries; the
// setting is read on every call.
bool WindowLayout::isSlotExpanded(SlotID id) const {
  if (id < 0 || !settings::enableWindowExpandToFullLayout.read(*defaults)) return false;
  const auto& expanded = motion_.expandedSlotIDByDisplayID;
  // A slot with a known display is compared with that display's entry alone. The search over all
  // displays serves only ids for which the runtime has no display.
  if (auto display = runtimeDisplayID(id)) {
    auto it = expanded.find(*display);
    return it != expanded.end() && it->second == id;
  }
  for (const auto& [display, slot] : expanded) {
    if (slot == id) return true;
  }
  return false;
}

std::optional<SlotConstraint> WindowLayout::isSlotConstrained(
    const WindowSlot& slot, const Rect& visibleFrame,
    const std::optional<GridConfig>& overrideConfig) const {
  // The free function receives the runtime and the observed minimum sizes as arguments, so its
  // answer reflects what recordObservedMinimumSize and loadObservedMinimumWindowSizes have put
  // there.
  return tessellon::isSlotConstrained(slot, visibleFrame, overrideConfig, layout_.runtime,
                                      motion_.observedMinimumWindowSizes);
}

std::vector<Rect> WindowLayout::subslotFrames(const WindowSlot& slot, int64_t targetCount,
                                              const Rect& visibleFrame) const {
  return tessellon::subslotFrames(slot, targetCount, visibleFrame, layout_.runtime);
}

std::optional<Size> WindowLayout::minimumWindowSize(const std::string& appName) const {
  return tessellon::minimumWindowSize(appName, motion_.observedMinimumWindowSizes);
}

void WindowLayout::recordObservedMinimumSize(const std::string& appName,
                                             std::optional<double> minWidth,
                                             std::optional<double> minHeight) {
  // The expansion animation flag is passed along with the sizes, because the free function cannot
  // see this object's motion state.
  tessellon::recordObservedMinimumSize(motion_.observedMinimumWindowSizes, appName, minWidth,
                                       minHeight, motion_.isAnimatingWindowExpansion, *defaults);
}

void WindowLayout::loadObservedMinimumWindowSizes() {
  tessellon::loadObservedMinimumWindowSizes(*defaults, motion_.observedMinimumWindowSizes);
}

// Covers the target process ids, the target windows and the active configuration. Divider
// positions and expanded slots are not part of it.
WindowLayout::Snapshot WindowLayout::snapshot() const {
  return Snapshot{managed_.targetPIDs, managed_.targetWindows, layout_.runtime.activeConfig};
}

// Only the three saved fields are written back. The runtime contexts are not rebuilt, so slot ids,
// dividers and expansions stay as they are at the time of the call. The snapshot itself is left
// unchanged and can be restored again.
void WindowLayout::restore(const Snapshot& snapshot) {
  managed_.targetPIDs = snapshot.targetPIDs;
  managed_.targetWindows = snapshot.targetWindows;
  layout_.runtime.activeConfig = snapshot.activeConfig;
}

}  // namespace tessellon
