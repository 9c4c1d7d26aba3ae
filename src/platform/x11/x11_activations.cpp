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
  if (held_.first == window) held_ = {0, 0};
  std::erase_if(asked_, [window](const auto& entry) { return entry.first == window; });
  // Those now side by side and the same are one change, as when asked.
  asked_.erase(std::unique(asked_.begin(), asked_.end(),
                           [](const auto& a, const auto& b) { return a.first == b.first; }),
               asked_.end());
}

bool PendingActivations::mustWait(uint32_t window, uint32_t reported, double now) const {
  if (window == 0 || window != reported) return false;
  return std::any_of(asked_.begin(), asked_.end(), [&](const auto& entry) {
    return entry.first != window && now - entry.second <= kUnreportedLimit;
  });
}

bool PendingActivations::ask(uint32_t window, uint32_t reported, double now) {
  const bool wait = mustWait(window, reported, now);
  asked(window, reported, now);
  held_ = wait ? std::make_pair(window, now) : std::make_pair(0u, 0.0);
  return !wait;
}

uint32_t PendingActivations::report(uint32_t active, double now, const Answers& answers,
                                    bool oursHandled) {
  // The activation of ours that `active` answers, if any.
  uint32_t ours = 0;
  if (active != 0) {
    auto is = [&](auto match) {
      auto it = std::find_if(asked_.begin(), asked_.end(), match);
      return it == asked_.end() ? 0u : it->first;
    };
    ours = is([active](const auto& entry) { return entry.first == active; });
    if (!ours && answers)
      ours = is([&](const auto& entry) { return answers(entry.first, active); });
  }
  if (active != 0 && !ours && !oursHandled) return 0;
  reported(ours ? ours : active);
  const auto [window, since] = held_;
  if (window == 0 || active == 0) return 0;
  held_ = {0, 0};
  // Named again, it is active after all; past the limit, what it waited for
  // was refused and it stayed active; a window none of ours is the user's.
  if (!ours || active == window || now - since > kUnreportedLimit) return 0;
  return window;
}

uint32_t PendingActivations::activeToBe(uint32_t active, double now) const {
  if (asked_.empty() || now - asked_.back().second > kUnreportedLimit) return active;
  return asked_.back().first;
}

}  // namespace tessellon
