#include "platform/x11/x11_activations.h"

#include <algorithm>

namespace tessellon {

void PendingActivations::asked(uint32_t window, uint32_t active, double now) {
  // Refused or lost ones are given up on.
  while (!asked_.empty() && now - asked_.front().second > kUnreportedLimit) asked_.pop_front();
  if (asked_.empty() && window == active) return;  // already active: nothing will be reported
  // Asked again with nothing asked between: the window manager reports one change.
  if (!asked_.empty() && asked_.back().first == window) {
    asked_.back().second = now;
    return;
  }
  asked_.emplace_back(window, now);
}

void PendingActivations::reported(uint32_t active) {
  if (active == 0) return;  // the focus between two windows: nothing said of ours
  auto done = std::find_if(asked_.begin(), asked_.end(),
                           [active](const auto& entry) { return entry.first == active; });
  if (done == asked_.end()) {
    asked_.clear();
    return;
  }
  asked_.erase(asked_.begin(), done + 1);
}

void PendingActivations::forget(uint32_t window) {
  std::erase_if(asked_, [window](const auto& entry) { return entry.first == window; });
  // Those now side by side and the same are one change, as when asked.
  asked_.erase(std::unique(asked_.begin(), asked_.end(),
                           [](const auto& a, const auto& b) { return a.first == b.first; }),
               asked_.end());
}

uint32_t PendingActivations::activeToBe(uint32_t active, double now) const {
  if (asked_.empty() || now - asked_.back().second > kUnreportedLimit) return active;
  return asked_.back().first;
}

}  // namespace tessellon
