// One owner for everything xcb hands back in malloc'd memory: replies, events
// and errors. No other code of the backend frees them by hand.
#pragma once

#include <cstdlib>
#include <memory>

namespace tessellon {

struct XFree {
  void operator()(void* p) const { std::free(p); }
};

template <typename T>
using XReply = std::unique_ptr<T, XFree>;

template <typename T>
XReply<T> adoptReply(T* reply) {
  return XReply<T>(reply);
}

}  // namespace tessellon
