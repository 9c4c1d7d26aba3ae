// The smallest sizes applications accept for their windows: a built-in table
// of well-known applications, a phone-sized floor for web browsers, and sizes
// learned when a window stays clearly larger than the frame it was given. The
// learned table is kept by the caller and persisted under
// "TessellonObservedMinimumWindowSizes"; the designer asks here whether a slot
// is too small for its application. Nothing here touches a window.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/geometry.h"
#include "model/grid_config.h"
#include "model/window_slot.h"
#include "platform/defaults/user_defaults.h"
#include "windows/runtime_slots.h"

namespace tessellon {

inline constexpr const char* kObservedMinimumWindowSizesKey = "TessellonObservedMinimumWindowSizes";

// Learned sizes by application key.
using ObservedMinimumWindowSizes = std::map<std::string, Size>;

// Known minimums, in a fixed order (partial matches take the first that fits).
const std::vector<std::pair<std::string_view, Size>>& defaultMinimumWindowSizes();

// The application key: trimmed and lower-cased. "" and "none" name no application.
std::string minimumSizeAppKey(std::string_view appName);

// A browser is any name whose key equals or contains a browser's name.
bool isBrowserApp(std::string_view appName);

// Browser floor, else learned, else built-in, else a partial built-in match.
std::optional<Size> minimumWindowSize(std::string_view appName,
                                      const ObservedMinimumWindowSizes& observed);

// Raises the learned minimum from a report of a window that would not shrink;
// a dimension not given is not reported. Ignored for browsers, for no
// application, while the expansion animation runs, and for implausibly large
// reports of applications outside the built-in table. On a change the whole
// table is saved to `defaults` and the learning is logged. True when it changed.
bool recordObservedMinimumSize(ObservedMinimumWindowSizes& observed, std::string_view appName,
                               std::optional<double> minWidth, std::optional<double> minHeight,
                               bool isAnimatingWindowExpansion, UserDefaults& defaults);

// The persisted form: key -> {"width": w, "height": h} (reals).
DefaultsDictionary encodeObservedMinimumWindowSizes(const ObservedMinimumWindowSizes& sizes);

struct DecodedMinimumWindowSizes {
  ObservedMinimumWindowSizes sizes;
  bool changed = false;  // entries were dropped that a save should remove
};
// None unless the value is a dictionary of dictionaries of numbers. Entries
// without a positive width and height are skipped (not counted as a change);
// browsers and implausible sizes are dropped (counted).
std::optional<DecodedMinimumWindowSizes> decodeObservedMinimumWindowSizes(
    const DefaultsValue& stored);

// Replaces `observed` with what is stored, rewriting the stored value when
// entries were dropped; unreadable or absent data leaves `observed` as it is.
void loadObservedMinimumWindowSizes(UserDefaults& defaults, ObservedMinimumWindowSizes& observed);
void saveObservedMinimumWindowSizes(UserDefaults& defaults,
                                    const ObservedMinimumWindowSizes& observed);

struct SlotConstraint {
  bool constrained = false;
  Size requiredSize;
  Size slotSize;
  bool operator==(const SlotConstraint&) const = default;
};

// Whether the slot's rectangle (bar strip included) falls short of its
// application's minimum by more than 5 points in either dimension; none for
// an empty slot or an application without a known minimum.
std::optional<SlotConstraint> isSlotConstrained(const WindowSlot& slot, const Rect& visibleFrame,
                                                const std::optional<GridConfig>& overrideConfig,
                                                const RuntimeDisplayContexts& contexts,
                                                const ObservedMinimumWindowSizes& observed);

}  // namespace tessellon
