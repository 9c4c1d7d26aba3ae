// Window properties and geometry: parsers of get-property replies (for the
// asynchronous reads of the window cache) and small synchronous readers built
// on them. Each returns nothing when the window or property is gone.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/x11/x11_connection.h"

namespace tessellon {

// EWMH request words: the source indication of a pager-like tool, and the
// _NET_WM_STATE actions.
inline constexpr uint32_t kSourcePager = 2;
inline constexpr uint32_t kStateRemove = 0;
inline constexpr uint32_t kStateAdd = 1;
// _NET_WM_DESKTOP of a window shown on every desktop.
inline constexpr uint32_t kAllDesktops = 0xFFFFFFFF;

// Sends a client message about `window` to the root window, where the window
// manager listens (SubstructureRedirect); the request's sequence number.
unsigned int sendToRoot(X11Connection& x, xcb_window_t window, xcb_atom_t type, uint32_t d0,
                        uint32_t d1 = 0, uint32_t d2 = 0, uint32_t d3 = 0, uint32_t d4 = 0);

struct XRect;

// Properties we read are small; 1 MiB bounds a hostile client's.
constexpr uint32_t kMaxPropertyLongs = 256 * 1024;

// Sends a get-property request for the whole property (bounded as above), or
// for what follows its first `offset` 32-bit items.
xcb_get_property_cookie_t requestProperty(X11Connection& x, xcb_window_t window,
                                          xcb_atom_t property, xcb_atom_t type = XCB_ATOM_ANY,
                                          uint32_t offset = 0);

// 32-bit items of a property reply (CARDINAL, WINDOW, ATOM); empty when absent.
std::vector<uint32_t> cardinalsOf(const xcb_get_property_reply_t* reply);
// The same items where they lie in the reply, valid while it lives.
std::span<const uint32_t> cardinalsIn(const xcb_get_property_reply_t* reply);
// A text property in UTF-8, up to its first NUL: STRING is Latin-1,
// `compoundText` (the connection's COMPOUND_TEXT atom) is decoded, anything
// else is taken as UTF-8 with invalid bytes replaced.
std::optional<std::string> textOf(const xcb_get_property_reply_t* reply, xcb_atom_t compoundText);
// WM_CLASS as (instance, class), each in UTF-8.
std::optional<std::pair<std::string, std::string>> wmClassOf(const xcb_get_property_reply_t* reply);

// At most `maxLongs` items: a property larger by nature (a window's icons)
// is read with its own bound.
std::vector<uint32_t> readCardinals(X11Connection& x, xcb_window_t window, xcb_atom_t property,
                                    xcb_atom_t type = XCB_ATOM_ANY,
                                    uint32_t maxLongs = kMaxPropertyLongs);
std::optional<std::string> readText(X11Connection& x, xcb_window_t window, xcb_atom_t property);
// The raw bytes of an 8-bit property.
std::vector<uint8_t> readBytes(X11Connection& x, xcb_window_t window, xcb_atom_t property);
std::optional<std::pair<std::string, std::string>> readWmClass(X11Connection& x,
                                                               xcb_window_t window);

// The window's rectangle in root coordinates (without its border), or nothing.
std::optional<XRect> rootGeometry(X11Connection& x, xcb_window_t window);

// Whether the window is currently mapped (viewable).
bool isViewable(X11Connection& x, xcb_window_t window);

}  // namespace tessellon
