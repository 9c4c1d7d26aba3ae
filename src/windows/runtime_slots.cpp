// Builds the run-time picture of the active layouts (see runtime_slots.h) and
// answers the per-slot lookups on it.
#include "windows/runtime_slots.h"

#include <cstddef>
#include <utility>

#include "model/display_identity.h"
#include "model/ids.h"

namespace tessellon {
namespace {

// The canvas a screen shows of a layout: its own, else the first canvas moved
// onto this screen, else the top-level grid alone.
DisplayLayout chooseCanvas(const NamedLayout& layout,
                           const TessellonDisplayDescriptor& descriptor) {
  // Works on a copy of the canvases, so neither the new display below nor the later renumbering
  // reaches the saved layout.
  const auto canvases = layout.displayLayouts.value_or(std::vector<DisplayLayout>{});
  for (const auto& canvas : canvases)
    if (canvas.display.id == descriptor.id) return canvas;
  if (!canvases.empty()) {
    DisplayLayout copy = canvases.front();
    // The borrowed canvas keeps its grid and dividers but takes this screen's identity, because
    // the tables built later are keyed by the canvas's display id.
    copy.display = descriptor;
    return copy;
  }
  return DisplayLayout(descriptor, layout.config);
}

// Counts come through the clamp, so a stored 10^9 columns never sizes a list.
std::vector<double> evenColumnLines(const Rect& frame, int64_t columns) {
  // A frame starting at 0 and 1200 wide with 3 columns gives 400 and 800. Outer edges are not
  // included, so one column gives an empty list.
  std::vector<double> lines;
  for (int64_t i = 1; i < columns; ++i)
    lines.push_back(frame.minX() +
                    frame.width() * static_cast<double>(i) / static_cast<double>(columns));
  return lines;
}

std::vector<double> evenRowLines(const Rect& frame, int64_t rows) {
  std::vector<double> lines;
  // Counts down from maxY, the top edge, since y grows upward here. A frame from 0 to 900 with 3
  // rows gives 600, then 300.
  for (int64_t j = 1; j < rows; ++j)
    lines.push_back(frame.maxY() -
                    frame.height() * static_cast<double>(j) / static_cast<double>(rows));
  return lines;
}

// Keeps the order of the fractions. Rows are passed minY as origin, so their fractions count from
// the bottom: 0.75 of a frame 800 high starting at 0 gives 600.
std::vector<double> scaled(const std::vector<double>& fractions, double origin, double length) {
  std::vector<double> lines;
  lines.reserve(fractions.size());
  for (double f : fractions) lines.push_back(origin + length * f);
  return lines;
}

std::string screenDisplayID(const ScreenInfo& screen) { return screenDisplayDescriptor(screen).id; }

}  // namespace

std::string runtimeSourceKey(const std::string& layoutID, const std::string& displayID,
                             SlotID storedSlotID) {
  // The display id is part of the key because one layout can be active on two screens, where the
  // layout id and stored slot id alone would collide.
  return layoutID + ":" + displayID + ":" + std::to_string(storedSlotID);
}

RuntimeDisplayContexts prepareRuntimeDisplayContexts(const RuntimeDisplayInputs& inputs) {
  RuntimeDisplayContexts out;
  // The previous grid and dividers go in first and are replaced at the end if a designer canvas is
  // found, so they survive when no screen has an active layout.
  out.activeConfig = inputs.previousActiveConfig;
  out.dividerX = inputs.previousDividerX;
  out.dividerY = inputs.previousDividerY;

  // Bind each connected screen to a canvas of its layout.
  std::vector<ResolvedDisplayLayout> resolved;
  for (const auto& screen : inputs.screens) {
    const TessellonDisplayDescriptor descriptor = screenDisplayDescriptor(screen);
    std::optional<std::string> layoutID;
    // An assignment settles the matter even when it names the no-layout id: the lookup is not
    // asked, and the screen is left out below.
    if (auto it = inputs.assignments.find(descriptor.id); it != inputs.assignments.end())
      layoutID = it->second;
    else if (inputs.activeLayoutID)
      layoutID = inputs.activeLayoutID(descriptor.id);
    if (!layoutID || *layoutID == tessellonNoLayoutID) continue;
    const NamedLayout* layout = findLayout(inputs.savedLayouts, *layoutID);
    // An id that matches no saved layout leaves the screen without a canvas instead of failing the
    // whole preparation.
    if (!layout) continue;
    resolved.push_back(ResolvedDisplayLayout{*layoutID, chooseCanvas(*layout, descriptor), screen});
  }

  // Renumber: the first occurrence of an id keeps it, repeats get ids above all.
  std::vector<DisplayLayout> canvases;
  canvases.reserve(resolved.size());
  for (const auto& entry : resolved) canvases.push_back(entry.layout);
  // All canvases are renumbered in one call, because ids have to be unique across screens and not
  // just within one.
  canvases = globallyUniqueSlotIDs(std::move(canvases));
  // Pairs old and new by position, which relies on the renumbering keeping the order and number of
  // canvases and of their slots.
  for (size_t c = 0; c < resolved.size(); ++c) {
    auto& entry = resolved[c];
    const auto& stored = entry.layout.config.slots;
    const auto& renumbered = canvases[c].config.slots;
    // If two canvases both store a slot 1, the second one's slot gets another runtime id, and both
    // runtime ids map back to 1. This must run before entry.layout is replaced below, since
    // `stored` refers into it.
    for (size_t s = 0; s < stored.size(); ++s) {
      out.runtimeSlotIDBySourceKey[runtimeSourceKey(entry.sourceLayoutID, entry.layout.display.id,
                                                    stored[s].id)] = renumbered[s].id;
      out.sourceSlotIDByRuntimeID[renumbered[s].id] = stored[s].id;
    }
    entry.layout = std::move(canvases[c]);
  }
  out.activeDisplayLayouts = std::move(resolved);

  // Absolute dividers and the per-slot tables.
  for (const auto& entry : out.activeDisplayLayouts) {
    const Rect frame = effectiveVisibleFrame(entry.screen);
    const DisplayLayout& canvas = entry.layout;
    const std::string& displayID = canvas.display.id;
    // The canvas's own fractions are used if columnDividersApply accepts them, and the dereference
    // relies on that check. Otherwise the columns are spaced evenly.
    out.dividerXByDisplayID[displayID] =
        columnDividersApply(canvas)
            ? scaled(*canvas.normalizedDividerX, frame.minX(), frame.width())
            : evenColumnLines(frame, canvas.config.clampedColumns());
    out.dividerYByDisplayID[displayID] =
        rowDividersApply(canvas) ? scaled(*canvas.normalizedDividerY, frame.minY(), frame.height())
                                 : evenRowLines(frame, canvas.config.clampedRows());
    for (const auto& slot : canvas.config.slots) {
      // The grid stored here already carries runtime ids, which is what lets runtimeSlot find a
      // slot in it by the same id.
      out.runtimeConfigBySlotID[slot.id] = canvas.config;
      out.runtimeVisibleFrameBySlotID[slot.id] = frame;
      out.runtimeDisplayIDBySlotID[slot.id] = displayID;
      out.runtimeLayoutIDBySlotID[slot.id] = entry.sourceLayoutID;
    }
  }

  // The designer's grid: its display's canvas, else the first active one.
  const ResolvedDisplayLayout* designer = nullptr;
  if (inputs.designerDisplayID) {
    for (const auto& entry : out.activeDisplayLayouts)
      if (entry.layout.display.id == *inputs.designerDisplayID) {
        // Points into out.activeDisplayLayouts, so that list must not change until the designer's
        // values have been copied.
        designer = &entry;
        break;
      }
  }
  // Also covers a designer display that is not connected or has no active layout.
  if (!designer && !out.activeDisplayLayouts.empty()) designer = &out.activeDisplayLayouts.front();
  if (designer) {
    const std::string& id = designer->layout.display.id;
    out.activeConfig = designer->layout.config;
    auto x = out.dividerXByDisplayID.find(id);
    out.dividerX = x != out.dividerXByDisplayID.end() ? x->second : std::vector<double>{};
    auto y = out.dividerYByDisplayID.find(id);
    out.dividerY = y != out.dividerYByDisplayID.end() ? y->second : std::vector<double>{};
  }
  return out;
}

std::vector<RuntimeSlot> RuntimeDisplayContexts::runtimeSlots(
    const std::vector<ScreenInfo>& current) const {
  std::vector<RuntimeSlot> out;
  for (const auto& entry : activeDisplayLayouts) {
    // The bound screen as it is now: same display id, else as it was bound.
    const std::string boundID = screenDisplayID(entry.screen);
    // Starting from the screen as bound gives a disconnected screen its old frame when the search
    // below finds nothing.
    const ScreenInfo* now = &entry.screen;
    for (const auto& screen : current)
      if (screenDisplayID(screen) == boundID) {
        now = &screen;
        break;
      }
    // Computed anew on each call, so it can differ from runtimeVisibleFrameBySlotID once the
    // screen's usable area has changed since preparation.
    const Rect frame = effectiveVisibleFrame(*now);
    for (const auto& slot : entry.layout.config.slots)
      out.push_back(RuntimeSlot{slot, entry.layout.config, frame, entry.layout.display.id});
  }
  return out;
}

std::vector<RuntimeSlot> RuntimeDisplayContexts::runtimeSlots(const Screens& source) const {
  return runtimeSlots(source.screens());
}

std::optional<WindowSlot> RuntimeDisplayContexts::runtimeSlot(SlotID id) const {
  auto it = runtimeConfigBySlotID.find(id);
  if (it == runtimeConfigBySlotID.end()) return std::nullopt;
  // The table has one grid copy per slot, so the slot itself still has to be picked out by id.
  for (const auto& slot : it->second.slots)
    if (slot.id == id) return slot;
  return std::nullopt;
}

// Returns the frame recorded at preparation. For the frame as it is now, use runtimeSlots.
std::optional<Rect> RuntimeDisplayContexts::runtimeVisibleFrame(SlotID id) const {
  auto it = runtimeVisibleFrameBySlotID.find(id);
  if (it == runtimeVisibleFrameBySlotID.end()) return std::nullopt;
  return it->second;
}

std::optional<std::string> RuntimeDisplayContexts::runtimeDisplayID(SlotID id) const {
  auto it = runtimeDisplayIDBySlotID.find(id);
  if (it == runtimeDisplayIDBySlotID.end()) return std::nullopt;
  return it->second;
}

SlotID RuntimeDisplayContexts::sourceSlotID(SlotID runtimeID) const {
  auto it = sourceSlotIDByRuntimeID.find(runtimeID);
  // Passing unknown ids through lets a caller hand in an id taken from a stored grid without
  // checking which kind it is.
  return it == sourceSlotIDByRuntimeID.end() ? runtimeID : it->second;
}

}  // namespace tessellon
