// Which saved layout an application coming forward switches to: the one it
// was last used with, else one named after it, else one built for it alone,
// else one it leads. A layout where it only holds a secondary slot is not
// chosen (the remembered one aside), so switching never hides it.
#include <string>
#include <vector>

#include "base/text.h"
#include "core/layout_store.h"
#include "core/settings.h"
#include "core/tessellon_manager.h"
#include "model/provider_names.h"
#include "model/window_slot.h"
#include "windows/app_lookup.h"
#include "windows/window_layout.h"

namespace tessellon {

// Searches the saved layouts in up to four passes and returns at the first hit, so an earlier pass
// outranks a layout's place in the list; within the later passes the list order decides. The two
// shorter forms end in the last one, which can match by bundle identifier only when it is given
// the running application. Nothing is switched here: handleAppActivation passes the id of the
// result to selectAndScheduleLayout.
std::optional<NamedLayout> WindowLayout::matchingSavedLayout(
    const RunningApplication& app, const std::optional<std::vector<NamedLayout>>& layouts) {
  const std::string name = trimmed(app.localizedName.value_or(""));
  if (name.empty()) return std::nullopt;
  return matchingSavedLayout(name, &app, layouts);
}

std::optional<NamedLayout> WindowLayout::matchingSavedLayout(
    std::string_view appName, const std::optional<std::vector<NamedLayout>>& layouts) {
  return matchingSavedLayout(appName, nullptr, layouts);
}

std::optional<NamedLayout> WindowLayout::matchingSavedLayout(
    std::string_view appName, const RunningApplication* app,
    const std::optional<std::vector<NamedLayout>>& layouts) {
  const std::string name = trimmed(appName);
  if (name.empty()) return std::nullopt;
  const std::vector<NamedLayout> all = layouts ? *layouts : manager_.layouts().getSavedLayouts();
  const bool isChatGPT = isChatGPTAppName(name);
  auto matches = [&](const WindowSlot& slot) {
    return app ? appMatchesSlotName(*app, slot.appName) : appMatchesSlotName(name, slot.appName);
  };

  const Settings& settings = manager_.settings();
  if (settings.isRememberLastActiveLayoutEnabled()) {
    const auto& remembered = settings.lastActiveLayoutIdByApp();
    auto entry = remembered.find(lowercased(name));
    // The name's own entry comes first; only without one are the shared keys tried, "codex" before
    // "chatgpt".
    if (entry == remembered.end() && isChatGPT) {
      entry = remembered.find("codex");
      if (entry == remembered.end()) entry = remembered.find("chatgpt");
    }
    if (entry != remembered.end()) {
      for (const NamedLayout& layout : all) {
        if (layout.id != entry->second) continue;
        std::vector<const WindowSlot*> slots;
        for (const WindowSlot& slot : layout.config.slots) slots.push_back(&slot);
        // This pass also accepts a slot on any display's canvas, while the later ones look only at
        // the layout's main configuration.
        if (layout.displayLayouts)
          for (const DisplayLayout& canvas : *layout.displayLayouts)
            for (const WindowSlot& slot : canvas.config.slots) slots.push_back(&slot);
        for (const WindowSlot* slot : slots)
          if (matches(*slot)) return layout;
        break;  // it no longer holds the application
      }
    }
  }

  const std::string lowerName = lowercased(name);
  // Only names are compared, not slots: a layout called "Safari" is chosen for Safari whatever it
  // holds.
  for (const NamedLayout& layout : all) {
    const std::string layoutName = lowercased(layout.name);
    if (layoutName == lowerName) return layout;
    if (isChatGPT && (layoutName == "codex" || layoutName == "chatgpt")) return layout;
  }

  for (const NamedLayout& layout : all) {
    const WindowSlot* only = nullptr;
    int assigned = 0;
    for (const WindowSlot& slot : layout.config.slots) {
      if (slot.appName == kEmptySlotAppName) continue;
      ++assigned;
      only = &slot;
    }
    // `only` is null while nothing is assigned, so the count has to be tested first. Safari beside
    // an empty slot counts 1 and can match; Safari beside Mail counts 2 and is passed over.
    if (assigned == 1 && matches(*only)) return layout;
  }

  for (const NamedLayout& layout : all) {
    for (const WindowSlot& slot : layout.config.slots) {
      if (slot.appName == kEmptySlotAppName) continue;
      if (matches(slot)) return layout;
      // Only the first assigned slot leads. With the slots empty, Mail, Safari, the layout is
      // found for Mail but not for Safari.
      break;
    }
  }
  // With no match, handleAppActivation leaves the layout in place and drops its pending work.
  return std::nullopt;
}

}  // namespace tessellon
