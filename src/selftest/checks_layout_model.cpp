// Self-test checks of the layout data model on its own: legacy slots, the
// effective window group, sticky-resize modes, empty grids, slot ids across
// canvases, duplicate applications and the window-group JSON round trip.
#include <set>

#include "base/json.h"
#include "model/display_identity.h"
#include "model/grid_config.h"
#include "model/named_layout.h"
#include "model/window_group.h"
#include "model/window_slot.h"
#include "selftest/self_test_checks.h"

namespace tessellon {

// Builds one hand-made window group and puts the layout data types through checks that need no
// desktop, manager or settings: each section makes its own values, calls the model and compares
// the result. Where a section depends on decoded JSON, a failed decode is reported as a failed
// fixture and the checks on the value are skipped. The custom group is built on the first call and
// then shared by const reference, so callers that want a variant must copy it.
const WindowGroupConfiguration& selfTestCustomWindowGroup() {
  static const WindowGroupConfiguration custom = [] {
    // Fields not assigned below keep the values of the single preset.
    WindowGroupConfiguration c = WindowGroupConfiguration::single();
    c.mode = AppWindowMode::custom;
    c.columns = 2;
    c.rows = 2;
    // The three subslots fill the 2 by 2 grid: the first spans two cells and the others take one
    // each, 2 + 1 + 1 = 4.
    c.subslots = {WindowSubslot{0, 0, 1, 0, 2, std::nullopt},
                  WindowSubslot{1, 1, 1, 0, 1, std::nullopt},
                  WindowSubslot{2, 1, 1, 1, 1, std::nullopt}};
    return c;
  }();
  return custom;
}

void runLayoutModelChecks(SelfTestRun& run) {
  // The text has no windowGroup key, so decoding must accept its absence and leave the optional
  // empty.
  const std::string legacyJSON =
      R"({"id":1,"appName":"ChatGPT","colStart":0,"colSpan":1,"rowStart":0,"rowSpan":1})";
  if (auto legacy = json::decodeText<WindowSlot>(legacyJSON)) {
    run.check([&] { return !legacy->windowGroup.has_value(); },
              "Legacy slots must decode without a windowGroup field");
    // The default appears only in the effective group; the check before it requires the stored
    // field to stay empty, so the two must not be merged.
    run.check([&] { return legacy->effectiveWindowGroup().mode == AppWindowMode::stack; },
              "Slots without explicit window behavior must default to stacked mode");
  } else {
    run.fixtureFailed("Legacy WindowSlot JSON failed to decode");
  }

  // The same two expectations for a slot built in code, where the last initializer leaves the
  // window group empty.
  WindowSlot newSlot{100, "Brave Browser", 0, 1, 0, 1, std::nullopt};
  run.check([&] { return !newSlot.windowGroup.has_value(); },
            "New slot without explicit behavior must have nil windowGroup");
  run.check([&] { return newSlot.effectiveWindowGroup().mode == AppWindowMode::stack; },
            "Unconfigured app slot must default to stacked mode");

  // These four checks form a table: single and stack give true, tile and custom give false.
  run.check([] { return supportsStickyResize(AppWindowMode::single); },
            "Single-window slots must drive sticky resizing");
  run.check([] { return supportsStickyResize(AppWindowMode::stack); },
            "Stacked-window slots must drive sticky resizing");
  run.check([] { return !supportsStickyResize(AppWindowMode::tile); },
            "Tiled groups must keep resize handling inside their sublayout");
  run.check([] { return !supportsStickyResize(AppWindowMode::custom); },
            "Custom groups must keep resize handling inside their sublayout");

  GridConfig grid6x4 = makeEmptyGridConfig(6, 4);
  run.check([&] { return grid6x4.columns == 6 && grid6x4.rows == 4; },
            "New layouts must start with the default 6\u00d74 custom grid");
  run.check(
      [&] {
        // The count, 6 × 4 = 24, is tested before the names, because the loop alone would also
        // pass for a grid with no slots. "None" is the name an unassigned slot carries.
        if (grid6x4.slots.size() != 24) return false;
        for (const auto& slot : grid6x4.slots)
          if (slot.appName != "None") return false;
        return true;
      },
      "New 6\u00d74 layouts must contain 24 independently assignable empty cells");

  TessellonDisplayDescriptor displayA{"display-a", "Display A", 1920, 1080};
  TessellonDisplayDescriptor displayB{"display-b", "Display B", 2560, 1440};
  // Both grids come from the same call, so their slot ids coincide until globallyUniqueSlotIDs has
  // dealt with them.
  std::vector<DisplayLayout> canvases{
      DisplayLayout{displayA, makeEmptyGridConfig(2, 1), std::nullopt, std::nullopt},
      DisplayLayout{displayB, makeEmptyGridConfig(2, 1), std::nullopt, std::nullopt}};
  // Collected canvas by canvas, so the first two entries belong to display A; the check on
  // preserved ids relies on that order.
  std::vector<int64_t> uniqueIDs;
  for (const auto& canvas : globallyUniqueSlotIDs(canvases))
    for (const auto& slot : canvas.config.slots) uniqueIDs.push_back(slot.id);
  run.check(
      [&] {
        // A set drops repeats, so the sizes agree only if no id occurs twice: 0, 1, 0, 1 would
        // give 2 against 4.
        return std::set<int64_t>(uniqueIDs.begin(), uniqueIDs.end()).size() == uniqueIDs.size();
      },
      "Display canvases must use globally unique slot IDs");
  // Being unique is not enough: the first canvas must still have 0 and 1, so new ids may go only
  // to the canvas added after it. The size test guards the two index reads.
  run.check([&] { return uniqueIDs.size() >= 2 && uniqueIDs[0] == 0 && uniqueIDs[1] == 1; },
            "Adding a display must preserve original canvas slot IDs");

  GridConfig duplicates = makeEmptyGridConfig(3, 1);
  duplicates.slots[0].appName = "Finder";
  // Differs from slot 0 in case alone, so the duplicate is found only if names are compared
  // without regard to case.
  duplicates.slots[1].appName = "finder";
  // Gives the duplicate a window group to lose; without one, the check that it gets cleared would
  // pass whatever the function did.
  duplicates.slots[1].windowGroup = WindowGroupConfiguration{AppWindowMode::stack,
                                                             AppWindowArrangement::automatic,
                                                             2,
                                                             1,
                                                             WindowOverflowBehavior::stack,
                                                             false,
                                                             {},
                                                             {}};
  duplicates.slots[2].appName = "ChatGPT";
  DeduplicatedGrid deduplicated = removingDuplicateAppAssignments(duplicates);
  run.check(
      [&] {
        // The duplicate is emptied and not erased: three slots go in and three come out, with
        // "None" in the middle and ChatGPT, which has no duplicate, left as it was.
        const auto& s = deduplicated.config.slots;
        return deduplicated.changed && s.size() == 3 && s[0].appName == "Finder" &&
               s[1].appName == "None" && s[2].appName == "ChatGPT";
      },
      "Layouts must keep only the first visual slot assigned to each application");
  run.check(
      [&] {
        return deduplicated.config.slots.size() > 1 &&
               !deduplicated.config.slots[1].windowGroup.has_value();
      },
      "Removing a duplicate app assignment must also clear its obsolete window behavior");

  const WindowGroupConfiguration& custom = selfTestCustomWindowGroup();
  std::optional<WindowGroupConfiguration> roundTrip;
  try {
    // Encoding can throw and decoding can return nothing; both end with roundTrip empty, so the
    // one else branch below reports either failure.
    roundTrip = json::decodeText<WindowGroupConfiguration>(json::dumpStrict(custom.toJson()));
  } catch (const json::EncodeError&) {
    roundTrip.reset();
  }
  if (roundTrip) {
    // Compares whole values, so the mode, the grid size and the nested subslots must all survive
    // the trip through text.
    run.check([&] { return *roundTrip == custom; },
              "Window group configuration must round-trip through Codable");
  } else {
    run.fixtureFailed("Window group configuration failed Codable round-trip");
  }
}

}  // namespace tessellon
