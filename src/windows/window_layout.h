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
struct ExpansionTransition;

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
  // `before` is the window's frame before the write: while the window still
  // has it, the window manager has not answered yet, and the check waits
  // another 0.08 s, a few times at most.
  void scheduleFrameCorrection(const ManagedWindowTarget& target, const Rect& desiredFrame,
                               const Rect& groupFrame, std::optional<Rect> before = std::nullopt,
                               int waitsLeft = 5);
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
  // Puts both window maps back whole, as the self-test found them.
  void replaceWindowMaps(std::map<SlotID, std::vector<ManagedWindowTarget>> managedBySlot,
                         std::map<SlotID, WindowID> activeBySlot) {
    managed_.managedWindowsBySlot = std::move(managedBySlot);
    managed_.activeWindowIDBySlot = std::move(activeBySlot);
  }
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
  // ---- Sticky resize (sticky_resize.cpp) --------------------------------------------
  // Moves the grid lines under the resized edges of a stacked slot's window,
  // re-places the other slots of its display and schedules the final snap
  // 0.12 s later; a move without a resize changes nothing. `sizeChanged`:
  // whether the notices behind this sync told of a size change; without one
  // the window was only moved, even when its size differs from its slot's (a
  // window that cannot take its slot's exact size, such as a terminal that
  // sizes by character cells).
  void syncResponsiveGrid(SlotID slotId, const AXElementRef& window, bool sizeChanged = true);
  // Rebuilds the display's lines of `slotId` from its stacked windows' frames
  // (equal division where no window says otherwise).
  void initializeDividersFromCurrentFrames(SlotID slotId);

 private:
  // The display's lines are now `xs` and `ys`: they are kept (and
  // remembered), its slots but `resizedSlot` (the user's until the final
  // snap, or full screen) are placed again, and the bars moved.
  void moveLines(SlotID resizedSlot, const std::string& display, const std::vector<double>& xs,
                 const std::vector<double>& ys);
  // The window of `slotId` is full screen: it moves no line until it is back
  // in its slot, and lines its resize moved just before go back.
  void windowIsFullScreen(SlotID slotId, const AXElementRef& window);
  // The final snap of `slotId`, `delay` seconds from now; while a mouse button
  // is still down the drag goes on and it waits as long again (a write of
  // ours under the window manager's grab is taken back by the next motion),
  // and once it is up it waits for the window manager to catch up (see
  // WindowServer::whenWindowManagerCaughtUp). It ends the restore of a
  // window `restored` from full screen.
  // A window of the slot found maximized by then (`window`, the one whose
  // resize set it off) keeps its size and puts its lines back instead.
  void scheduleFinalSnap(SlotID slotId, const AXElementRef& window,
                         std::optional<WindowID> restored, double delay);
  // The final snap itself, once the button is up and the window manager has caught up.
  void runFinalSnap(SlotID slotId, const AXElementRef& window, std::optional<WindowID> restored);

 public:
  // ---- End of sticky resize

  // ---- Expansion (slot_expansion.cpp, expansion_animation.cpp) --------------------
  // Whether the slot is the expanded one of its display (only while the
  // window-expand setting is on).
  bool isSlotExpanded(SlotID id) const;
  // The window-expand setting ("enableWindowExpandToFullLayout").
  bool isWindowExpandEnabled() const;
  // The bar's expand button: contracts an expanded slot, else expands it.
  void toggleSlotExpansion(SlotID id, bool animated = true);
  // Grows the slot's active window over its display's layout area; another
  // expanded slot of that display goes back at once.
  void expandSlotWindow(SlotID id, bool animated = true);
  // Puts the slot's active window back into its own rectangle.
  void contractSlotWindow(SlotID id, bool animated = true);
  // The expand hot key: the focused slot, unless it is already expanded.
  void expandFocusedOrActiveSlotWindow(bool animated = true);
  // The contract hot key: the focused slot's display's expansion, else the first one.
  void contractActiveExpandedWindow(bool animated = true);
  // Forgets every expansion and places those slots again at once (never animated).
  void restoreAllExpandedWindows(bool animated = false);
  // Moves the window (and its bar) from `from` to `to` in five steps, the
  // later ones scheduled on the main queue; at once when not animated, under
  // the self-test's settings, or for a short or tiny move. A running
  // transition stops first, without its completion.
  void animateWindowExpansionTransition(const AXElementRef& window,
                                        const std::optional<OverlayTargetKey>& bar,
                                        const Rect& from, const Rect& to, bool animated,
                                        double duration, std::function<void()> completion);
  // Stops a running transition where its last step left the window.
  void stopWindowExpansionAnimation();
  // One step's write: only the attributes that changed by a point or more,
  // position first when the window moves left or up. The previous values
  // become what was applied.
  struct SinglePassResult {
    bool positionApplied = false;
    bool sizeApplied = false;
  };
  SinglePassResult setWindowFrameSinglePass(const AXElementRef& window, const Rect& frame,
                                            std::optional<Point>& previousOrigin,
                                            std::optional<Size>& previousSize,
                                            std::optional<double> desktopTop);

 private:
  void runExpansionStep(const std::shared_ptr<ExpansionTransition>& transition);
  // The window a running transition moves; none while none runs.
  AXElementRef windowInExpansionTransition() const;
  std::optional<RuntimeSlot> runtimeSlotForExpansion(SlotID id);
  std::optional<ManagedWindowTarget> expansionTarget(
      SlotID id, const std::vector<ManagedWindowTarget>& targets) const;
  Rect expandedFrame(const RuntimeSlot& runtime) const;
  // The window's sub-slot rectangle and its rest frame (less the bar strip).
  std::pair<Rect, Rect> restFrame(const RuntimeSlot& runtime,
                                  const std::vector<ManagedWindowTarget>& targets,
                                  const ManagedWindowTarget& target) const;
  void prepareExpansionMove(const ManagedWindowTarget& target);
  std::shared_ptr<ExpansionTransition> expansionTransition_;

 public:
  // ---- End of expansion -------------------------------------------------------------

  // ---- Minimum window sizes ---------------------------------------------------
  std::optional<Size> minimumWindowSize(const std::string& appName) const;
  void recordObservedMinimumSize(const std::string& appName, std::optional<double> minWidth,
                                 std::optional<double> minHeight);
  void loadObservedMinimumWindowSizes();
  // Whether the slot is too small for its application's minimum size.
  std::optional<SlotConstraint> isSlotConstrained(
      const WindowSlot& slot, const Rect& visibleFrame,
      const std::optional<GridConfig>& overrideConfig = std::nullopt) const;

  // ---- Dialogs and sheets (dialogs_and_sheets.cpp) ---------------------------------
  // One pass now and three more over the next 0.38 s; a new scheduling
  // replaces the pending ones.
  void scheduleDialogAndSheetReconciliation(const AXElementRef& hintElement);
  // Keeps the sheets of managed windows on screen, restores the slot of a
  // window whose sheet closed, centres new dialogs of the layout's
  // applications once and keeps them (and the frontmost one's other
  // unmanaged windows) inside their screen.
  void reconcileDialogsAndSheetsForActiveLayout(const AXElementRef& hintElement);
  // Shrinks an oversized sheet and moves its parent (never resizes it) so the
  // sheet lies inside the visible frame; a slot id and bar key when managed.
  void ensureSheetVisibleOnScreen(const AXElementRef& parentWindow,
                                  const AXElementRef& sheetElement, const Rect& visibleFrame,
                                  std::optional<SlotID> slotId,
                                  const std::optional<OverlayTargetKey>& targetKey);
  // The repeating 1 s pass while a managed window shows a sheet.
  void startSheetReconcileTimerIfNeeded();
  void stopSheetReconcileTimer();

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
    SlotID slotId = 0;        // runtime id
    SlotID sourceSlotId = 0;  // the slot's id in its stored canvas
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
  // The active targets, the window `pid` has focused raised last among its
  // own: raising each with focus leaves the focus on the last one raised.
  std::vector<ManagedWindowTarget> activeTargetsFocusedLast(Pid pid);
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

  void runFrameCorrection(const ManagedWindowTarget& target, int64_t generation,
                          const Rect& desiredFrame, const Rect& groupFrame,
                          const std::optional<Rect>& before, int waitsLeft);
  void placeOverlayBar(const OverlayTargetKey& key, const Rect& targetFrame);
  // ---- Assignment
  std::vector<std::string> runtimeSlotAppNames() const;
  // ---- Window notifications: the window ids of each slot, to see which changed.
  std::map<SlotID, std::set<WindowID>> slotWindowIDs() const;
  // Re-resolves and places again the slots that gained or lost a window;
  // true when the assignment changed.
  bool joinNewWindowsToTheirSlots();
  // Re-resolves after a window closed and places the slots that gained a
  // window (one the application opened meanwhile); true when the assignment
  // changed.
  bool resolveAfterClosedWindow();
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
};

}  // namespace tessellon
