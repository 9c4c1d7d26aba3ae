/*
 * Keeps windows in a linked list, bottom first, with a map from each window to its place, so that
 * finding or moving one needs no walk through the list. Moves take the window out through remove()
 * and insert it again, so none stands twice. Each change marks the flat copy stale, and
 * bottomToTop() rebuilds it at the next read.
 */
#include "platform/x11/x11_stacking_order.h"

#include <iterator>

namespace tessellon {

void StackingOrder::assign(const std::vector<uint32_t>& bottomToTop) {
  order_.clear();
  where_.clear();
  stale_ = true;  // also when it is laid anew with no window
  for (uint32_t window : bottomToTop) putOnTop(window);
}

void StackingOrder::remove(uint32_t window) {
  auto it = where_.find(window);
  if (it == where_.end()) return;
  order_.erase(it->second);
  where_.erase(it);
  stale_ = true;
}

uint32_t StackingOrder::below(uint32_t window) const {
  auto it = where_.find(window);
  if (it == where_.end() || it->second == order_.begin()) return 0;
  return *std::prev(it->second);
}

void StackingOrder::putOnTop(uint32_t window) {
  remove(window);
  where_[window] = order_.insert(order_.end(), window);
  stale_ = true;
}

void StackingOrder::putAtBottom(uint32_t window) {
  remove(window);
  where_[window] = order_.insert(order_.begin(), window);
  stale_ = true;
}

bool StackingOrder::putAbove(uint32_t window, uint32_t sibling) {
  remove(window);
  if (sibling == 0) {
    putAtBottom(window);
    return true;
  }
  auto below = where_.find(sibling);
  if (below == where_.end()) return false;
  where_[window] = order_.insert(std::next(below->second), window);
  stale_ = true;
  return true;
}

// The reference stays valid, but a read after a change refills the same vector under it.
const std::vector<uint32_t>& StackingOrder::bottomToTop() const {
  if (stale_) {
    laidOut_.assign(order_.begin(), order_.end());
    stale_ = false;
  }
  return laidOut_;
}

}  // namespace tessellon
