// The window manager's client list as last read, and what changed with each
// read. A window manager appends new clients and drops closed ones, so two
// reads mostly share a long head and tail: only the part between them is
// hashed, and a change of one client costs no hashing of the others.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <unordered_map>
#include <vector>

namespace tessellon {

struct ClientListChange {
  std::vector<uint32_t> added;    // in the new list's order
  std::vector<uint32_t> removed;  // in the old list's order
  bool changed = false;           // the read differs from the last, if only in order
  bool empty() const { return added.empty() && removed.empty(); }
};

class ClientList {
 public:
  // Takes a new read of the list: the windows it names that the last one did
  // not, and those it no longer names. A window named twice counts once; a
  // change of order alone adds and removes nothing.
  ClientListChange update(std::span<const uint32_t> list);
  // Takes a read that continues the last one: the windows the window manager
  // named after the last one read. The same as update with the last read
  // followed by these, at a cost that does not grow with the list.
  ClientListChange append(std::span<const uint32_t> more);
  // The list as last read, in the window manager's order.
  const std::vector<uint32_t>& windows() const { return list_; }
  // The same, each window once, where it is first named (a forged list may
  // name one twice). Valid until the next read.
  const std::vector<uint32_t>& distinct() const { return repeated_ == 0 ? list_ : distinct_; }
  // How many windows the list names, each counted once.
  size_t distinctCount() const { return counts_.size(); }
  bool contains(uint32_t window) const { return counts_.count(window) != 0; }

 private:
  void addCount(uint32_t window, int by);
  void keep(std::span<const uint32_t> list, size_t from);

  std::vector<uint32_t> list_;
  std::vector<uint32_t> distinct_;            // kept only while some window is named twice
  std::unordered_map<uint32_t, int> counts_;  // how often each window is named
  size_t repeated_ = 0;                       // windows named more than once
};

}  // namespace tessellon
