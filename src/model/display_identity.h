// Display identity: the descriptor of a connected screen, finding the screen of
// a stored descriptor, the two fingerprints by which display changes are
// noticed, the usable frame under the menu bar, and slot ids made unique across
// a layout's canvases. Every call reads the current screen list afresh.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "model/display_layout.h"
#include "platform/screens.h"

namespace tessellon {

// id: the display's UUID text, else "display-<number>"; the pixel size is the
// screen's device size, else its frame size, rounded half away from zero.
TessellonDisplayDescriptor screenDisplayDescriptor(const ScreenInfo& screen);

// In the order of the screen list.
std::vector<TessellonDisplayDescriptor> currentDisplayDescriptors(
    const Screens& source = screens());

// The main screen's descriptor, else the first display's, else none.
std::optional<TessellonDisplayDescriptor> mainDisplayDescriptor(const Screens& source = screens());

// "id|name|WxH" per display, sorted, joined with ";".
std::string currentScreenConfigurationFingerprint(const Screens& source = screens());

// "id|frame=x,y,w,h|visible=x,y,w,h" per display over integral rectangles,
// sorted, joined with ";".
std::string currentScreenGeometryFingerprint(const Screens& source = screens());

// The first screen with the descriptor's id, else the first with its name and
// pixel size, else none.
std::optional<ScreenInfo> screenMatching(const TessellonDisplayDescriptor& descriptor,
                                         const std::vector<ScreenInfo>& screens);
std::optional<ScreenInfo> screenMatching(const TessellonDisplayDescriptor& descriptor,
                                         const Screens& source = screens());

// The menu bar's lower edge: one point above the visible frame when the
// screen has a menu bar strip (ScreenInfo::hasMenuBarStrip) and the menu bar
// takes more than 10 points above it.
double menuBarBottom(const ScreenInfo& screen);

// The area layouts fill: the visible frame, one point taller up to the menu
// bar's lower edge in the same case.
Rect effectiveVisibleFrame(const ScreenInfo& screen);

// The first occurrence of an id keeps it; every repeat gets the next id above
// all ids in use. Nothing else changes.
std::vector<DisplayLayout> globallyUniqueSlotIDs(std::vector<DisplayLayout> canvases);

}  // namespace tessellon
