// Combining hashes, for the std::hash specialisations of the program's value
// types (the boost-style mix, so that equal parts in another order differ).
#pragma once

#include <cstddef>

namespace tessellon {

inline void hashCombine(std::size_t& seed, std::size_t value) {
  seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

}  // namespace tessellon
