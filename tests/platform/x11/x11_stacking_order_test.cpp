// The root's children bottom to top as the root's events move them.
#include "platform/x11/x11_stacking_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace tessellon {
namespace {

using Windows = std::vector<uint32_t>;

// Applies one change to the stack 1, 2, 3 per case and compares the complete resulting order. It
// then asks contains and below about each window the cases mention, so a lookup that lagged behind
// the order would show up even when the order itself is right.
TEST(X11StackingOrder, EachChangeMovesOneWindow) {
  struct Case {
    const char* name;
    std::function<bool(StackingOrder&)> change;  // what putAbove returned, else true
    Windows after;
  };
  // A putAbove with an unknown sibling returns false, which the lambda inverts, and it still takes
  // the moved window out: 2 above 7 leaves 1, 3. Sibling 0 is different, a valid request for the
  // bottom.
  const Case cases[] = {
      {"put on top", [](auto& s) { return s.putOnTop(1), true; }, {2, 3, 1}},
      {"a new one on top", [](auto& s) { return s.putOnTop(9), true; }, {1, 2, 3, 9}},
      {"put at the bottom", [](auto& s) { return s.putAtBottom(3), true; }, {3, 1, 2}},
      {"removed", [](auto& s) { return s.remove(2), true; }, {1, 3}},
      {"an unknown one removed", [](auto& s) { return s.remove(7), true; }, {1, 2, 3}},
      {"above a sibling", [](auto& s) { return s.putAbove(3, 1); }, {1, 3, 2}},
      {"above the top one", [](auto& s) { return s.putAbove(1, 3); }, {2, 3, 1}},
      {"a new one above a sibling", [](auto& s) { return s.putAbove(9, 2); }, {1, 2, 9, 3}},
      {"above none: the bottom", [](auto& s) { return s.putAbove(2, 0); }, {2, 1, 3}},
      {"above an unknown sibling", [](auto& s) { return !s.putAbove(2, 7); }, {1, 3}},
      {"laid anew",
       [](auto& s) {
         return s.assign({5, 4}), true;
       },
       {5, 4}},
      {"laid anew with none", [](auto& s) { return s.assign({}), true; }, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StackingOrder order;
    // Each case starts from a fresh order, so its expected result does not depend on the cases
    // before it.
    order.assign({1, 2, 3});
    ASSERT_EQ(order.bottomToTop(), (Windows{1, 2, 3}));
    EXPECT_TRUE(c.change(order));
    EXPECT_EQ(order.bottomToTop(), c.after);
    for (uint32_t w : {1u, 2u, 3u, 4u, 5u, 7u, 9u}) {
      auto at = std::find(c.after.begin(), c.after.end(), w);
      EXPECT_EQ(order.contains(w), std::count(c.after.begin(), c.after.end(), w) == 1) << w;
      // The window directly below each one, 0 at the bottom or for one not there.
      uint32_t below = at == c.after.end() || at == c.after.begin() ? 0 : *(at - 1);
      // With 1, 2, 9, 3 the window below 9 is 2, while 1 at the bottom and the absent 7 both give
      // 0.
      EXPECT_EQ(order.below(w), below) << w;
    }
  }
}

}  // namespace
}  // namespace tessellon
