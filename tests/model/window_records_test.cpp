// Run-time window records: keys as set and dictionary keys, and the sub-slot
// id that a slot's n-th window gets.
#include "model/window_records.h"

#include <gtest/gtest.h>

#include <unordered_map>
#include <unordered_set>

namespace tessellon {
namespace {

// Checks the keys that tell windows apart by slot, and how a window's position in its slot picks a
// sub-slot. A key compares both of its parts, so one window under two slots makes two entries, and
// slot id -1 stands for a window outside every slot.
TEST(OverlayTargetKey, DistinctBySlotAndWindow) {
  std::unordered_set<OverlayTargetKey> keys{{0, 10}, {0, 11}, {1, 10}, {0, 10}};
  EXPECT_EQ(keys.size(), 3u);
  EXPECT_NE((OverlayTargetKey{0, 10}), (OverlayTargetKey{1, 10}));

  std::unordered_map<OverlayTargetKey, std::string> bars;
  bars[OverlayTargetKey{kOutsideSlotId, 42}] = "outside";
  bars[OverlayTargetKey{3, 42}] = "slot 3";
  EXPECT_EQ(bars.at(OverlayTargetKey{-1, 42}), "outside");
  EXPECT_EQ(bars.at(OverlayTargetKey{3, 42}), "slot 3");
  EXPECT_EQ(bars.size(), 2u);
}

TEST(ManagedWindowTarget, OutsideEverySlot) {
  ManagedWindowTarget target{{kOutsideSlotId, 77}, kOutsideSlotId, 0,  1234,
                             "Terminal",           nullptr,        77, ""};
  EXPECT_EQ(target.key, (OverlayTargetKey{-1, 77}));
  EXPECT_EQ(target.slotId, -1);
  EXPECT_EQ(target.subslotId, 0);
}

TEST(SubslotIdForWindow, Cases) {
  // Ids start at 1 and positions at 0, so a returned id cannot be confused with the position:
  // position 2 gives id 3.
  WindowGroupConfiguration custom(
      AppWindowMode::custom, AppWindowArrangement::automatic, 3, 1, WindowOverflowBehavior::stack,
      false,
      {WindowSubslot(1, 0, 1, 0, 1), WindowSubslot(2, 1, 1, 0, 1), WindowSubslot(3, 2, 1, 0, 1)});
  WindowGroupConfiguration customWithoutSubslots = custom;
  customWithoutSubslots.subslots.clear();
  struct Case {
    const char* name;
    WindowGroupConfiguration group;
    int64_t position;
    int64_t expected;
  };
  // Position 4 is past the three sub-slots and gets the last one's id, 3. With no sub-slots, or in
  // stack and tile mode, the position itself comes back.
  const Case cases[] = {
      {"custom, first window", custom, 0, 1},
      {"custom, third window", custom, 2, 3},
      {"custom, fifth window shares the last", custom, 4, 3},
      {"custom without sub-slots", customWithoutSubslots, 4, 4},
      {"stack", WindowGroupConfiguration::stack(), 4, 4},
      {"tile", WindowGroupConfiguration(AppWindowMode::tile), 4, 4},
  };
  for (const auto& c : cases)
    EXPECT_EQ(subslotIdForWindow(c.group, c.position), c.expected) << c.name;
}

}  // namespace
}  // namespace tessellon
