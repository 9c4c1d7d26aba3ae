// Calling every listener of a token map while listeners come and go.
#include "base/listeners.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace tessellon {
namespace {

using Listeners = std::map<int, std::function<void(int)>>;

TEST(CallEach, CallsInTokenOrderWithTheArguments) {
  Listeners listeners;
  std::vector<std::string> calls;
  // Token 2 is added first on purpose: the calls follow the map's key order, not the order of
  // adding.
  listeners[2] = [&](int v) { calls.push_back("two:" + std::to_string(v)); };
  listeners[1] = [&](int v) { calls.push_back("one:" + std::to_string(v)); };
  callEach(listeners, 7);
  EXPECT_EQ(calls, (std::vector<std::string>{"one:7", "two:7"}));
}

TEST(CallEach, AListenerRemovedBeforeItsTurnIsNotCalledAndOneAddedWaits) {
  Listeners listeners;
  std::vector<int> calls;
  // In the first round, 2 is gone before its turn and 4 was not there at the start, so 1 and 3
  // run. In the second round 4 is present from the start and runs, although listener 1 assigns it
  // anew.
  listeners[1] = [&](int) {
    calls.push_back(1);
    listeners.erase(2);
    listeners[4] = [&](int) { calls.push_back(4); };
  };
  listeners[2] = [&](int) { calls.push_back(2); };
  listeners[3] = [&](int) { calls.push_back(3); };
  callEach(listeners, 0);
  EXPECT_EQ(calls, (std::vector<int>{1, 3}));
  calls.clear();
  callEach(listeners, 0);
  EXPECT_EQ(calls, (std::vector<int>{1, 3, 4}));
}

TEST(CallEach, AListenerMayRemoveItselfAndTheRestAreStillCalled) {
  Listeners listeners;
  std::vector<int> calls;
  std::string captured = "kept alive while it runs";
  // The string is captured by copy and so lives inside the function object. It is read after
  // erase(1) has destroyed the map's object, which works only if callEach runs something that
  // outlives the entry.
  listeners[1] = [&, captured](int) {
    listeners.erase(1);
    calls.push_back(static_cast<int>(captured.size()));
  };
  listeners[2] = [&](int) { calls.push_back(2); };
  callEach(listeners, 0);
  EXPECT_EQ(calls, (std::vector<int>{static_cast<int>(captured.size()), 2}));
  EXPECT_EQ(listeners.size(), 1u);
}

}  // namespace
}  // namespace tessellon
