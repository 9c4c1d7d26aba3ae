// The root window's children bottom to top, kept from the root's events. A
// change costs the same however many windows there are (a session with
// hundreds of clients gets several restacking events for each new one); the
// whole order is laid out only when it is read.
#pragma once

#include <cstdint>
#include <list>
#include <unordered_map>
#include <vector>

namespace tessellon {

class StackingOrder {
 public:
  void assign(const std::vector<uint32_t>& bottomToTop);
  bool contains(uint32_t window) const { return where_.count(window) != 0; }
  // The window directly below `window`; 0 at the bottom or when it is not known.
  uint32_t below(uint32_t window) const;
  void remove(uint32_t window);
  // Moves (or adds) the window to the top, or to the bottom.
  void putOnTop(uint32_t window);
  void putAtBottom(uint32_t window);
  // Moves (or adds) the window right above `sibling` (0: to the bottom).
  // False, and the window left out, when the sibling is not known.
  bool putAbove(uint32_t window, uint32_t sibling);
  const std::vector<uint32_t>& bottomToTop() const;

 private:
  std::list<uint32_t> order_;
  std::unordered_map<uint32_t, std::list<uint32_t>::iterator> where_;
  mutable std::vector<uint32_t> laidOut_;
  mutable bool stale_ = false;
};

}  // namespace tessellon
