// The client list read after read: what each read adds and removes.
#include "platform/x11/x11_client_list.h"

#include <gtest/gtest.h>

namespace tessellon {
namespace {

using Windows = std::vector<uint32_t>;

// Checks how a ClientList turns successive reads of a window list into differences: which windows
// came, which went and whether the list changed at all. update takes a whole list and append only
// a tail, and both compare with what earlier calls left in the object, so the order of calls
// matters. A read may name a window more than once: windows() keeps the repeats, while added,
// removed, distinct() and contains() treat it as one window.
TEST(X11ClientList, EachReadAddsAndRemovesWhatChangedSinceTheLast) {
  struct Case {
    const char* name;
    Windows before, after, added, removed;
  };
  const Case cases[] = {
      {"a client appended", {1, 2, 3}, {1, 2, 3, 4}, {4}, {}},
      {"several appended", {1, 2}, {1, 2, 3, 4, 5}, {3, 4, 5}, {}},
      {"the first listed", {}, {7, 8}, {7, 8}, {}},
      {"one closed in the middle", {1, 2, 3, 4}, {1, 3, 4}, {}, {2}},
      {"the first one closed", {1, 2, 3, 4}, {2, 3, 4}, {}, {1}},
      {"one put before the first", {1, 2, 3}, {0, 1, 2, 3}, {0}, {}},
      {"the first and the last closed", {1, 2, 3, 4}, {2, 3}, {}, {1, 4}},
      {"all closed", {1, 2, 3}, {}, {}, {1, 2, 3}},
      {"one closed, one opened", {1, 2, 3}, {1, 3, 9}, {9}, {2}},
      {"inserted in the middle", {1, 2, 3}, {1, 5, 2, 3}, {5}, {}},
      {"unchanged", {1, 2, 3}, {1, 2, 3}, {}, {}},
      {"reordered only", {1, 2, 3, 4}, {4, 3, 2, 1}, {}, {}},
      {"a head window moved to the end", {1, 2, 3}, {2, 3, 1}, {}, {}},
      {"a window named twice, once dropped", {1, 2, 1, 3}, {1, 2, 3}, {}, {}},
      {"a window named twice, both dropped", {1, 2, 1, 3}, {2, 3}, {}, {1}},
      {"a listed window named again", {1, 2, 3}, {1, 2, 3, 1}, {}, {}},
      {"a new window named twice", {1}, {1, 6, 6}, {6}, {}},
      {"all replaced", {1, 2, 3}, {4, 5}, {4, 5}, {1, 2, 3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ClientList list;
    ClientListChange first = list.update(c.before);
    // The first update starts from an empty list, so it must add each window of before once, in
    // the order of first naming: {1, 2, 1, 3} gives {1, 2, 3}.
    Windows distinct;
    for (uint32_t w : c.before)
      if (std::find(distinct.begin(), distinct.end(), w) == distinct.end()) distinct.push_back(w);
    EXPECT_EQ(first.added, distinct);
    EXPECT_TRUE(first.removed.empty());

    ClientListChange change = list.update(c.after);
    EXPECT_EQ(change.added, c.added);
    EXPECT_EQ(change.removed, c.removed);
    // changed compares the lists as read, order and repeats included. Going from {1, 2, 3, 4} to
    // {4, 3, 2, 1} adds and removes nothing, yet counts as a change.
    EXPECT_EQ(change.changed, c.before != c.after);
    EXPECT_EQ(list.windows(), c.after);
    // A window is gone only when its last naming is: {1, 2, 1, 3} to {1, 2, 3} still contains 1,
    // while {2, 3} does not.
    for (uint32_t w : c.before)
      EXPECT_EQ(list.contains(w), std::find(c.after.begin(), c.after.end(), w) != c.after.end())
          << w;
    for (uint32_t w : c.after) EXPECT_TRUE(list.contains(w)) << w;
  }
}

// Removal must leave no trace: if 2 were still remembered from the first read, the third would not
// report it as added.
TEST(X11ClientList, ARemovedWindowListedAgainIsAddedAgain) {
  ClientList list;
  list.update(Windows{1, 2, 3});
  EXPECT_EQ(list.update(Windows{1, 3}).removed, Windows{2});
  ClientListChange back = list.update(Windows{1, 3, 2});
  EXPECT_EQ(back.added, Windows{2});
  EXPECT_TRUE(back.removed.empty());
  EXPECT_TRUE(list.contains(2));
}

TEST(X11ClientList, DistinctNamesEachWindowOnceWhereItIsFirstNamed) {
  struct Case {
    const char* name;
    std::vector<Windows> reads;  // the last one counts
    Windows distinct;
  };
  // Order follows the last read, not the first sighting. With {1, 2, 1} and then {2, 1, 3}, window
  // 1 is now first named after 2, so the result is {2, 1, 3}.
  const Case cases[] = {
      {"no window named twice", {{1, 2, 3}}, {1, 2, 3}},
      {"one named twice", {{2, 1, 2, 3}}, {2, 1, 3}},
      {"one named three times", {{1, 1, 2, 1}}, {1, 2}},
      {"two named twice", {{4, 3, 4, 3}}, {4, 3}},
      {"named twice by a later read", {{1, 2, 3}, {1, 2, 3, 1}}, {1, 2, 3}},
      {"the repeat dropped again", {{1, 2, 1}, {1, 2}, {2, 1}}, {2, 1}},
      {"the first of two dropped", {{1, 2, 1}, {2, 1, 3}}, {2, 1, 3}},
      {"empty", {{1, 1}, {}}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ClientList list;
    for (const auto& read : c.reads) list.update(read);
    EXPECT_EQ(list.distinct(), c.distinct);
    EXPECT_EQ(list.distinctCount(), c.distinct.size());
    EXPECT_EQ(list.windows(), c.reads.back());
  }
}

// Two lists start alike; one is given only the tail, the other the joined list, and the second
// supplies the expected values. For {2, 1, 2} with {2, 4} appended, only 4 is added, windows() is
// {2, 1, 2, 2, 4} and distinct() is {2, 1, 4}.
TEST(X11ClientList, ATailReadActsAsTheWholeListWouldHave) {
  struct Case {
    const char* name;
    Windows before, more;
  };
  const Case cases[] = {
      {"one appended", {1, 2, 3}, {4}},
      {"several appended", {1, 2}, {3, 4, 5}},
      {"nothing new", {1, 2, 3}, {}},
      {"a listed window named again", {1, 2, 3}, {1}},
      {"a new window named twice", {1}, {6, 6}},
      {"after a list that names one twice", {2, 1, 2}, {3}},
      {"the repeat named once more", {2, 1, 2}, {2, 4}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ClientList tail, whole;
    tail.update(c.before);
    whole.update(c.before);
    Windows all = c.before;
    all.insert(all.end(), c.more.begin(), c.more.end());
    ClientListChange expected = whole.update(all);
    ClientListChange change = tail.append(c.more);
    EXPECT_EQ(change.added, expected.added);
    // A tail can only name more windows, so append never has one to remove.
    EXPECT_TRUE(change.removed.empty());
    // Appending a window already listed adds none but still lengthens the list, so changed is
    // true; only an empty tail leaves it false.
    EXPECT_EQ(change.changed, expected.changed);
    EXPECT_EQ(tail.windows(), all);
    EXPECT_EQ(tail.distinct(), whole.distinct());
    EXPECT_EQ(tail.distinctCount(), whole.distinctCount());
    for (uint32_t w : all) EXPECT_TRUE(tail.contains(w)) << w;
  }
}

}  // namespace
}  // namespace tessellon
