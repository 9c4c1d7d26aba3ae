// Accessibility elements and observers over the simulated desktop. Every read
// looks at the model as it is now, so a closed window's element answers
// invalidElement like a real one; every call is recorded on the desktop.
#include "platform/sim/sim_ax.h"

#include <cmath>
#include <cstdio>
#include <functional>

#include "base/hash.h"
#include "platform/dispatch.h"

namespace tessellon {
namespace {

using ElementId = SimDesktop::ElementId;

// Up to six significant digits, without trailing zeros: 100.0 gives "100", 0.5 gives "0.5" and
// 1234567 gives "1.23457e+06". The record may therefore show a rounder number than the one the
// call carried.
std::string formatNumber(double v) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%g", v);
  return buffer;
}

// The value as the record of a write shows it. Strings are quoted, so the text "1" and the number
// 1 stay apart; a list shows only its length, and a value of none of these types reads "null".
std::string valueText(const AXValue& value) {
  if (const bool* b = value.asBool()) return *b ? "true" : "false";
  if (const double* n = value.asNumber()) return formatNumber(*n);
  if (const std::string* s = value.asString()) return "\"" + *s + "\"";
  if (const Point* p = value.asPoint())
    return "(" + formatNumber(p->x) + ", " + formatNumber(p->y) + ")";
  if (const Size* s = value.asSize())
    return "(" + formatNumber(s->width) + " x " + formatNumber(s->height) + ")";
  if (const AXElementRef* e = value.asElement()) return (*e)->debugDescription();
  if (const AXElementList* list = value.asElementList())
    return "[" + std::to_string(list->size()) + " elements]";
  return "null";
}

// Finds the part at `path` among a window's parts.
const SimUIElementSpec* partAt(const std::vector<SimUIElementSpec>& parts,
                               const std::vector<int>& path) {
  // Each index picks a part at the current level, then the walk goes down to that part's children:
  // {1, 0} is the first child of the second top-level part. An empty path gives null, since
  // nothing was picked. The result points into `parts`, so it must not be used after the window or
  // its parts change.
  const std::vector<SimUIElementSpec>* level = &parts;
  const SimUIElementSpec* found = nullptr;
  for (int index : path) {
    if (index < 0 || static_cast<size_t>(index) >= level->size()) return nullptr;
    found = &(*level)[static_cast<size_t>(index)];
    level = &found->children;
  }
  return found;
}

// The path of the first part (depth first) that `match` accepts.
std::optional<std::vector<int>> findPart(const std::vector<SimUIElementSpec>& parts,
                                         const std::function<bool(const SimUIElementSpec&)>& match,
                                         const std::vector<int>& prefix = {}) {
  // A part is tested before its children, and its whole subtree before the next sibling: with two
  // top-level parts, the first having one child, the order is {0}, {0, 0}, {1}. The path found is
  // in the form partAt takes, so it can go straight into an element's id.
  for (size_t i = 0; i < parts.size(); ++i) {
    std::vector<int> path = prefix;
    path.push_back(static_cast<int>(i));
    if (match(parts[i])) return path;
    if (auto inner = findPart(parts[i].children, match, path)) return inner;
  }
  return std::nullopt;
}

// `none` also means that the attribute names no button at all; readWindow relies on that to go on
// to its next branch.
SimButtonKind buttonFor(const std::string& attribute) {
  if (attribute == ax::kCloseButton) return SimButtonKind::close;
  if (attribute == ax::kMinimizeButton) return SimButtonKind::minimize;
  if (attribute == ax::kZoomButton) return SimButtonKind::zoom;
  if (attribute == ax::kDefaultButton) return SimButtonKind::defaultButton;
  if (attribute == ax::kCancelButton) return SimButtonKind::cancel;
  return SimButtonKind::none;
}

// Applies a forced answer; true when there was one.
bool applyOverride(const std::map<std::string, SimAttributeOverride>& overrides,
                   const std::string& attribute, AXValue& out, AXError& error) {
  // A forced error leaves `out` untouched; a forced value fills it and sets success. Either way
  // the caller must return `error` at once, or the model's own answer would replace the forced
  // one.
  auto it = overrides.find(attribute);
  if (it == overrides.end()) return false;
  if (const AXError* e = std::get_if<AXError>(&it->second)) {
    error = *e;
  } else {
    out = std::get<AXValue>(it->second);
    error = AXError::success;
  }
  return true;
}

}  // namespace

// Built from the id alone, so it still works for a closed window or when the desktop is gone. The
// part at path {0, 2} of window 7 reads "part 7/0/2".
std::string SimAXElement::debugDescription() const {
  switch (id_.kind) {
    case AXElementKind::systemWide:
      return "system-wide";
    case AXElementKind::application:
      return "application " + std::to_string(id_.pid);
    case AXElementKind::window:
      return "window " + std::to_string(id_.window);
    case AXElementKind::other: {
      std::string text = "part " + std::to_string(id_.window);
      for (int i : id_.path) text += "/" + std::to_string(i);
      return text;
    }
  }
  return "element";
}

// Common entry of all attribute reads: it takes hold of the desktop, records the call, checks
// trust and then hands over by kind of element. The record comes before the trust check, so
// refused reads show up in it too. Only a read after the desktop is gone leaves no record.
AXError SimAXElement::copyAttributeValue(const std::string& attribute, AXValue& out) const {
  auto d = desktop_.lock();
  if (!d) return AXError::invalidElement;
  d->record("ax", "read", attribute + " " + debugDescription());
  if (!d->trusted_) return AXError::apiDisabled;
  switch (id_.kind) {
    case AXElementKind::systemWide:
      if (attribute == ax::kRole) {
        out = AXValue(ax::kRoleSystemWide);
        return AXError::success;
      }
      if (attribute == ax::kFocusedApplication) {
        if (!d->frontmost_) return AXError::noValue;
        out = AXValue(d->makeElement(ElementId{AXElementKind::application, *d->frontmost_, 0, {}}));
        return AXError::success;
      }
      return AXError::attributeUnsupported;
    case AXElementKind::application:
      return readApplication(*d, attribute, out);
    case AXElementKind::window:
      return readWindow(*d, attribute, out);
    case AXElementKind::other:
      return readPart(*d, attribute, out);
  }
  // Reached only when the kind holds none of the enumerators above.
  return AXError::failure;
}

// Answers for an application element. `out` is written only when there is a value to give, so a
// caller must look at the returned error before using it.
AXError SimAXElement::readApplication(SimDesktop& d, const std::string& attribute,
                                      AXValue& out) const {
  const SimDesktop::App* app = d.findApp(id_.pid);
  // A process that is gone no longer answers, as on X11.
  if (!app || !app->responsive) return AXError::cannotComplete;
  AXError forced = AXError::success;
  // Forced answers come after the check above, so they cannot make an application that is gone or
  // not responding appear to answer.
  if (applyOverride(app->overrides, attribute, out, forced)) return forced;
  auto window = [&](uint32_t id) {
    return d.makeElement(ElementId{AXElementKind::window, id_.pid, id, {}});
  };
  if (attribute == ax::kRole) {
    out = AXValue(ax::kRoleApplication);
  } else if (attribute == ax::kTitle) {
    out = AXValue(app->spec.name);
  } else if (attribute == ax::kWindows || attribute == ax::kChildren) {
    AXElementList list;
    for (uint32_t id : d.listedWindowsOf(id_.pid)) list.push_back(window(id));
    out = AXValue(std::move(list));
  } else if (attribute == ax::kFocusedWindow || attribute == ax::kMainWindow) {
    // The focused and the main window are asked for separately, as the desktop may name different
    // ones; an application without the one asked for answers noValue, not an error about the
    // attribute.
    auto id = attribute == ax::kFocusedWindow ? d.focusedWindow(id_.pid) : d.mainWindow(id_.pid);
    if (!id) return AXError::noValue;
    out = AXValue(window(*id));
  } else if (attribute == ax::kFrontmost) {
    out = AXValue(d.frontmost_ == id_.pid);
  } else if (attribute == ax::kHidden) {
    out = AXValue(app->hidden);
  } else if (attribute == ax::kEnhancedUserInterface) {
    // Stays noValue until something has set it, so a caller can tell "never set" from false.
    if (!app->enhancedUserInterface) return AXError::noValue;
    out = AXValue(*app->enhancedUserInterface);
  } else {
    return AXError::attributeUnsupported;
  }
  return AXError::success;
}

// Answers for a window or a sheet. The window is looked up by process and number on every read,
// and its application must exist and respond before forced answers or the model are consulted.
AXError SimAXElement::readWindow(SimDesktop& d, const std::string& attribute, AXValue& out) const {
  const SimDesktop::Window* w = d.findWindow(id_.pid, id_.window);
  if (!w) return AXError::invalidElement;
  const SimDesktop::App* app = d.findApp(w->pid);
  if (!app) return AXError::invalidElement;
  if (!app->responsive) return AXError::cannotComplete;
  AXError forced = AXError::success;
  if (applyOverride(w->overrides, attribute, out, forced)) return forced;
  auto windowRef = [&](uint32_t id) {
    return d.makeElement(ElementId{AXElementKind::window, w->pid, id, {}});
  };
  auto optionalText = [&](const std::optional<std::string>& text) {
    if (!text) return AXError::noValue;
    out = AXValue(*text);
    return AXError::success;
  };
  // Sheets have no minimized, full-screen or maximized state: for them those three branches are
  // skipped and the read ends in attributeUnsupported at the bottom of the chain.
  const bool isSheet = w->sheetParent != 0;
  if (attribute == ax::kRole) {
    out = AXValue(w->spec.role);
  } else if (attribute == ax::kSubrole) {
    return optionalText(w->spec.subrole);
  } else if (attribute == ax::kTitle) {
    out = AXValue(w->spec.title.value_or(""));  // as X11 reads a window without a name
  } else if (attribute == ax::kIdentifier) {
    return optionalText(w->spec.identifier);
  } else if (attribute == ax::kPosition) {
    out = AXValue(w->frame.origin);
  } else if (attribute == ax::kSize) {
    out = AXValue(w->frame.size);
  } else if (attribute == ax::kMinimized && !isSheet) {
    out = AXValue(w->minimized);
  } else if (attribute == ax::kFullScreen && !isSheet) {
    out = AXValue(w->fullScreen);
  } else if (attribute == ax::kMaximized && !isSheet) {
    out = AXValue(false);  // the simulated desktop has no maximized state
  } else if (attribute == ax::kModal) {
    out = AXValue(w->spec.modal);
  } else if (attribute == ax::kMain) {
    out = AXValue(d.mainWindow(w->pid) == w->id);
  } else if (attribute == ax::kFocused) {
    // Two conditions: the window is its application's focused one, and that application is
    // frontmost. The focused window of a background application thus reads false here, although
    // the application still names it under kFocusedWindow.
    out = AXValue(d.focusedWindow(w->pid) == w->id && d.frontmost_ == w->pid);
  } else if (attribute == ax::kParent) {
    out = isSheet ? AXValue(windowRef(w->sheetParent))
                  : AXValue(d.makeElement(SimDesktop::appElement(w->pid)));
  } else if (attribute == ax::kWindow || attribute == ax::kTopLevelUIElement) {
    // A sheet answers with the window it is attached to, any other window with itself.
    out = AXValue(windowRef(isSheet ? w->sheetParent : w->id));
  } else if (attribute == ax::kSheets) {
    AXElementList list;
    for (uint32_t id : w->sheets) list.push_back(windowRef(id));
    out = AXValue(std::move(list));
  } else if (attribute == ax::kChildren) {
    // Parts come first, then sheets. A part's id is its index path, so the i-th top-level part
    // gets the path {i}; the sheets are windows with numbers of their own.
    AXElementList list;
    for (size_t i = 0; i < w->parts.size(); ++i)
      list.push_back(
          d.makeElement(ElementId{AXElementKind::other, w->pid, w->id, {static_cast<int>(i)}}));
    for (uint32_t id : w->sheets) list.push_back(windowRef(id));
    out = AXValue(std::move(list));
  } else if (SimButtonKind kind = buttonFor(attribute); kind != SimButtonKind::none) {
    // The button may sit at any depth among the parts. A window without one answers noValue, which
    // keeps it apart from an attribute that windows do not know.
    auto path = findPart(w->parts, [kind](const SimUIElementSpec& p) { return p.button == kind; });
    if (!path) return AXError::noValue;
    out = AXValue(d.makeElement(ElementId{AXElementKind::other, w->pid, w->id, *path}));
  } else if (attribute == ax::kTitleUIElement) {
    auto path = findPart(w->parts, [](const SimUIElementSpec& p) { return p.isTitleElement; });
    if (!path) return AXError::noValue;
    out = AXValue(d.makeElement(ElementId{AXElementKind::other, w->pid, w->id, *path}));
  } else {
    return AXError::attributeUnsupported;
  }
  return AXError::success;
}

// Answers for a part inside a window. The element holds just the window's number and an index
// path, which is followed anew on each read; a path that leads nowhere any more gives
// invalidElement.
AXError SimAXElement::readPart(SimDesktop& d, const std::string& attribute, AXValue& out) const {
  const SimDesktop::Window* w = d.findWindow(id_.pid, id_.window);
  if (!w) return AXError::invalidElement;
  const SimDesktop::App* app = d.findApp(w->pid);
  if (!app) return AXError::invalidElement;
  if (!app->responsive) return AXError::cannotComplete;
  const SimUIElementSpec* part = partAt(w->parts, id_.path);
  if (!part) return AXError::invalidElement;
  auto optionalText = [&](const std::optional<std::string>& text) {
    if (!text) return AXError::noValue;
    out = AXValue(*text);
    return AXError::success;
  };
  auto optionalNumber = [&](const std::optional<double>& number) {
    if (!number) return AXError::noValue;
    out = AXValue(*number);
    return AXError::success;
  };
  if (attribute == ax::kRole) {
    out = AXValue(part->role);
  } else if (attribute == ax::kSubrole) {
    return optionalText(part->subrole);
  } else if (attribute == ax::kTitle) {
    return optionalText(part->title);
  } else if (attribute == ax::kValue) {
    // A part with both a number and a text answers with the number.
    if (part->numberValue) return optionalNumber(part->numberValue);
    return optionalText(part->value);
  } else if (attribute == ax::kMinValue) {
    return optionalNumber(part->minValue);
  } else if (attribute == ax::kMaxValue) {
    return optionalNumber(part->maxValue);
  } else if (attribute == ax::kDescription) {
    return optionalText(part->description);
  } else if (attribute == ax::kPosition || attribute == ax::kSize) {
    if (!part->frameInWindow) return AXError::noValue;
    if (attribute == ax::kSize) {
      out = AXValue(part->frameInWindow->size);
    } else {
      // Part frames are kept relative to the window, so the part moves with it: a part at (10, 20)
      // in a window at (100, 50) reads (110, 70). The size needs no such shift.
      out = AXValue(Point{w->frame.origin.x + part->frameInWindow->origin.x,
                          w->frame.origin.y + part->frameInWindow->origin.y});
    }
  } else if (attribute == ax::kParent) {
    // Dropping the last index gives the parent: {2, 0} becomes {2}, and {2} becomes empty, which
    // stands for the window itself. Stepping back from the end is allowed because partAt has
    // already refused an empty path.
    std::vector<int> parentPath(id_.path.begin(), id_.path.end() - 1);
    out = parentPath.empty()
              ? AXValue(d.makeElement(ElementId{AXElementKind::window, w->pid, w->id, {}}))
              : AXValue(d.makeElement(ElementId{AXElementKind::other, w->pid, w->id, parentPath}));
  } else if (attribute == ax::kWindow || attribute == ax::kTopLevelUIElement) {
    out = AXValue(d.makeElement(ElementId{AXElementKind::window, w->pid, w->id, {}}));
  } else if (attribute == ax::kChildren) {
    AXElementList list;
    for (size_t i = 0; i < part->children.size(); ++i) {
      std::vector<int> path = id_.path;
      path.push_back(static_cast<int>(i));
      list.push_back(d.makeElement(ElementId{AXElementKind::other, w->pid, w->id, path}));
    }
    out = AXValue(std::move(list));
  } else {
    return AXError::attributeUnsupported;
  }
  return AXError::success;
}

// Entry of all attribute writes, with the same order of checks as copyAttributeValue. The record
// holds the value as asked for, before any rounding or refusal; only applications and windows take
// writes.
AXError SimAXElement::setAttributeValue(const std::string& attribute, const AXValue& value) const {
  auto d = desktop_.lock();
  if (!d) return AXError::invalidElement;
  d->record("ax", "set", attribute + " " + debugDescription() + " = " + valueText(value));
  if (!d->trusted_) return AXError::apiDisabled;
  switch (id_.kind) {
    case AXElementKind::application:
      return writeApplication(*d, attribute, value);
    case AXElementKind::window:
      return writeWindow(*d, attribute, value);
    case AXElementKind::systemWide:
    case AXElementKind::other:
      return AXError::attributeUnsupported;
  }
  return AXError::failure;
}

// Writes to a window or sheet. Success means that the write was accepted, not that the frame has
// changed: it may be ignored or land later, so a caller that depends on the result has to read it
// back.
AXError SimAXElement::writeWindow(SimDesktop& d, const std::string& attribute,
                                  const AXValue& value) const {
  SimDesktop::Window* w = d.findWindow(id_.pid, id_.window);
  if (!w) return AXError::invalidElement;
  SimDesktop::App* app = d.findApp(w->pid);
  if (!app) return AXError::invalidElement;
  if (!app->responsive) return AXError::cannotComplete;
  if (attribute == ax::kPosition || attribute == ax::kSize) {
    if (!ax::isValidFrameWrite(attribute, value)) return AXError::illegalArgument;
    const Point* point = value.asPoint();
    const Size* size = value.asSize();
    // A full-screen window stays on its screen, as X11 window managers keep
    // it (and the X11 backend sends them no write for it).
    if (w->fullScreen) {
      // The "ignored" entry follows the "set" entry of the same call, so the record tells a
      // dropped write from one that was applied although both return success.
      d.record("ax", "ignored", attribute + " " + debugDescription());
      return AXError::success;
    }
    // Some applications ignore a write and still report success.
    if (w->ignoreWrites > 0) {
      // Counts down once per dropped write: with 2, the next two position or size writes are lost
      // and the third is applied. Writes to a full-screen window return earlier and do not use up
      // the count.
      --w->ignoreWrites;
      d.record("ax", "ignored", attribute + " " + debugDescription());
      return AXError::success;
    }
    uint32_t id = w->id;
    // The screen's pixels are whole points: each coordinate and side lands
    // rounded, as the X11 backend writes them.
    const Point p = point ? Point{std::round(point->x), std::round(point->y)} : Point{};
    const Size s = size ? Size{std::round(size->width), std::round(size->height)} : Size{};
    // The write may run after the window or the desktop is gone, so it holds a weak reference and
    // the window's ids, never `w` itself. It looks both up again and does nothing when either is
    // missing.
    auto apply = [weak = std::weak_ptr<SimDesktop>(d.shared_from_this()), pid = w->pid, id,
                  isPosition = attribute == ax::kPosition, p, s] {
      auto self = weak.lock();
      if (!self) return;
      SimDesktop::Window* target = self->findWindow(pid, id);
      if (!target) return;
      // Starts from the frame at the time the write lands and replaces just one half of it. A
      // position and a size write that wait at the same time therefore do not undo each other.
      Rect frame = target->frame;
      if (isPosition)
        frame.origin = p;
      else
        frame.size = s;
      self->applyFrame(*target, frame);
    };
    // Size writes wait for the longer of the two delays: with a writeDelay of 0.1 and a
    // sizeWriteDelay of 0.3, a size lands after 0.3 and a position after 0.1. A position sent
    // after a size can thus land before it.
    const double delay =
        attribute == ax::kSize ? std::max(w->writeDelay, w->sizeWriteDelay) : w->writeDelay;
    // Without a delay the frame is changed before the call returns, so a read straight afterwards
    // sees it.
    if (delay > 0)
      d.queue_->asyncAfter(delay, apply);
    else
      apply();
    return AXError::success;
  }
  const bool* flag = value.asBool();
  if (attribute == ax::kMinimized || attribute == ax::kFullScreen || attribute == ax::kMain ||
      attribute == ax::kFocused) {
    // A value that is not a boolean is refused before anything in the model changes.
    if (!flag) return AXError::illegalArgument;
    if (w->sheetParent && (attribute == ax::kMinimized || attribute == ax::kFullScreen))
      return AXError::attributeUnsupported;
    // Only writing true needs the window to be on a desktop that is shown. Writing false to main
    // or focused changes nothing and still reports success, since a window gives these up only
    // when another takes them.
    if ((attribute == ax::kMain || attribute == ax::kFocused) && *flag && !d.isOnCurrentDesktop(*w))
      return AXError::cannotComplete;
    if (attribute == ax::kMinimized) d.setMinimized(w->id, *flag);
    if (attribute == ax::kFullScreen) d.setFullScreen(w->id, *flag);
    // As on X11: a focused window is the active one, so its application
    // becomes frontmost; a main window comes to the front.
    if (attribute == ax::kMain && *flag) d.makeMain(w->id);
    if (attribute == ax::kFocused && *flag) d.focusWindow(w->id);
    return AXError::success;
  }
  return AXError::attributeUnsupported;
}

// Writes to an application: which window is focused or main, and its frontmost, hidden and
// enhanced-interface flags. An application that is gone or not responding refuses them all with
// cannotComplete.
AXError SimAXElement::writeApplication(SimDesktop& d, const std::string& attribute,
                                       const AXValue& value) const {
  SimDesktop::App* app = d.findApp(id_.pid);
  if (!app || !app->responsive) return AXError::cannotComplete;
  if (attribute == ax::kFocusedWindow || attribute == ax::kMainWindow) {
    const AXElementRef* element = value.asElement();
    // The value must be an element of the simulated kind that names a window of this same
    // application. A missing element, an application or part element, or another process's window
    // is an illegalArgument; a window closed since gives invalidElement below.
    auto* sim = element ? dynamic_cast<const SimAXElement*>(element->get()) : nullptr;
    if (!sim || sim->id_.kind != AXElementKind::window || sim->id_.pid != id_.pid)
      return AXError::illegalArgument;
    const SimDesktop::Window* target = d.findWindow(sim->id_.pid, sim->id_.window);
    if (!target) return AXError::invalidElement;
    // As on X11: no window on a desktop not shown is brought forward.
    if (!d.isOnCurrentDesktop(*target)) return AXError::cannotComplete;
    if (attribute == ax::kFocusedWindow)
      d.focusWindow(sim->id_.window);
    else
      d.makeMain(sim->id_.window);
    return AXError::success;
  }
  const bool* flag = value.asBool();
  if (attribute == ax::kFrontmost || attribute == ax::kHidden ||
      attribute == ax::kEnhancedUserInterface) {
    if (!flag) return AXError::illegalArgument;
    if (attribute == ax::kFrontmost && *flag) {
      // As on X11, only through a window it lists.
      if (d.listedWindowsOf(id_.pid).empty()) return AXError::cannotComplete;
      // Only true acts here. Writing false to kFrontmost is accepted without change, whereas
      // kHidden below acts on both values.
      d.activateAsUser(id_.pid);
    }
    if (attribute == ax::kHidden) *flag ? d.hideApplication(id_.pid) : d.unhideApplication(id_.pid);
    if (attribute == ax::kEnhancedUserInterface) app->enhancedUserInterface = *flag;
    return AXError::success;
  }
  return AXError::attributeUnsupported;
}

// Windows take only the raise action and parts only the press action, the latter when the part is
// a button. Applications and the system-wide element support none. As with reads and writes, the
// call is recorded before trust is checked.
AXError SimAXElement::performAction(const std::string& action) const {
  auto d = desktop_.lock();
  if (!d) return AXError::invalidElement;
  d->record("ax", "action", action + " " + debugDescription());
  if (!d->trusted_) return AXError::apiDisabled;
  // Looked up before the kind is known; null is an error only in the window and part branches,
  // which test it themselves before use.
  SimDesktop::Window* w = d->findWindow(id_.pid, id_.window);
  if (id_.kind == AXElementKind::window) {
    if (!w) return AXError::invalidElement;
    if (action != ax::kRaise) return AXError::actionUnsupported;
    SimDesktop::App* app = d->findApp(w->pid);
    if (!app) return AXError::invalidElement;
    if (!app->responsive) return AXError::cannotComplete;
    if (!d->isOnCurrentDesktop(*w)) return AXError::cannotComplete;
    // Raising brings the window in front and makes it its application's main
    // window; it takes focus only in the frontmost application, where X11
    // activates it, and so restores it when it is minimized.
    if (w->minimized && d->frontmost_ == w->pid) {
      d->focusWindow(w->id);
      return AXError::success;
    }
    d->bringToFront(w->id);
    d->setFocus(*app, w->id, d->frontmost_ == w->pid, true);
    return AXError::success;
  }
  if (id_.kind == AXElementKind::other) {
    if (!w) return AXError::invalidElement;
    const SimUIElementSpec* part = partAt(w->parts, id_.path);
    if (!part) return AXError::invalidElement;
    // Copied first: closing the window frees the window and its parts.
    const SimButtonKind button = part->button;
    // Taken now for the same reason as the button: after the calls below, `w` and `part` may no
    // longer be valid.
    const uint32_t window = w->id;
    if (action != ax::kPress || button == SimButtonKind::none) return AXError::actionUnsupported;
    if (button == SimButtonKind::close)
      d->closeWindow(window);
    else if (button == SimButtonKind::minimize)
      d->setMinimized(window, true);
    return AXError::success;
  }
  return AXError::actionUnsupported;
}

// Answers from the stored id, so it works for a closed window and even without a desktop, when
// just the record is skipped. The system-wide element belongs to no process and leaves `pid`
// unchanged.
AXError SimAXElement::getPid(int32_t& pid) const {
  if (auto d = desktop_.lock()) d->record("ax", "getPid", debugDescription());
  if (id_.kind == AXElementKind::systemWide) return AXError::illegalArgument;
  pid = id_.pid;
  return AXError::success;
}

std::optional<uint32_t> SimAXElement::windowNumber() const {
  // Elements that are not windows return here, before the call is recorded.
  if (id_.kind != AXElementKind::window || id_.window == 0) return std::nullopt;
  auto d = desktop_.lock();
  if (!d) return std::nullopt;
  d->record("ax", "windowNumber", debugDescription());
  // A closed window's element still carries its number.
  const SimDesktop::Window* w = d->findWindow(id_.pid, id_.window);
  // Only a window that still exists can be marked as having no number; for a closed one `w` is
  // null and the stored number is returned.
  if (w && !w->spec.hasWindowNumber) return std::nullopt;
  return id_.window;
}

// Equal means the same id on the same desktop. Neither weak pointer ordering before the other
// shows that both share one owner, which still holds after the desktop is gone; comparing locked
// pointers would then find null on both sides, even for two different desktops.
bool SimAXElement::isEqual(const AXElement& other) const {
  auto* sim = dynamic_cast<const SimAXElement*>(&other);
  return sim && sim->id_ == id_ && !desktop_.owner_before(sim->desktop_) &&
         !sim->desktop_.owner_before(desktop_);
}

// Mixes the same id fields that isEqual compares, so equal elements hash alike. The desktop is
// left out: the same id on two desktops gets one hash, and isEqual tells them apart. A new field
// in the comparison may be left out here, but nothing may be hashed that isEqual ignores.
size_t SimAXElement::hashValue() const {
  size_t h = std::hash<int>()(static_cast<int>(id_.kind));
  hashCombine(h, std::hash<int32_t>()(id_.pid));
  hashCombine(h, std::hash<uint32_t>()(id_.window));
  for (int i : id_.path) hashCombine(h, std::hash<int>()(i));
  return h;
}

// ----- Observers -----

AXError SimAXObserver::addNotification(const AXElementRef& element,
                                       const std::string& notification) {
  auto d = desktop_.lock();
  if (!d) return AXError::invalidElement;
  auto* sim = element ? dynamic_cast<const SimAXElement*>(element.get()) : nullptr;
  d->record("ax", "addNotification",
            notification + " " + (element ? element->debugDescription() : std::string("null")));
  if (!d->trusted_) return AXError::apiDisabled;
  // Refuses a null element, one of another implementation and one from a different desktop, whose
  // ids would mean nothing here.
  if (!sim || !sim->belongsTo(d.get())) return AXError::illegalArgument;
  if (!ax::isDesktopNotification(notification) && notification != ax::kSheetCreated)
    return AXError::notificationUnsupported;
  const auto& id = sim->id();
  // As on X11, only a window that is gone is refused: an element of another
  // application (or of none) is taken, and never posts to this observer.
  if (id.kind != AXElementKind::application && !d->findWindow(id.pid, id.window))
    return AXError::invalidElement;
  // Compared by id, so a second element object for the same window counts as the same
  // registration. One element may still be registered for several notifications.
  for (const auto& r : registrations_)
    if (r.first == id && r.second == notification) return AXError::notificationAlreadyRegistered;
  registrations_.emplace_back(id, notification);
  return AXError::success;
}

// Unlike adding, this works without the desktop or trust and does not ask whether the window still
// exists, so registrations of closed windows can be cleaned up.
AXError SimAXObserver::removeNotification(const AXElementRef& element,
                                          const std::string& notification) {
  auto d = desktop_.lock();
  if (d)
    d->record("ax", "removeNotification",
              notification + " " + (element ? element->debugDescription() : std::string("null")));
  auto* sim = element ? dynamic_cast<const SimAXElement*>(element.get()) : nullptr;
  if (!sim) return AXError::illegalArgument;
  // The size before and after tells whether a registration matched.
  auto before = registrations_.size();
  std::erase_if(registrations_,
                [&](const auto& r) { return r.first == sim->id() && r.second == notification; });
  return registrations_.size() < before ? AXError::success : AXError::notificationNotRegistered;
}

void SimAXObserver::scheduleOnMainLoop() {
  if (auto d = desktop_.lock()) d->record("ax", "scheduleObserver", std::to_string(pid_));
  scheduled_ = true;
}

void SimAXObserver::unscheduleFromMainLoop() {
  if (auto d = desktop_.lock()) d->record("ax", "unscheduleObserver", std::to_string(pid_));
  // Makes deliveries already queued stale. One queued at generation 0 finds 1 when it runs and is
  // dropped, even if the observer has been scheduled again in between; the scheduled flag alone
  // would let it through.
  if (scheduled_) ++generation_;
  scheduled_ = false;
}

// Queues the callback when this observer is registered for exactly this receiver and notification.
// True means queued, not heard: the observer may be gone or unscheduled before the queue gets to
// it.
bool SimAXObserver::deliver(const SimDesktop::ElementId& receiver, const AXElementRef& subject,
                            const std::string& notification) {
  // Only its own process's news, whatever elements it registered.
  if (!scheduled_ || !callback_ || receiver.pid != pid_) return false;
  for (const auto& r : registrations_) {
    if (r.first == receiver && r.second == notification) {
      auto d = desktop_.lock();
      if (!d) return false;
      // A queued delivery must not keep the observer alive, so it holds a weak reference. The
      // subject is held by value, so its element lasts until the callback has run.
      std::weak_ptr<SimAXObserver> weak = weak_from_this();
      d->queue_->async([weak, generation = generation_, subject, notification] {
        auto self = weak.lock();
        // All conditions are checked again at run time, since the observer may have been released,
        // unscheduled or rescheduled while the delivery waited.
        if (!self || !self->scheduled_ || self->generation_ != generation) return;
        self->callback_(subject, notification);
      });
      return true;
    }
  }
  return false;
}

// ----- The entry -----

std::string SimAccessibility::missingTrustReason() const {
  // Empty while the process is trusted. Asking for the reason is not recorded, unlike
  // isProcessTrusted.
  return desktop_->trusted_ ? std::string() : desktop_->missingTrustReason_;
}

bool SimAccessibility::isProcessTrusted() const {
  desktop_->record("ax", "isProcessTrusted", desktop_->trusted_ ? "true" : "false");
  return desktop_->trusted_;
}

AXElementRef SimAccessibility::systemWideElement() const {
  desktop_->record("ax", "systemWideElement", "");
  return desktop_->makeElement(ElementId{AXElementKind::systemWide, 0, 0, {}});
}

// The process id is not checked here; an element for a process that does not exist answers
// cannotComplete when it is read.
AXElementRef SimAccessibility::applicationElement(int32_t pid) const {
  desktop_->record("ax", "applicationElement", std::to_string(pid));
  return desktop_->makeElement(SimDesktop::appElement(pid));
}

// As on X11, a number that names no window gives an element that reads invalidElement.
AXElementRef SimAccessibility::windowElement(uint32_t window) const {
  // Finds the owner by number alone, because the id needs the process as well. An unknown number
  // gets process 0.
  const SimDesktop::Window* w = desktop_->findWindow(window);
  return desktop_->makeElement(ElementId{AXElementKind::window, w ? w->pid : 0, window, {}});
}

AXResult<AXObserverRef> SimAccessibility::createObserver(int32_t pid, AXObserverCallback callback) {
  desktop_->record("ax", "createObserver", std::to_string(pid));
  AXResult<AXObserverRef> result;
  // Trust is tested first, so an untrusted caller gets apiDisabled even for a process id that
  // would be refused anyway.
  if (!desktop_->trusted_) {
    result.error = AXError::apiDisabled;
  } else if (pid <= 0 || desktop_->observerCreationFails_.count(pid)) {
    // As on X11, a process id of no application gives an observer that never hears anything.
    result.error = AXError::illegalArgument;
  } else {
    auto observer = std::make_shared<SimAXObserver>(desktop_, pid, std::move(callback));
    // The desktop has to know the observer before it can pass it any news; the caller gets the
    // same object in the result.
    desktop_->registerObserver(observer);
    result.error = AXError::success;
    result.value = observer;
  }
  return result;
}

}  // namespace tessellon
