// Window-handling state of the central manager: the active layout and its
// runtime slots, the managed windows, activation bookkeeping, sticky-window
// sync, frame corrections, dialogs and sheets, expansion and display changes.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/geometry.h"
#include "model/grid_config.h"
#include "model/ids.h"
#include "model/named_layout.h"
#include "model/window_records.h"
#include "platform/ax.h"
#include "platform/ax_element.h"
#include "platform/dispatch.h"
#include "windows/runtime_slots.h"

namespace tessellon {

using AXObserverPair = std::pair<AXObserverRef, AXElementRef>;

struct ActivationState {
  std::optional<Pid> lastFrontmostAppPID;
  bool isSyncing = false;
  bool isActivatingGroup = false;
  bool isSystemSleeping = false;
  WorkItemPtr systemWakeWorkItem;
  TimePoint lastActivationTime = kDistantPast;
  std::optional<Pid> lastActivatedPID;
  std::map<Pid, TimePoint> programmaticActivationTimesByPID;
};

struct LayoutState {
  // The runtime slots and their tables, with the active grid and its dividers.
  RuntimeDisplayContexts runtime;
  bool isApplyingLayout = false;
  // Layout switching.
  std::optional<std::string> preferredActivationDisplayID;
  WorkItemPtr layoutSwitchDebounceWorkItem;
  std::vector<WorkItemPtr> layoutTransitionWorkItems;
  std::vector<WorkItemPtr> layoutActivationWorkItems;
};

struct ManagedWindowState {
  std::map<SlotID, Pid> targetPIDs;
  std::map<SlotID, AXElementRef> targetWindows;
  std::map<SlotID, std::vector<ManagedWindowTarget>> managedWindowsBySlot;
  std::map<std::string, std::vector<WindowID>> preferredWindowIDsByLayoutSlot;
  std::map<std::string, std::vector<std::string>> preferredWindowFingerprintsByLayoutSlot;
  std::map<SlotID, WindowID> activeWindowIDBySlot;
  std::vector<AXObserverPair> observers;  // per window, for the current layout
};

struct WindowMotionState {
  bool isSettingWindowFrame = false;
  std::map<std::string, Size> observedMinimumWindowSizes;  // lower-cased app name
  // Sticky-window sync.
  TimePoint lastSyncTime = kDistantPast;
  bool syncPending = false;
  std::optional<int64_t> pendingTriggeredIndex;
  AXElementRef pendingTriggeredWindow;
  bool pendingSawResize = false;  // a resize notice came since the last sync
  WorkItemPtr finalSnapWorkItem;
  // Windows a sync found full screen or maximized: the window manager's
  // restore that ends it is no resize of the user's.
  std::set<WindowID> fullScreenWindowIDs;
  // The lines of a display as they were before the latest window's resize,
  // and when that resize was last synced: a window found full screen right
  // after (a window manager that first takes off its decorations, as fluxbox
  // does, before the state shows) puts them back.
  struct LinesBeforeResize {
    WindowID window = 0;
    std::string display;
    std::vector<double> xs, ys;
    TimePoint lastSync = kDistantPast;
  };
  std::optional<LinesBeforeResize> linesBeforeResize;
  // Frame corrections; a stale generation does nothing.
  std::unordered_map<OverlayTargetKey, WorkItemPtr> frameCorrectionWorkItems;
  std::unordered_map<OverlayTargetKey, int64_t> frameCorrectionGenerationByKey;
  // Expansion.
  std::map<std::string, SlotID> expandedSlotIDByDisplayID;
  bool isAnimatingWindowExpansion = false;
  WorkItemPtr windowExpansionAnimationTimer;  // the next step of the running transition
  TimePoint lastProgrammaticFrameSetTime = kDistantPast;
  TimePoint lastWindowExpansionEndTime = kDistantPast;
};

struct SheetWindow {
  AXElementRef window;
  SlotID slotId = 0;
};

struct WindowEventsState {
  std::vector<AXObserverPair> appObservers;  // one per application of the layout
  std::map<WindowID, SheetWindow> windowsWithActiveSheetByID;
  // Transient dialogs already centred, with their elements. One stays here
  // while it is minimized or on a desktop not shown and is forgotten only
  // once its window is gone, so it is centred once.
  std::map<WindowID, AXElementRef> centeredDialogWindows;
  std::vector<WorkItemPtr> sheetReconcileWorkItems;
  RepeatingTimerPtr sheetReconcileTimer;
  // Dialog and sheet passes asked for, guarded ones included; lets tests of
  // the callers see that a pass was asked for.
  size_t dialogAndSheetPasses = 0;
  // Display changes.
  std::vector<WorkItemPtr> screenConfigurationWorkItems;
  std::optional<std::string> lastScreenConfigurationFingerprint;
  std::optional<std::string> lastScreenGeometryFingerprint;
  int64_t screenConfigurationGeneration = 0;
  std::optional<int64_t> screenTopologyChangedGeneration;
  std::optional<int64_t> screenTopologyTriggeredGeneration;
  std::optional<int64_t> screenGeometryRefreshedGeneration;
};

}  // namespace tessellon
