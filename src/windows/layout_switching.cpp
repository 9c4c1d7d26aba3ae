// Choosing a layout: the switch records the choice at once, shows the
// layout's hidden applications early and applies the layout 0.08 s later, so
// a key that arrives by several input paths applies it once. Also the
// Navigator's commit, the "No Layout" choice and the cancelling of every
// pending step of an earlier switch.
#include "app/shell.h"
#include "base/log.h"
#include "core/layout_store.h"
#include "core/tessellon_manager.h"
#include "overlay/overlay_bars.h"
#include "platform/dispatch.h"
#include "platform/workspace.h"
#include "windows/app_lookup.h"
#include "windows/window_layout.h"

namespace tessellon {
namespace {

constexpr double kLayoutSwitchDebounce = 0.08;

void cancelAll(std::vector<WorkItemPtr>& items) {
  for (auto& item : items)
    if (item) item->cancel();
  items.clear();
}

void cancelOne(WorkItemPtr& item) {
  if (item) item->cancel();
  item.reset();
}

}  // namespace

void WindowLayout::selectAndScheduleLayout(const std::string& layoutId) {
  LayoutStore& store = manager_.layouts();
  // A menu row or a shortcut can outlive its layout (the list changed since
  // the menu opened, or another process removed it): nothing to choose then,
  // and the layout in force stays in force and marked.
  const std::vector<NamedLayout> saved = store.getSavedLayouts();
  if (layoutId != tessellonNoLayoutID && !findLayout(saved, layoutId)) {
    logLine("Layout " + layoutId + " is not among the saved layouts; the layout in force stays.");
    manager_.shell().buildMenu();
    return;
  }
  stopWindowExpansionAnimation();
  motion_.expandedSlotIDByDisplayID.clear();
  if (layoutId == tessellonNoLayoutID) {
    activateNoLayout();
    return;
  }

  store.activateLayoutOnItsSavedDisplays(layoutId);
  layout_.runtime.activeConfig = store.loadGridConfig(std::nullopt);
  manager_.shell().buildMenu();

  cancelPendingTransitionWorkItems();
  activation_.isActivatingGroup = true;
  activation_.lastActivationTime = mainQueue().now();

  // Hidden applications of the chosen layout come back before it is applied.
  for (const NamedLayout& layout : store.getSavedLayouts()) {
    if (layout.id != layoutId) continue;
    std::vector<const WindowSlot*> slots;
    for (const WindowSlot& slot : layout.config.slots) slots.push_back(&slot);
    if (layout.displayLayouts)
      for (const DisplayLayout& canvas : *layout.displayLayouts)
        for (const WindowSlot& slot : canvas.config.slots) slots.push_back(&slot);
    const std::vector<RunningApplication> running = workspace().runningApplications();
    const AppLookup lookup = appLookup();
    for (const WindowSlot* slot : slots) {
      if (slot->appName == "None") continue;
      auto app = lookup.runningApplication(slot->appName, running);
      if (!app || !app->isHidden) continue;
      logLine("Early unhide for layout transition: " + slot->appName +
              " (PID: " + std::to_string(app->processIdentifier) + ")");
      workspace().unhide(app->processIdentifier);
    }
    break;
  }

  std::weak_ptr<bool> alive = alive_;
  layout_.layoutSwitchDebounceWorkItem =
      mainQueue().asyncAfter(kLayoutSwitchDebounce, [this, alive, layoutId] {
        auto living = alive.lock();
        if (!living || !*living) return;
        logLine("Executing debounced layout transition for: " + layoutId);
        layout_.isApplyingLayout = true;
        triggerSnapGrid();
        layout_.isApplyingLayout = false;
      });
}

void WindowLayout::cancelPendingTransitionWorkItems() {
  cancelOne(layout_.layoutSwitchDebounceWorkItem);
  cancelOne(activation_.systemWakeWorkItem);
  cancelAll(layout_.layoutTransitionWorkItems);
  cancelAll(layout_.layoutActivationWorkItems);
  manager_.bars().cancelOverlayOrderingPasses();
  activation_.isActivatingGroup = false;
}

void WindowLayout::activateNoLayout() {
  rememberCurrentWindowOrder();
  manager_.layouts().activateNoLayoutEverywhere();
  suspendLayoutManagement();
  manager_.shell().buildMenu();
}

void WindowLayout::suspendLayoutManagement() {
  stopWindowExpansionAnimation();
  motion_.expandedSlotIDByDisplayID.clear();
  cancelPendingTransitionWorkItems();

  cancelOne(motion_.finalSnapWorkItem);
  motion_.pendingTriggeredIndex.reset();
  motion_.pendingTriggeredWindow.reset();
  motion_.syncPending = false;

  manager_.bars().endOverlayDrag();

  cancelAll(windowEvents_.sheetReconcileWorkItems);
  stopSheetReconcileTimer();
  windowEvents_.windowsWithActiveSheetByID.clear();
  windowEvents_.centeredDialogWindows.clear();

  clearAXObservers();
  manager_.bars().teardownOverlayPanels();

  managed_.targetPIDs.clear();
  managed_.targetWindows.clear();
  managed_.managedWindowsBySlot.clear();
  logLine("Layout management suspended. Windows remain in their current positions.");
}

void WindowLayout::applyNavigatorSelection(
    const std::string& layoutId, const std::optional<std::string>& displayID,
    const std::map<SlotID, std::vector<AppWindowDescriptor>>& windowOrders) {
  LayoutStore& store = manager_.layouts();
  layout_.preferredActivationDisplayID = displayID;

  if (displayID) {
    store.activateLayout(layoutId, *displayID);
  } else if (layoutId == tessellonNoLayoutID) {
    activateNoLayout();
    return;
  } else {
    store.activateLayoutOnItsSavedDisplays(layoutId);
  }

  if (layoutId == tessellonNoLayoutID) {
    // Only that display gave up its layout: the others keep theirs.
    prepareRuntimeDisplayContexts();
    if (layout_.runtime.activeDisplayLayouts.empty())
      suspendLayoutManagement();
    else
      triggerSnapGrid();
    manager_.shell().buildMenu();
    return;
  }

  // The designer's grid as stored: the preparation below replaces activeConfig
  // with the runtime canvas, whose renumbered ids must not be saved.
  GridConfig designerGrid = store.loadGridConfig(std::nullopt);
  layout_.runtime.activeConfig = designerGrid;
  prepareRuntimeDisplayContexts();

  const std::optional<std::string> designerDisplay = store.selectedDesignerDisplayID(std::nullopt);
  for (const auto& [sourceSlotID, descriptors] : windowOrders) {
    if (descriptors.empty()) continue;
    SlotID runtimeID = sourceSlotID;
    if (displayID) {
      auto& keys = layout_.runtime.runtimeSlotIDBySourceKey;
      if (auto found = keys.find(runtimeSourceKey(layoutId, *displayID, sourceSlotID));
          found != keys.end())
        runtimeID = found->second;
    }
    std::optional<WindowSlot> slot = runtimeSlot(runtimeID);
    if (!slot) continue;

    WindowGroupConfiguration group = slot->effectiveWindowGroup();
    group.preferredWindowFingerprints.clear();
    for (const AppWindowDescriptor& d : descriptors)
      group.preferredWindowFingerprints.push_back(d.fingerprint);

    // The designer's grid learns the order only for the display it shows.
    if (auto slotDisplay = runtimeDisplayID(runtimeID);
        slotDisplay && designerDisplay && *slotDisplay == *designerDisplay) {
      for (WindowSlot& designerSlot : designerGrid.slots) {
        if (designerSlot.id != sourceSlotID) continue;
        designerSlot.windowGroup = group;
        break;
      }
    }

    std::vector<WindowID> ids;
    std::vector<std::string> fingerprints;
    for (const AppWindowDescriptor& d : descriptors) {
      ids.push_back(d.windowID);
      fingerprints.push_back(d.fingerprint);
    }
    const std::string key = layoutSlotRuntimeKey(runtimeID);
    managed_.preferredWindowIDsByLayoutSlot[key] = std::move(ids);
    managed_.preferredWindowFingerprintsByLayoutSlot[key] = std::move(fingerprints);
    managed_.activeWindowIDBySlot[runtimeID] = descriptors.front().windowID;
  }
  if (!windowOrders.empty()) store.saveGridConfig(designerGrid, std::nullopt);

  manager_.shell().buildMenu();
  layout_.isApplyingLayout = true;
  triggerSnapGrid();
  layout_.isApplyingLayout = false;
}

}  // namespace tessellon
