// Small synchronous readers of window properties and geometry, shared by the
// X11 backend's parts. Each returns nothing when the window or property is gone.
#pragma once

#include "platform/x11/x11_connection.h"

#include <optional>
#include <string>
#include <vector>

namespace tessellon {

struct XRect;

// 32-bit items of a property (CARDINAL, WINDOW, ATOM); empty when absent.
std::vector<uint32_t> readCardinals(X11Connection& x, xcb_window_t window, xcb_atom_t property,
                                    xcb_atom_t type = XCB_ATOM_ANY);

// A text property: UTF8_STRING or STRING (Latin-1 converted to UTF-8).
std::optional<std::string> readText(X11Connection& x, xcb_window_t window, xcb_atom_t property);

// The raw bytes of an 8-bit property.
std::vector<uint8_t> readBytes(X11Connection& x, xcb_window_t window, xcb_atom_t property);

// WM_CLASS as (instance, class).
std::optional<std::pair<std::string, std::string>> readWmClass(X11Connection& x,
                                                               xcb_window_t window);

// The window's rectangle in root coordinates (without its border), or nothing.
std::optional<XRect> rootGeometry(X11Connection& x, xcb_window_t window);

// Whether the window is currently mapped (viewable).
bool isViewable(X11Connection& x, xcb_window_t window);

}  // namespace tessellon
