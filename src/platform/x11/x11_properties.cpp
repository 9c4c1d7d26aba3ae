// Property and geometry readers over xcb.
#include "platform/x11/x11_properties.h"

#include "platform/x11/x11_geometry.h"

#include <cstdlib>
#include <cstring>

namespace tessellon {
namespace {

struct PropertyReply {
  xcb_get_property_reply_t* reply = nullptr;
  ~PropertyReply() { free(reply); }
};

// Properties we read are small; 1 MiB bounds a hostile client's.
constexpr uint32_t kMaxLongs = 256 * 1024;

void fetch(X11Connection& x, xcb_window_t w, xcb_atom_t property, xcb_atom_t type,
           PropertyReply& out) {
  out.reply = xcb_get_property_reply(
      x.xcb(), xcb_get_property(x.xcb(), 0, w, property, type, 0, kMaxLongs), nullptr);
}

}  // namespace

std::vector<uint32_t> readCardinals(X11Connection& x, xcb_window_t window, xcb_atom_t property,
                                    xcb_atom_t type) {
  PropertyReply r;
  fetch(x, window, property, type, r);
  if (!r.reply || r.reply->format != 32 || r.reply->type == XCB_ATOM_NONE) return {};
  int length = xcb_get_property_value_length(r.reply) / 4;
  auto* values = static_cast<const uint32_t*>(xcb_get_property_value(r.reply));
  return std::vector<uint32_t>(values, values + length);
}

std::optional<std::string> readText(X11Connection& x, xcb_window_t window, xcb_atom_t property) {
  PropertyReply r;
  fetch(x, window, property, XCB_ATOM_ANY, r);
  if (!r.reply || r.reply->type == XCB_ATOM_NONE || r.reply->format != 8) return std::nullopt;
  int length = xcb_get_property_value_length(r.reply);
  const char* bytes = static_cast<const char*>(xcb_get_property_value(r.reply));
  std::string text(bytes, static_cast<size_t>(length));
  if (auto nul = text.find('\0'); nul != std::string::npos) text.resize(nul);
  if (r.reply->type == XCB_ATOM_STRING) {
    std::string utf8;  // Latin-1 to UTF-8
    for (unsigned char c : text) {
      if (c < 0x80) {
        utf8 += static_cast<char>(c);
      } else {
        utf8 += static_cast<char>(0xc0 | (c >> 6));
        utf8 += static_cast<char>(0x80 | (c & 0x3f));
      }
    }
    return utf8;
  }
  return text;
}

std::vector<uint8_t> readBytes(X11Connection& x, xcb_window_t window, xcb_atom_t property) {
  PropertyReply r;
  fetch(x, window, property, XCB_ATOM_ANY, r);
  if (!r.reply || r.reply->format != 8) return {};
  auto* bytes = static_cast<const uint8_t*>(xcb_get_property_value(r.reply));
  return std::vector<uint8_t>(bytes, bytes + xcb_get_property_value_length(r.reply));
}

std::optional<std::pair<std::string, std::string>> readWmClass(X11Connection& x,
                                                               xcb_window_t window) {
  PropertyReply r;
  fetch(x, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, r);
  if (!r.reply || r.reply->format != 8) return std::nullopt;
  int length = xcb_get_property_value_length(r.reply);
  if (length <= 0) return std::nullopt;
  std::string raw(static_cast<const char*>(xcb_get_property_value(r.reply)),
                  static_cast<size_t>(length));
  size_t nul = raw.find('\0');
  std::string instance = raw.substr(0, nul);
  std::string cls;
  if (nul != std::string::npos) {
    cls = raw.substr(nul + 1);
    if (auto end = cls.find('\0'); end != std::string::npos) cls.resize(end);
  }
  return std::make_pair(instance, cls);
}

std::optional<XRect> rootGeometry(X11Connection& x, xcb_window_t window) {
  auto* geometry = xcb_get_geometry_reply(x.xcb(), xcb_get_geometry(x.xcb(), window), nullptr);
  if (!geometry) return std::nullopt;
  auto* translated = xcb_translate_coordinates_reply(
      x.xcb(), xcb_translate_coordinates(x.xcb(), window, x.root(), 0, 0), nullptr);
  std::optional<XRect> result;
  if (translated)
    result = XRect{translated->dst_x, translated->dst_y, geometry->width, geometry->height};
  free(geometry);
  free(translated);
  return result;
}

bool isViewable(X11Connection& x, xcb_window_t window) {
  auto* attributes = xcb_get_window_attributes_reply(
      x.xcb(), xcb_get_window_attributes(x.xcb(), window), nullptr);
  bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
  free(attributes);
  return viewable;
}

}  // namespace tessellon
