// Classification of accessibility windows and the dialog and sheet rectangles.
#include "windows/window_classification.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string_view>

#include "base/text.h"

namespace tessellon {
namespace {

// Both limits bound a climb through parent attributes, so a very long or circular parent chain
// still ends the walk.
constexpr int kNestedParentSteps = 8;
constexpr int kOwningWindowParentSteps = 6;
constexpr double kSmallestUsableExtent = 100;
constexpr double kInsetFraction = 0.05;
constexpr double kOutsideTolerance = 1;
constexpr double kSheetHeightMovingParent = 120;

// Words in a window's identifier that mark a file chooser: AppKit's panels,
// GTK's chooser (its WM_WINDOW_ROLE) and Qt's dialog class.
constexpr std::array<std::string_view, 7> kFilePanelWords = {
    "open-panel",  "save-panel",           "nsopenpanel", "nssavepanel",
    "file-picker", "gtkfilechooserdialog", "qfiledialog"};

// A role that cannot be read matches nothing, so a failed read gives false.
bool hasRole(const AXElementRef& element, std::string_view role) {
  auto value = stringAttribute(ax::kRole, element);
  return value && *value == role;
}

// The visible frame inset by the margin, at most 5% of its extent per axis.
Rect insetVisibleFrame(const Rect& visible, double margin) {
  // The margin applies until it exceeds 5% of the extent. With a margin of 24, a height of 900
  // loses 24 at each end (5% would be 45), while a height of 400 loses only 20 and keeps 360.
  double insetX = std::min(margin, visible.width() * kInsetFraction);
  double insetY = std::min(margin, visible.height() * kInsetFraction);
  return Rect{visible.minX() + insetX, visible.minY() + insetY, visible.width() - 2 * insetX,
              visible.height() - 2 * insetY};
}

// The shift along one axis that brings [sheetMin, sheetMax] inside
// [boundMin, boundMax], or centres it on the visible frame when it cannot fit.
double shiftIntoBounds(double boundMin, double boundMax, double sheetMin, double sheetMax,
                       double visibleMid) {
  // A sheet as long as the bounds or longer cannot be placed by its edges, so the shift is the
  // distance between the two midpoints, rounded to whole points.
  if (boundMax - boundMin <= sheetMax - sheetMin)
    return std::round(visibleMid - (sheetMin + sheetMax) / 2);
  // Rounding goes towards the inside, so the crossed edge ends on or within its bound: a bound at
  // 24.5 and a sheet edge at 10.2 give 14.3, raised to 15, which puts the edge at 25.2. The
  // opposite edge rounds down for the same reason.
  if (boundMin > sheetMin) return std::ceil(boundMin - sheetMin);
  if (boundMax < sheetMax) return std::floor(boundMax - sheetMax);
  return 0;
}

}  // namespace

std::optional<WindowID> windowID(const AXElementRef& element) {
  if (!element) return std::nullopt;
  auto number = element->windowNumber();
  // Zero is treated as no number, so callers have a single absent case to handle.
  if (!number || *number == 0) return std::nullopt;
  return number;
}

std::optional<std::string> stringAttribute(const std::string& attribute,
                                           const AXElementRef& element) {
  if (!element) return std::nullopt;
  return element->readString(attribute).value;
}

AXElementRef accessibilityElementAttribute(const std::string& attribute,
                                           const AXElementRef& element) {
  if (!element) return nullptr;
  // A failed read and a null element both come out as a null reference, so callers test just once.
  return element->readElement(attribute).value.value_or(nullptr);
}

std::optional<bool> boolAttribute(const std::string& attribute, const AXElementRef& element) {
  if (!element) return std::nullopt;
  auto value = element->read(attribute);
  if (value.error != AXError::success || !value.value) return std::nullopt;
  if (const bool* flag = value.value->asBool()) return *flag;
  // Some values arrive as numbers instead of Booleans. Anything but exactly 0 or 1, such as 2 or
  // 0.5, gives no value rather than true.
  if (const double* number = value.value->asNumber()) {
    if (*number == 0) return false;
    if (*number == 1) return true;
  }
  return std::nullopt;
}

bool isWindowFullScreen(const AXElementRef& window) {
  return boolAttribute(ax::kFullScreen, window).value_or(false);
}

bool isWindowSizedByWindowManager(const AXElementRef& window) {
  return isWindowFullScreen(window) || boolAttribute(ax::kMaximized, window).value_or(false);
}

bool isNestedAccessibilityWindow(const AXElementRef& window) {
  // The direct attributes come first because they can settle the question without climbing. A
  // window that names itself as its owner is not nested, hence the comparison with axEqual instead
  // of a mere null test.
  for (const char* attribute : {ax::kTopLevelUIElement, ax::kWindow}) {
    AXElementRef owner = accessibilityElementAttribute(attribute, window);
    if (owner && !axEqual(owner, window)) return true;
  }
  AXElementRef current = window;
  // The climb decides by whichever it meets first: a window above means nested, the application
  // means top level. A missing parent or eight steps without either also count as top level. An
  // unreadable role lets the climb go on.
  for (int step = 0; step < kNestedParentSteps; ++step) {
    AXElementRef parent = accessibilityElementAttribute(ax::kParent, current);
    if (!parent) return false;
    auto role = stringAttribute(ax::kRole, parent);
    if (role == ax::kRoleWindow) return true;
    if (role == ax::kRoleApplication) return false;
    current = parent;
  }
  return false;
}

bool isFilePanelWindow(const AXElementRef& window) {
  auto identifier = stringAttribute(ax::kIdentifier, window);
  if (!identifier) return false;
  // The words in the table are lower case and are searched for as substrings, so the identifier
  // has to be normalized first; an identifier with further text around one of the words still
  // matches.
  const std::string normalized = normalizedName(*identifier);
  if (normalized.empty()) return false;
  return std::any_of(kFilePanelWords.begin(), kFilePanelWords.end(), [&](std::string_view word) {
    return normalized.find(word) != std::string::npos;
  });
}

bool isTransientDialogOrPanelWindow(const AXElementRef& window) {
  auto role = stringAttribute(ax::kRole, window);
  // Only a role that was read and differs ends the test here. An unreadable role goes on to the
  // checks below, which can still recognize the window.
  if (role && *role != ax::kRoleWindow) return false;
  if (isFilePanelWindow(window)) return true;
  auto subrole = stringAttribute(ax::kSubrole, window);
  if (subrole &&
      (*subrole == ax::kSubroleDialog || *subrole == ax::kSubroleSystemDialog ||
       *subrole == ax::kSubroleFloatingWindow || *subrole == ax::kSubroleSystemFloatingWindow))
    return true;
  if (boolAttribute(ax::kModal, window).value_or(false)) return true;
  // These buttons are the last resort, for windows whose identifier, subrole and modal flag say
  // nothing. A close or minimize button alone rules the window out, even if it has a default
  // button too.
  const bool hasClose = accessibilityElementAttribute(ax::kCloseButton, window) != nullptr;
  const bool hasMinimize = accessibilityElementAttribute(ax::kMinimizeButton, window) != nullptr;
  const bool hasDefault = accessibilityElementAttribute(ax::kDefaultButton, window) != nullptr;
  const bool hasCancel = accessibilityElementAttribute(ax::kCancelButton, window) != nullptr;
  return !hasClose && !hasMinimize && (hasDefault || hasCancel);
}

AXElementRef activeSheetElement(const AXElementRef& window) {
  if (!window) return nullptr;
  if (hasRole(window, ax::kRoleSheet)) return window;
  // When several sheets are listed, the first one is taken. An empty or unreadable list falls back
  // to the direct children, which are searched one level deep.
  if (auto sheets = window->readElements(ax::kSheets).value; sheets && !sheets->empty())
    return sheets->front();
  if (auto children = window->readElements(ax::kChildren).value) {
    for (const auto& child : *children) {
      if (hasRole(child, ax::kRoleSheet)) return child;
    }
  }
  return nullptr;
}

bool hasActiveSheet(const AXElementRef& window) { return activeSheetElement(window) != nullptr; }

AXElementRef parentWindowForElement(const AXElementRef& element) {
  if (!element) return nullptr;
  if (hasRole(element, ax::kRoleWindow)) return element;
  // The element's own window attribute spares the climb; the parent chain is followed only when
  // that attribute is absent.
  if (AXElementRef window = accessibilityElementAttribute(ax::kWindow, element)) return window;
  AXElementRef current = element;
  for (int step = 0; step < kOwningWindowParentSteps; ++step) {
    AXElementRef parent = accessibilityElementAttribute(ax::kParent, current);
    if (!parent) return nullptr;
    if (hasRole(parent, ax::kRoleWindow)) return parent;
    current = parent;
  }
  return nullptr;
}

AXElementList eligibleWindowsForApp(const Accessibility& accessibility, Pid pid) {
  AXElementRef app = accessibility.applicationElement(pid);
  auto windows = app ? app->readElements(ax::kWindows).value : std::nullopt;
  if (!windows) return {};

  auto isCandidate = [](const AXElementRef& w) {
    return !isNestedAccessibilityWindow(w) && !isTransientDialogOrPanelWindow(w);
  };
  // Strict pass: only standard windows qualify. If none survives the checks, the second pass drops
  // the subrole condition but keeps the role, nesting and transient checks, so a dialog is never
  // admitted by the fallback.
  AXElementList chosen;
  for (const auto& w : *windows) {
    if (hasRole(w, ax::kRoleWindow) &&
        stringAttribute(ax::kSubrole, w) == ax::kSubroleStandardWindow && isCandidate(w))
      chosen.push_back(w);
  }
  if (chosen.empty()) {
    for (const auto& w : *windows) {
      if (hasRole(w, ax::kRoleWindow) && isCandidate(w)) chosen.push_back(w);
    }
  }

  // Numbers are read once; an unnumbered window sorts after every numbered one.
  std::vector<std::pair<WindowID, AXElementRef>> numbered;
  numbered.reserve(chosen.size());
  for (auto& w : chosen)
    numbered.emplace_back(windowID(w).value_or(std::numeric_limits<WindowID>::max()), w);
  // Stable sorting matters for windows without a number: they share the largest value as key and
  // keep the order in which the application listed them.
  std::stable_sort(numbered.begin(), numbered.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  AXElementList result;
  result.reserve(numbered.size());
  for (auto& entry : numbered) result.push_back(std::move(entry.second));
  return result;
}

Rect clampedDialogFrame(const Rect& dialog, const Rect& visibleFrame,
                        bool centerIfOffscreenOrFilePanel, double margin) {
  const Rect& f = dialog;
  const Rect& v = visibleFrame;
  // One small axis is enough to leave the dialog alone: a visible frame of 1920 by 100 already
  // returns it unchanged.
  if (v.width() <= kSmallestUsableExtent || v.height() <= kSmallestUsableExtent) return f;
  const Rect b = insetVisibleFrame(v, margin);
  const double w = std::min(f.width(), b.width());
  const double h = std::min(f.height(), b.height());
  const double t = kOutsideTolerance;
  // Up to one point beyond the inset frame still counts as inside, so a tiny deviation does not
  // move the dialog.
  const bool outside = f.minX() < b.minX() - t || f.maxX() > b.maxX() + t ||
                       f.minY() < b.minY() - t || f.maxY() > b.maxY() + t ||
                       f.width() > b.width() + t || f.height() > b.height() + t;
  if (!centerIfOffscreenOrFilePanel && !outside) return f;

  // The largest origin that keeps the far edge inside. A visible width of 1440 from 0 with margin
  // 24 gives bounds 24 to 1416, so a dialog 400 wide may start at 1016 at most; one found at 1200
  // moves there.
  const double maxX = std::max(b.minX(), b.maxX() - w);
  const double maxY = std::max(b.minY(), b.maxY() - h);
  double x = 0;
  double y = 0;
  if (centerIfOffscreenOrFilePanel) {
    x = std::round(v.midX() - w / 2);
    y = std::round(v.midY() - h / 2);
  } else {
    x = std::min(std::max(f.minX(), b.minX()), maxX);
    y = std::min(std::max(f.minY(), b.minY()), maxY);
  }
  // Rounding the centred origin can push it past the bounds, so it is clamped again. With a
  // visible height of 450 from 0 the inset is 22.5; a dialog cut to 405 centres at 22.5, rounds to
  // 23 and is brought back to 22.5.
  x = std::min(std::max(x, b.minX()), maxX);
  y = std::min(std::max(y, b.minY()), maxY);
  return Rect{x, y, w, h};
}

Rect adjustedParentWindowFrameForSheet(const Rect& parentFrame, const Rect& sheetFrame,
                                       const Rect& visibleFrame, double margin) {
  const Rect& v = visibleFrame;
  if (v.width() <= kSmallestUsableExtent || v.height() <= kSmallestUsableExtent) return parentFrame;
  const Rect b = insetVisibleFrame(v, margin);
  const Rect& s = sheetFrame;
  const double dx = shiftIntoBounds(b.minX(), b.maxX(), s.minX(), s.maxX(), v.midX());
  // The bounds test uses the sheet's rectangle, but the resulting shift is applied to the parent,
  // on the premise that the sheet travels with its window. A height of exactly 120 still gives no
  // vertical shift.
  const double dy = s.height() <= kSheetHeightMovingParent
                        ? 0
                        : shiftIntoBounds(b.minY(), b.maxY(), s.minY(), s.maxY(), v.midY());
  Rect moved = parentFrame;
  moved.origin.x += dx;
  moved.origin.y += dy;
  return moved;
}

}  // namespace tessellon
