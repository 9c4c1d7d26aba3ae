// Divider memory: the live grid lines of each display written into the active
// saved layout, as fractions of the display's usable frame, so the layout
// applied again later reproduces them.
#include "app/shell.h"
#include "core/layout_store.h"
#include "core/tessellon_manager.h"
#include "model/display_identity.h"
#include "windows/window_layout.h"

namespace tessellon {
namespace {

const std::vector<double>& liveOrEmpty(const std::map<std::string, std::vector<double>>& live,
                                       const std::string& displayID) {
  static const std::vector<double> kNone;
  auto it = live.find(displayID);
  return it == live.end() ? kNone : it->second;
}

// Fractions of the frame along one axis, or none when the count does not fit the grid.
std::optional<std::vector<double>> fractions(const std::vector<double>& lines, int64_t cells,
                                             double origin, double length) {
  if (static_cast<int64_t>(lines.size()) != cells - 1) return std::nullopt;
  std::vector<double> out;
  out.reserve(lines.size());
  for (double line : lines) out.push_back((line - origin) / length);
  return out;
}

}  // namespace

void storeDividersInLayout(NamedLayout& layout, const std::vector<ScreenInfo>& screens,
                           const std::map<std::string, std::vector<double>>& dividerX,
                           const std::map<std::string, std::vector<double>>& dividerY,
                           const std::optional<std::string>& designerDisplayID) {
  if (layout.displayLayouts) {
    for (DisplayLayout& canvas : *layout.displayLayouts) {
      auto screen = screenMatching(canvas.display, screens);
      if (!screen) continue;  // not connected: keeps what it had
      const Rect frame = effectiveVisibleFrame(*screen);
      if (frame.size.width <= 0 || frame.size.height <= 0) continue;
      canvas.normalizedDividerX = fractions(liveOrEmpty(dividerX, canvas.display.id),
                                            canvas.config.columns, frame.minX(), frame.size.width);
      canvas.normalizedDividerY = fractions(liveOrEmpty(dividerY, canvas.display.id),
                                            canvas.config.rows, frame.minY(), frame.size.height);
    }
  }
  if (!designerDisplayID) return;
  auto xs = dividerX.find(*designerDisplayID);
  auto ys = dividerY.find(*designerDisplayID);
  if (xs == dividerX.end() || ys == dividerY.end()) return;
  layout.customDividerX = xs->second;
  layout.customDividerY = ys->second;
}

void Shell::saveCurrentDividersToMemory() {
  LayoutStore& store = manager_.layouts();
  const std::string activeId = store.getActiveLayoutId();
  auto layouts = store.getSavedLayouts();
  NamedLayout* active = findLayout(layouts, activeId);
  if (!active) return;
  // Only a display that shows this layout now has its lines: one showing
  // another layout, or this one chosen but not applied yet, keeps what the
  // layout has stored for it.
  const RuntimeDisplayContexts& live = manager_.windows().runtimeContexts();
  std::map<std::string, std::vector<double>> xs, ys;
  for (const ResolvedDisplayLayout& shown : live.activeDisplayLayouts) {
    if (shown.sourceLayoutID != activeId) continue;
    const std::string& id = shown.layout.display.id;
    if (auto x = live.dividerXByDisplayID.find(id); x != live.dividerXByDisplayID.end())
      xs[id] = x->second;
    if (auto y = live.dividerYByDisplayID.find(id); y != live.dividerYByDisplayID.end())
      ys[id] = y->second;
  }
  if (xs.empty() && ys.empty()) return;
  const std::optional<std::vector<DisplayLayout>> stored = active->displayLayouts;
  storeDividersInLayout(*active, screens().screens(), xs, ys,
                        store.selectedDesignerDisplayID(std::nullopt));
  if (stored && active->displayLayouts) {
    for (size_t i = 0; i < stored->size() && i < active->displayLayouts->size(); ++i) {
      const std::string& id = (*stored)[i].display.id;
      if (xs.count(id) == 0 && ys.count(id) == 0) (*active->displayLayouts)[i] = (*stored)[i];
    }
  }
  // An encoding failure stores nothing and says nothing.
  store.storeSavedLayouts(layouts);
}

}  // namespace tessellon
