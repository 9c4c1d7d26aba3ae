/*
 * Ranks windows by a chain of keys compared in turn, a later key counting only when the earlier
 * ones tie. A list key is the entry's index in that list, so an earlier place wins and absence
 * ranks last. The second function produces a list of ids in the form the first takes as its
 * remembered order.
 */
#include "windows/window_assignment_order.h"

#include <algorithm>
#include <limits>

namespace tessellon {
namespace {

template <typename T>
size_t indexIn(const std::vector<T>& list, const T& value) {
  // A value listed twice takes the rank of its first occurrence.
  auto it = std::find(list.begin(), list.end(), value);
  return it == list.end() ? std::numeric_limits<size_t>::max()
                          : static_cast<size_t>(it - list.begin());
}

}  // namespace

std::vector<AssignmentCandidate> orderedAssignmentCandidates(
    std::vector<AssignmentCandidate> candidates, std::optional<WindowID> activeWindowID,
    std::optional<WindowID> previousFirstWindowID, const std::vector<WindowID>& rememberedIDs,
    const std::vector<std::string>& preferredFingerprints) {
  const std::optional<WindowID> active = activeWindowID ? activeWindowID : previousFirstWindowID;
  auto before = [&](const AssignmentCandidate& l, const AssignmentCandidate& r) {
    if (active) {
      const bool lActive = l.windowID == *active;
      const bool rActive = r.windowID == *active;
      if (lActive != rActive) return lActive;
    }
    // Two windows both missing from the list get the same largest rank and fall through to the
    // next key. With remembered ids {7, 3}, candidates 3, 5, 7 come out as 7, 3, 5.
    const size_t lRemembered = indexIn(rememberedIDs, l.windowID);
    const size_t rRemembered = indexIn(rememberedIDs, r.windowID);
    if (lRemembered != rRemembered) return lRemembered < rRemembered;
    const size_t lPreferred = indexIn(preferredFingerprints, l.fingerprint);
    const size_t rPreferred = indexIn(preferredFingerprints, r.fingerprint);
    if (lPreferred != rPreferred) return lPreferred < rPreferred;
    return l.position < r.position;
  };
  std::stable_sort(candidates.begin(), candidates.end(), before);
  return candidates;
}

std::vector<WindowID> rememberedWindowOrder(const std::vector<WindowID>& windowIDs,
                                            std::optional<WindowID> activeWindowID) {
  std::vector<WindowID> ids = windowIDs;
  if (!activeWindowID) return ids;
  auto it = std::find(ids.begin(), ids.end(), *activeWindowID);
  // Rotating, unlike swapping, keeps the others in their order: {4, 9, 6} with 6 active becomes
  // {6, 4, 9}.
  if (it != ids.end()) std::rotate(ids.begin(), it, it + 1);
  return ids;
}

}  // namespace tessellon
