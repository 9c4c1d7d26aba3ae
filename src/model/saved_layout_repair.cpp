// Built-in layouts and the repairs that need no display or store.
#include "model/saved_layout_repair.h"

#include "base/text.h"

namespace tessellon {
namespace {

NamedLayout builtIn(const char* id, const char* name, int64_t columns, int64_t rows) {
  NamedLayout layout;
  layout.id = id;
  layout.name = name;
  layout.config = makeEmptyGridConfig(columns, rows);
  return layout;
}

}  // namespace

std::vector<NamedLayout> builtInLayouts() {
  return {builtIn(kDefaultLayoutID, "Default 2x2 Grid", 2, 2),
          builtIn("default-3col", "Default 3 Columns", 3, 1)};
}

bool namesApplication(const std::string& appName) {
  if (appName == "None") return false;
  return !trimmed(appName).empty();
}

UpgradedSlots upgradedSlots(const std::vector<WindowSlot>& slots) {
  UpgradedSlots out{slots, false};
  for (auto& slot : out.slots) {
    if (!namesApplication(slot.appName)) continue;
    if (!slot.windowGroup) {
      slot.windowGroup = WindowGroupConfiguration::stack();
      out.changed = true;
    } else if (slot.windowGroup->mode == AppWindowMode::single) {
      slot.windowGroup->mode = AppWindowMode::stack;
      out.changed = true;
    }
  }
  return out;
}

std::optional<std::vector<double>> normalizedLegacyDividersX(
    const std::optional<std::vector<double>>& dividers, const std::optional<Rect>& frame) {
  if (!dividers || !frame || !(frame->size.width > 0)) return std::nullopt;
  std::vector<double> out;
  for (double x : *dividers) out.push_back((x - frame->minX()) / frame->width());
  return out;
}

std::optional<std::vector<double>> normalizedLegacyDividersY(
    const std::optional<std::vector<double>>& dividers, const std::optional<Rect>& frame) {
  if (!dividers || !frame || !(frame->size.height > 0)) return std::nullopt;
  std::vector<double> out;
  for (double y : *dividers) out.push_back((y - frame->minY()) / frame->height());
  return out;
}

}  // namespace tessellon
