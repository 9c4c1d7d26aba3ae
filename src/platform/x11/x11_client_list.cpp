#include "platform/x11/x11_client_list.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

namespace tessellon {

ClientListChange ClientList::update(std::span<const uint32_t> list) {
  // The shared head and tail name the same windows before and after.
  size_t shorter = std::min(list_.size(), list.size());
  // Mostly one list continues the other (a client appended or the last one
  // closed): one block comparison, far cheaper than comparing item by item.
  size_t head =
      shorter != 0 && std::memcmp(list_.data(), list.data(), shorter * sizeof(uint32_t)) == 0
          ? shorter
          : static_cast<size_t>(
                std::mismatch(list_.begin(), list_.begin() + shorter, list.begin()).first -
                list_.begin());
  // Likewise at the end (the first one closed): one block first.
  size_t rest = shorter - head, tail = 0;
  if (rest != 0 && std::memcmp(list_.data() + list_.size() - rest, list.data() + list.size() - rest,
                               rest * sizeof(uint32_t)) == 0)
    tail = rest;
  else
    while (tail < rest && list_[list_.size() - 1 - tail] == list[list.size() - 1 - tail]) ++tail;
  auto oldBegin = list_.begin() + head, oldEnd = list_.end() - tail;
  auto newBegin = list.begin() + head, newEnd = list.end() - tail;

  // Counts before this read of every window in either middle.
  std::unordered_map<uint32_t, int> before;
  for (auto it = oldBegin; it != oldEnd; ++it) before.try_emplace(*it, counts_[*it]);
  for (auto it = newBegin; it != newEnd; ++it) {
    auto count = counts_.find(*it);
    before.try_emplace(*it, count == counts_.end() ? 0 : count->second);
  }
  for (auto it = oldBegin; it != oldEnd; ++it) addCount(*it, -1);
  for (auto it = newBegin; it != newEnd; ++it) addCount(*it, +1);

  ClientListChange change;
  change.changed = oldBegin != oldEnd || newBegin != newEnd;
  for (auto it = newBegin; it != newEnd; ++it) {
    int& was = before[*it];
    if (was == 0) change.added.push_back(*it), was = -1;  // reported once
  }
  for (auto it = oldBegin; it != oldEnd; ++it) {
    auto count = counts_.find(*it);
    if (count == counts_.end() || count->second > 0) continue;
    counts_.erase(count);
    change.removed.push_back(*it);
  }
  keep(list, 0);
  return change;
}

ClientListChange ClientList::append(std::span<const uint32_t> more) {
  ClientListChange change;
  change.changed = !more.empty();
  for (uint32_t window : more) {
    if (counts_.count(window) == 0) change.added.push_back(window);
    addCount(window, +1);
  }
  keep(more, list_.size());
  return change;
}

void ClientList::keep(std::span<const uint32_t> list, size_t from) {
  // Its storage is kept for the next read, and grows by doubling: a list
  // that gains one client a read would otherwise be moved at every read.
  size_t size = from + list.size();
  if (size > list_.capacity()) list_.reserve(std::max(size, 2 * list_.capacity()));
  list_.resize(from);
  list_.insert(list_.end(), list.begin(), list.end());
  distinct_.clear();
  if (repeated_ != 0) {  // only a forged list pays for this
    std::unordered_set<uint32_t> seen;
    for (uint32_t window : list_)
      if (seen.insert(window).second) distinct_.push_back(window);
  }
}

void ClientList::addCount(uint32_t window, int by) {
  int& n = counts_[window];
  if (n > 1) --repeated_;
  n += by;
  if (n > 1) ++repeated_;
}

}  // namespace tessellon
