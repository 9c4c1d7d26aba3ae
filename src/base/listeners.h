// Calling the listeners of a map keyed by the increasing tokens `add` calls
// hand out.
#pragma once

#include <map>

namespace tessellon {

// Calls every listener in token order. A listener may add or remove
// listeners, itself among them: one removed before its turn is not called,
// one added meanwhile waits for the next call.
template <typename Listener, typename... Args>
void callEach(std::map<int, Listener>& listeners, const Args&... args) {
  if (listeners.empty()) return;
  const int last = listeners.rbegin()->first;
  for (auto it = listeners.begin(); it != listeners.end() && it->first <= last;) {
    const int token = it->first;
    Listener call = it->second;  // outlives its own removal by the call
    call(args...);
    it = listeners.upper_bound(token);
  }
}

}  // namespace tessellon
