// The window layout: the active layout and its runtime slots, the managed
// windows, activation bookkeeping, geometry and motion, and window and
// display events. It owns their state; collaborating classes do the work
// (the frame setter moves windows) and pure functions compute the geometry.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/geometry.h"
#include "model/grid_config.h"
#include "model/named_layout.h"
#include "model/settings_domain.h"
#include "model/window_records.h"
#include "model/window_slot.h"
#include "platform/workspace.h"
#include "windows/frame_setter.h"
#include "windows/minimum_window_sizes.h"
#include "windows/runtime_slots.h"
#include "windows/window_state.h"

namespace tessellon {

class TessellonManager;

class WindowLayout {
 public:
  explicit WindowLayout(TessellonManager& manager);
  ~WindowLayout();
  WindowLayout(const WindowLayout&) = delete;
  WindowLayout& operator=(const WindowLayout&) = delete;

  // The grid of the layout in force.
  const GridConfig& activeConfig() const { return layout_.runtime.activeConfig; }
  void setActiveConfig(const GridConfig& config) { layout_.runtime.activeConfig = config; }

  // ---- Runtime slots --------------------------------------------------------
  // Binds the layouts active per display to the connected screens and rebuilds
  // the runtime slot tables from the layout store.
  void prepareRuntimeDisplayContexts();
  // Screen order, then slot order, with each screen's visible frame as it is now.
  std::vector<RuntimeSlot> runtimeSlots() const;
  std::optional<WindowSlot> runtimeSlot(SlotID id) const;
  std::optional<Rect> runtimeVisibleFrame(SlotID id) const;
  std::optional<std::string> runtimeDisplayID(SlotID id) const;
  const RuntimeDisplayContexts& runtimeContexts() const { return layout_.runtime; }

  // ---- Frames -----------------------------------------------------------------
  // Every programmatic frame change of another application's window goes here.
  void setWindowFrame(const AXElementRef& window, double x, double y, double w, double h) {
    frameSetter_.setWindowFrame(window, x, y, w, h);
  }
  std::optional<Rect> getWindowFrame(const AXElementRef& window) const {
    return frameSetter_.getWindowFrame(window);
  }
  void disableEnhancedUserInterface(const AXElementRef& window, std::optional<Pid> pid) {
    frameSetter_.disableEnhancedUserInterface(window, pid);
  }
  const FrameSetter& frameSetter() const { return frameSetter_; }

  // ---- Placement (window_placement.cpp) ---------------------------------------
  // Puts the slot's managed windows onto their group rectangles less the bar
  // strip and schedules a correction of each.
  void positionManagedWindows(const WindowSlot& slot, const Rect& visibleFrame);
  // Checks the window 0.08 s later; only its latest placement is corrected.
  void scheduleFrameCorrection(const ManagedWindowTarget& target, const Rect& desiredFrame,
                               const Rect& groupFrame);
  // The rectangles of a slot's group for that many windows.
  std::vector<Rect> subslotFrames(const WindowSlot& slot, int64_t targetCount,
                                  const Rect& visibleFrame) const;

  // ---- Assignment (window_assignment.cpp) ---------------------------------------
  // Assigns each runtime slot's usable windows to the slot and its sub-slots
  // (the workspace's running applications when none are given); true when the
  // assignment changed. Reads the runtime slots as they are.
  bool resolveManagedWindows(
      const std::optional<std::vector<RunningApplication>>& runningApps = std::nullopt);
  // Saves each slot's window order, the active window first, for the next resolution.
  void rememberCurrentWindowOrder();
  // "<layout id>:<display id or legacy>:<runtime slot id>".
  std::string layoutSlotRuntimeKey(SlotID slotId) const;
  // Re-resolves, and re-places only when the assignment changed.
  void refreshManagedWindowsIfNeeded();
  // Puts every managed window into its slot.
  void snapLayoutToScreen();
  // The process ids of the managed slots and of every running slot application.
  std::set<Pid> currentLayoutPIDs() const;
  // Whether the user works in an application outside the layout.
  bool isUnmanagedExternalAppFrontmost(Pid frontmostPID, const std::set<Pid>& layoutPIDs,
                                       bool isEditorVisible = false) const;
  bool isUnmanagedExternalAppFrontmost() const;
  // Set by layout switching and group raising; also how tests set the scene.
  void setApplyingLayout(bool applying) { layout_.isApplyingLayout = applying; }
  void setActivatingGroup(bool activating) { activation_.isActivatingGroup = activating; }
  void setActiveWindowID(SlotID slotId, WindowID windowID) {
    managed_.activeWindowIDBySlot[slotId] = windowID;
  }
  // Also written by the Navigator's commit and the window switcher.
  void setPreferredWindowIDs(const std::string& layoutSlotKey, std::vector<WindowID> ids) {
    managed_.preferredWindowIDsByLayoutSlot[layoutSlotKey] = std::move(ids);
  }
  // Sets a slot's managed windows directly, as the assignment would; for the
  // self-test and tests that need a scene the assignment cannot make.
  void setManagedWindows(SlotID slotId, std::vector<ManagedWindowTarget> targets);
  // The slot application's process id as the assignment records it; for tests
  // until the assignment fills it.
  void setTargetPIDForTesting(SlotID slotId, Pid pid) { managed_.targetPIDs[slotId] = pid; }

  // ---- Layout switching (layout_switching.cpp) --------------------------------
  // Records the chosen layout at once and applies it 0.08 s later; a second
  // choice within that time replaces the first.
  void selectAndScheduleLayout(const std::string& layoutId);
  // The Navigator's commit and window cycling: activates the layout (on one
  // display, or on its saved ones), stores the chosen window orders (keyed by
  // stored slot id) and applies it at once.
  void applyNavigatorSelection(
      const std::string& layoutId, const std::optional<std::string>& displayID,
      const std::map<SlotID, std::vector<AppWindowDescriptor>>& windowOrders);
  // "No Layout": management stops and windows stay where they are.
  void activateNoLayout();
  void suspendLayoutManagement();
  // Drops every pending step of an earlier switch and releases the group lock.
  void cancelPendingTransitionWorkItems();

  // ---- Applying the layout (layout_pipeline.cpp) ----------------------------------
  // Applies the active layouts to every connected display from a clean slate.
  void triggerSnapGrid();
  // At launch: apply the layout and open the designer, once access is granted.
  void beginInitialLayoutFlow();
  void requestAccessibilityAccess(const std::function<void()>& onGranted);
  void unminimizeTargetWindows();
  // One safety pass 0.25 s later; a later application replaces it.
  void scheduleTransitionSafetyPasses(std::optional<Pid> finalActivePID);
  void executeTransitionSafetyPass(std::optional<Pid> finalActivePID);
  // The application that is to end in front after an application of the layout.
  std::optional<Pid> chooseApplicationToBringForward(
      const std::vector<RunningApplication>& running) const;

  // Set while a synchronisation pass runs; tests set it to show a pass waits.
  void setSyncingForTesting(bool syncing) { activation_.isSyncing = syncing; }

  // Stops a running expansion animation; filled by the expansion animation.
  void stopWindowExpansionAnimation() {}

  // ---- Observers and window notifications (window_observers.cpp) ----------------
  // One observer per managed window (and per outside window in all-applications
  // mode) and one per process of those windows; starts by clearing.
  void setupAXObservers();
  // Removes every window and application observer.
  void clearAXObservers();
  // What one window or application notification changes.
  void handleWindowNotification(const AXElementRef& element, const std::string& notification);
  // Makes a focused window of a stacked group the group's active window.
  void syncActiveWindowInSlotIfNeeded(const AXElementRef& element);
  // Re-places every slot of the display of `slotId` after sticky resize settles.
  void performFinalSnap(SlotID slotId);
  // The expanded slot of the display of `slotId`, if any.
  std::optional<SlotID> expandedSlotID(SlotID slotId) const;
  // Sticky resize; filled by its own step. Records "syncResponsiveGrid <slot> <window>".
  void syncResponsiveGrid(SlotID slotId, const AXElementRef& window) {
    stubCalls_.push_back("syncResponsiveGrid " + std::to_string(slotId) + " " +
                         std::to_string(window ? window->windowNumber().value_or(0) : 0));
  }
  // Dialog and sheet reconciliation; filled by its own step. Each records its call.
  void scheduleDialogAndSheetReconciliation(const AXElementRef& /*hintElement*/) {
    stubCalls_.push_back("scheduleDialogAndSheetReconciliation");
  }
  void reconcileDialogsAndSheetsForActiveLayout(const AXElementRef& /*hintElement*/) {
    stubCalls_.push_back("reconcileDialogsAndSheetsForActiveLayout");
  }

  // ---- Expansion ----------------------------------------------------------------
  // Whether the slot is the expanded one of its display (only while the
  // window-expand setting is on).
  bool isSlotExpanded(SlotID id) const;

  // ---- Minimum window sizes ---------------------------------------------------
  std::optional<Size> minimumWindowSize(const std::string& appName) const;
  void recordObservedMinimumSize(const std::string& appName, std::optional<double> minWidth,
                                 std::optional<double> minHeight);
  void loadObservedMinimumWindowSizes();
  // Whether the slot is too small for its application's minimum size.
  std::optional<SlotConstraint> isSlotConstrained(
      const WindowSlot& slot, const Rect& visibleFrame,
      const std::optional<GridConfig>& overrideConfig = std::nullopt) const;

  // ---- Sheets -------------------------------------------------------------------
  // Keeps a window's sheet on screen by moving its parent; filled by the dialog
  // and sheet reconciliation.
  void ensureSheetVisibleOnScreen(const AXElementRef& parentWindow,
                                  const AXElementRef& sheetElement, const Rect& visibleFrame,
                                  SlotID slotId, const OverlayTargetKey& targetKey);
  // The repeating pass while a sheet is open; filled by the sheet reconciliation.
  void startSheetReconcileTimerIfNeeded();

  // ---- Managed targets and focused-group cycling (managed_targets.cpp) -----------
  // Every managed window, slot by ascending id, each slot in assignment order.
  std::vector<ManagedWindowTarget> allManagedWindowTargets() const;
  // The windows the layout shows: all of a tiled or custom slot, the active
  // one of a stacked slot (repairing `activeWindowIDBySlot` on the way).
  std::vector<ManagedWindowTarget> activeManagedTargets();
  // Windows of the regular, visible applications outside the layout (slot -1).
  std::vector<ManagedWindowTarget> unmanagedOpenAppWindowTargets() const;
  // The slot the user works in: the frontmost application's, else the first named one.
  std::optional<SlotID> focusedSlotId(const GridConfig& grid) const;
  // One step through the focused slot's windows: the window chosen, the slot's
  // order starting with it, and where to apply that order.
  struct FocusedGroupStep {
    SlotID slotId = 0;
    WindowID windowID = 0;
    std::vector<AppWindowDescriptor> rotated;
    std::string layoutId;
    std::optional<std::string> displayID;
  };
  // None when there is no focused slot or it has fewer than two windows.
  std::optional<FocusedGroupStep> focusedGroupStep(int step) const;
  // The previous (-1) or next (+1) window of the focused slot's application.
  void cycleWindowInFocusedGroup(int step);

  // ---- Raising and the active stack window (window_raising.cpp) -------------------
  // Restores, raises and (with focus) focuses the window, keeping its
  // application's open dialogs and panels above it.
  void raiseWindow(const AXElementRef& window, bool focus = false);
  // Writes only: no reads, no dialog pass, always focused (expansion path).
  void raiseWindowFast(const AXElementRef& window, Pid pid);
  // Records which window of a stacked slot the activated application shows.
  std::optional<WindowID> updateActiveStackWindow(Pid activatedPID);

  // ---- Staged activation and surfacing (staged_activation.cpp) --------------------
  // Activates the layout's applications one after another, `activePID` last.
  void bringAllTargetWindowsToFront(Pid activePID, bool activateAllManagedApps = false);
  // Reactivates managed applications that a window outside the layout covers.
  void ensureManagedWindowsSurfaced(const std::vector<ManagedWindowTarget>& managedTargets,
                                    Pid activePID);
  // The one way the program activates another application.
  void activateRunningApplication(const RunningApplication& app, bool allWindows = false);
  // A click on a window's bar.
  void activateOverlayTarget(Pid pid, const AXElementRef& window);
  // The activation request event; only the self-test sends it.
  void sendAppleEventActivate(Pid pid);
  // The designer installs how to tell that its window is the key window.
  void setDesignerWindowIsKey(std::function<bool()> probe) {
    designerWindowIsKey_ = std::move(probe);
  }

  // ---- Activation and automatic switching (app_activation.cpp, auto_switching.cpp)
  // An application came forward: ignore the program's own echoes, pull the
  // layout forward for one of its applications, otherwise switch to a layout
  // made for it or leave the layout alone and drop its pending work.
  void handleAppActivation(const WorkspaceNotification& note);
  // Brings the bars and the active stack window up to date 0.08 s and 0.22 s
  // later; a new scheduling replaces the pending passes.
  void scheduleOverlayOrderingPasses(std::optional<Pid> pid);
  // The saved layout to switch to when the application comes forward (from
  // `layouts`, else the stored ones): remembered, named after it, built for
  // it alone, or led by it.
  std::optional<NamedLayout> matchingSavedLayout(
      const RunningApplication& app,
      const std::optional<std::vector<NamedLayout>>& layouts = std::nullopt);
  std::optional<NamedLayout> matchingSavedLayout(
      std::string_view appName,
      const std::optional<std::vector<NamedLayout>>& layouts = std::nullopt);
  std::optional<NamedLayout> matchingSavedLayout(
      std::string_view appName, const RunningApplication* app,
      const std::optional<std::vector<NamedLayout>>& layouts);
  // Tests set the scene: sleep, an expansion animation, the last staging.
  void setSystemSleepingForTesting(bool sleeping) { activation_.isSystemSleeping = sleeping; }
  void setAnimatingWindowExpansionForTesting(bool animating) {
    motion_.isAnimatingWindowExpansion = animating;
  }
  void setLastActivationForTesting(Pid pid, TimePoint time) {
    activation_.lastActivatedPID = pid;
    activation_.lastActivationTime = time;
  }

  // What the self-test replaces for its run and puts back afterwards.
  struct Snapshot {
    std::map<SlotID, Pid> targetPIDs;
    std::map<SlotID, AXElementRef> targetWindows;
    GridConfig activeConfig{3, 1, {}};
    bool operator==(const Snapshot&) const = default;
  };
  Snapshot snapshot() const;
  void restore(const Snapshot& snapshot);

  // The display fingerprints that later display changes are compared with.
  void storeScreenConfigurationBaseline();

  // ---- Layout membership for the status menu (layout_membership.cpp)
  // Whether the application belongs to the applied layout (managed, or named by a runtime slot).
  bool isAppInCurrentLayout(const RunningApplication& app) const;
  // ---- End of layout membership

  const ActivationState& activation() const { return activation_; }
  const LayoutState& layoutState() const { return layout_; }
  const ManagedWindowState& managed() const { return managed_; }
  const WindowMotionState& motion() const { return motion_; }
  const WindowEventsState& windowEvents() const { return windowEvents_; }

  // ---- Filled by layout switching and the pipeline
  // Each records its call (stubCalls()) so the shell's input paths can be checked.
  // Expands the focused slot's window over its display's layout area.
  void expandFocusedOrActiveSlotWindow(bool /*animated*/) {
    stubCalls_.push_back("expandFocusedOrActiveSlotWindow");
  }
  // Puts an expanded window back into its slot.
  void contractActiveExpandedWindow(bool /*animated*/) {
    stubCalls_.push_back("contractActiveExpandedWindow");
  }
  // Puts every expanded window back.
  void restoreAllExpandedWindows(bool /*animated*/) {
    stubCalls_.push_back("restoreAllExpandedWindows");
  }
  // Workspace and screen notifications, handled by the window events.

  // ---- Workspace, sleep and display changes (display_changes.cpp) ----------------
  // Hide and unhide refresh the bars; no window moves.
  void handleWorkspaceVisibilityChange(const WorkspaceNotification& note);
  void handleAppTerminated(const WorkspaceNotification& note);
  void handleActiveSpaceDidChange(const WorkspaceNotification& note);
  // Starts a new generation of three display passes (0.45, 1.15, 2.25 s).
  void handleScreenConfigurationChange(const WorkspaceNotification& note);
  void handleSystemWillSleep(const WorkspaceNotification& note);
  void handleSystemDidWake(const WorkspaceNotification& note);
  void handleScreensDidSleep(const WorkspaceNotification& note);
  void handleScreensDidWake(const WorkspaceNotification& note);
  void handleSessionDidResignActive(const WorkspaceNotification& note);
  void handleSessionDidBecomeActive(const WorkspaceNotification& note);
  // One recovery 0.6 s after the last wake notification.
  void scheduleWakeRecovery();

 private:
  void enterSleep(const std::string& logMessage);
  void runScreenConfigurationPass(int64_t generation, size_t index);
  void refreshManagedWindowPositions();

 public:
  // ---- End of workspace, sleep and display changes ---------------------------------
  const std::vector<std::string>& stubCalls() const { return stubCalls_; }

 private:
  void runFrameCorrection(const ManagedWindowTarget& target, int64_t generation,
                          const Rect& desiredFrame, const Rect& groupFrame);
  void placeOverlayBar(const OverlayTargetKey& key, const Rect& targetFrame);
  // ---- Assignment
  std::vector<std::string> runtimeSlotAppNames() const;
  bool isDesignerWindowVisible() const { return false; }  // filled by the designer window

  TessellonManager& manager_;
  ActivationState activation_;
  LayoutState layout_;
  ManagedWindowState managed_;
  WindowMotionState motion_;
  WindowEventsState windowEvents_;
  FrameSetter frameSetter_{motion_};
  CurrentSettingsDomain defaults;
  std::function<bool()> designerWindowIsKey_;
  // Lets pending corrections see that the layout has gone.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  std::vector<std::string> stubCalls_;
};

}  // namespace tessellon
