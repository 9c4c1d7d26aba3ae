// The persistent identity of a window and the list of an application's
// windows as offered for choosing. The fingerprint (identifier, title, role
// and subrole, each trimmed and lower-cased, joined by "|") is what layouts
// store for a group's preferred window order and a sub-slot's pinned window,
// so its format never changes; on X11 the identifier is the window's
// WM_WINDOW_ROLE and role and subrole keep their accessibility words.
#pragma once

#include <string>
#include <vector>

#include "model/window_records.h"
#include "platform/ax.h"

namespace tessellon {

class AppLookup;
class WindowServer;

// Four lower-cased trimmed fields joined by "|"; absent attributes are empty
// fields, so an unreadable window gives "|||".
std::string windowFingerprint(const AXElementRef& window);

// The eligible windows of the application of that name (ascending window
// number) with their numbered display titles and fingerprints. Empty when the
// application does not run or has no process id; a window without a number is
// left out after it has taken part in the numbering.
std::vector<AppWindowDescriptor> windowDescriptors(const std::string& appName,
                                                   const Accessibility& accessibility,
                                                   const AppLookup& lookup,
                                                   const WindowServer& windowServer,
                                                   bool inspectTitleBar = true);

}  // namespace tessellon
