// The pure halves of the staged activation and the surfacing check: which
// applications are activated before the active one, when each step runs, and
// which managed applications a window outside the layout covers.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/geometry.h"
#include "model/ids.h"
#include "model/window_records.h"
#include "platform/window_server.h"

namespace tessellon {

// One runtime slot as the staging sees it.
struct StagedSlot {
  SlotID id = 0;
  std::string appName;
};

// The applications activated before `activePID`: the slots' applications by
// ascending slot id ("None" slots and unknown or zero ids left out), then the
// managed windows' applications not listed yet; each once, never `activePID`.
std::vector<Pid> stagedBackgroundPIDs(std::vector<StagedSlot> slots,
                                      const std::map<SlotID, Pid>& targetPIDs,
                                      const std::vector<ManagedWindowTarget>& targets,
                                      Pid activePID);

enum class StageKind { background, active, surfacing, release, settle };

struct StageStep {
  StageKind kind = StageKind::background;
  double delay = 0;  // seconds after the staging starts
  Pid pid = 0;       // the application a background step activates
  bool operator==(const StageStep&) const = default;
};

// The work items of a staging of every application, in the order they are
// scheduled. Without background applications the active one is activated
// inside the call and only the settle step remains.
std::vector<StageStep> stagedActivationSchedule(const std::vector<Pid>& backgroundPIDs);

// What the surfacing check compares.
struct SurfacingInputs {
  std::vector<WindowInfo> windowList;  // front to back
  std::set<Pid> managedPIDs;
  std::set<WindowID> managedWindowIDs;
  std::map<WindowID, Rect> managedFrames;  // accessibility (top-left) frames
  Pid ownPID = 0;
};

// The managed applications one of whose windows an unmanaged window in front
// of it overlaps by more than 50 by 50 points.
std::set<Pid> blockedManagedPIDs(const SurfacingInputs& inputs);

// "[1, 2, 3]".
std::string bracketedPIDList(const std::vector<Pid>& pids);

}  // namespace tessellon
