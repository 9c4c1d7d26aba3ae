// Raising one window through the accessibility interface (the full form with
// restore and dialog pass, and the write-only form of the expansion path),
// and recording which window of a stacked group an activated application shows.
#include "windows/window_raising.h"

#include "platform/ax.h"
#include "windows/window_classification.h"
#include "windows/window_layout.h"

namespace tessellon {
namespace {

// A failed read counts as not minimized: raiseWindow then skips the restore, and its dialog pass
// still raises such a dialog.
bool isMinimized(const AXElementRef& window) {
  auto read = window->readBool(ax::kMinimized);
  return read.ok() && *read.value;
}

// The first target of a stacked slot that `matches`, with its slot.
template <typename Match>
std::optional<std::pair<SlotID, WindowID>> findInStackedSlots(
    const std::vector<StackedSlotWindows>& slots, Match matches) {
  for (const auto& slot : slots) {
    for (const auto& target : slot.targets) {
      if (matches(target)) return std::make_pair(slot.slotId, target.windowID);
    }
  }
  return std::nullopt;
}

}  // namespace

// Works only on what `app` already holds and skips sources left empty, so updateActiveStackWindow
// can call it again after filling in one more.
std::optional<std::pair<SlotID, WindowID>> chooseActiveStackWindow(
    const std::vector<StackedSlotWindows>& stackedSlots, const ActivatedAppWindows& app) {
  for (const AXElementRef& element : {app.focusedWindow, app.mainWindow}) {
    if (!element) continue;
    auto found = findInStackedSlots(stackedSlots, [&](const ManagedWindowTarget& t) {
      return t.pid == app.pid && axEqual(t.window, element);
    });
    if (found) return found;
  }
  if (!app.windowList) return std::nullopt;
  // The walk goes on past windows that no stacked slot holds. For pid 40 and the entries (pid 12,
  // layer 0), (pid 40, layer 3), (pid 40, layer 0), only the third is looked up in the slots. An
  // entry without an owner or layer is passed over.
  for (const WindowInfo& entry : *app.windowList) {
    if (!entry.ownerPid || *entry.ownerPid != app.pid) continue;
    if (!entry.layer || *entry.layer != 0) continue;
    auto found = findInStackedSlots(stackedSlots, [&](const ManagedWindowTarget& t) {
      return t.windowID == entry.windowNumber;
    });
    if (found) return found;
  }
  return std::nullopt;
}

// Without `focus` the window is still made main and raised, but no focus attribute is written. The
// results of the writes are not checked, so one that fails does not stop the later ones.
void WindowLayout::raiseWindow(const AXElementRef& window, bool focus) {
  if (!window) return;
  if (isMinimized(window)) window->setBool(ax::kMinimized, false);

  const std::optional<int32_t> pid = window->pid();
  AXElementRef app;
  // Without a usable pid `app` stays null: the window's own attributes are still written, but the
  // dialog pass below is skipped.
  if (pid && *pid > 0) {
    app = accessibility().applicationElement(*pid);
    app->setElement(ax::kMainWindow, window);
    if (focus) app->setElement(ax::kFocusedWindow, window);
  }
  window->setBool(ax::kMain, true);
  if (focus) window->setBool(ax::kFocused, true);
  window->performAction(ax::kRaise);

  // Open dialogs and panels of the application stay above the window.
  if (!app || isTransientDialogOrPanelWindow(window)) return;
  auto listed = app->readElements(ax::kWindows);
  if (!listed.ok()) return;
  // With `focus`, each dialog takes the focus from the one before: for dialogs A then B in the
  // list, B is asked for last.
  for (const AXElementRef& other : *listed.value) {
    if (!other || axEqual(other, window)) continue;
    if (!isTransientDialogOrPanelWindow(other) || isMinimized(other)) continue;
    other->performAction(ax::kRaise);
    if (focus) {
      app->setElement(ax::kFocusedWindow, other);
      other->setBool(ax::kFocused, true);
    }
  }
}

// Reads nothing: the pid comes from the caller, a minimized window is not restored and dialogs are
// not raised over it. A pid of 0 or less skips only the application's attributes.
void WindowLayout::raiseWindowFast(const AXElementRef& window, Pid pid) {
  if (!window) return;
  if (pid > 0) {
    AXElementRef app = accessibility().applicationElement(pid);
    app->setElement(ax::kMainWindow, window);
    app->setElement(ax::kFocusedWindow, window);
  }
  window->setBool(ax::kMain, true);
  window->setBool(ax::kFocused, true);
  window->performAction(ax::kRaise);
}

// When nothing matches, the slot's earlier active window stays recorded.
std::optional<WindowID> WindowLayout::updateActiveStackWindow(Pid activatedPID) {
  std::vector<StackedSlotWindows> stacked;
  for (const auto& runtime : runtimeSlots()) {
    if (runtime.slot.effectiveWindowGroup().mode != AppWindowMode::stack) continue;
    auto managed = managed_.managedWindowsBySlot.find(runtime.slot.id);
    if (managed == managed_.managedWindowsBySlot.end()) continue;
    stacked.push_back(StackedSlotWindows{runtime.slot.id, managed->second});
  }

  ActivatedAppWindows app;
  app.pid = activatedPID;
  AXElementRef element = accessibility().applicationElement(activatedPID);
  // Each source is read only when the ones before it found nothing.
  auto tryChoose = [&]() { return chooseActiveStackWindow(stacked, app); };
  if (auto focused = element->readElement(ax::kFocusedWindow); focused.ok()) {
    app.focusedWindow = *focused.value;
  }
  auto chosen = tryChoose();
  if (!chosen) {
    if (auto main = element->readElement(ax::kMainWindow); main.ok()) app.mainWindow = *main.value;
    // The focused window is compared again here, without effect, since it matched nothing the
    // first time.
    chosen = tryChoose();
  }
  if (!chosen) {
    app.windowList =
        windowServer().windowList(kWindowListOnScreenOnly | kWindowListExcludeDesktopElements, 0);
    chosen = tryChoose();
  }
  if (!chosen) return std::nullopt;
  // positionManagedWindows reads this entry to pick which window of an expanded slot gets the
  // whole visible frame.
  managed_.activeWindowIDBySlot[chosen->first] = chosen->second;
  return chosen->second;
}

}  // namespace tessellon
