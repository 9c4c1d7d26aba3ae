// Property and geometry readers over xcb.
#include "platform/x11/x11_properties.h"

#include <cstring>

#include "base/text.h"
#include "platform/x11/x11_compound_text.h"
#include "platform/x11/x11_geometry.h"

namespace tessellon {
namespace {

// Splits a property read in two, a request that only sends and parsers that only look at a reply,
// so a caller holding its own replies can use the parsers alone. The synchronous readers further
// down join both halves and block for the answer. Parsers take null for a failed request and check
// the format before they touch the value. No state is kept here; everything goes through the
// connection passed in.
XReply<xcb_get_property_reply_t> fetch(X11Connection& x, xcb_window_t w, xcb_atom_t property,
                                       xcb_atom_t type) {
  return x.reply<xcb_get_property_reply_t>(requestProperty(x, w, property, type).sequence);
}

}  // namespace

xcb_get_property_cookie_t requestProperty(X11Connection& x, xcb_window_t window,
                                          xcb_atom_t property, xcb_atom_t type, uint32_t offset) {
  // Offset and length both count 32-bit units: offset 1000 asks for at most 261144 more. An offset
  // at or past the bound asks for 0, since the unsigned subtraction would wrap to a huge length.
  // The first 0 leaves the property undeleted.
  return xcb_get_property(x.xcb(), 0, window, property, type, offset,
                          offset < kMaxPropertyLongs ? kMaxPropertyLongs - offset : 0);
}

std::span<const uint32_t> cardinalsIn(const xcb_get_property_reply_t* reply) {
  if (!reply || reply->format != 32 || reply->type == XCB_ATOM_NONE) return {};
  // The value length is in bytes, and xcb keeps format 32 items at four bytes each: 12 bytes give
  // 3 items.
  auto length = static_cast<size_t>(xcb_get_property_value_length(reply) / 4);
  auto* values = static_cast<const uint32_t*>(
      xcb_get_property_value(const_cast<xcb_get_property_reply_t*>(reply)));
  return {values, length};
}

// Copies the items, so the result outlives the reply; readCardinals needs this, as its reply is
// freed when its return statement ends.
std::vector<uint32_t> cardinalsOf(const xcb_get_property_reply_t* reply) {
  auto values = cardinalsIn(reply);
  return std::vector<uint32_t>(values.begin(), values.end());
}

std::optional<std::string> textOf(const xcb_get_property_reply_t* reply, xcb_atom_t compoundText) {
  // A missing property comes back as a reply of type None, not as null.
  if (!reply || reply->type == XCB_ATOM_NONE || reply->format != 8) return std::nullopt;
  int length = xcb_get_property_value_length(reply);
  const char* bytes = static_cast<const char*>(
      xcb_get_property_value(const_cast<xcb_get_property_reply_t*>(reply)));
  std::string_view text(bytes, static_cast<size_t>(length));
  if (auto nul = text.find('\0'); nul != std::string_view::npos) text = text.substr(0, nul);
  if (reply->type == XCB_ATOM_STRING) return utf8FromLatin1(text);
  if (compoundText != XCB_ATOM_NONE && reply->type == compoundText)
    return utf8FromCompoundText(text);
  // UTF8_STRING, or a type we do not know: taken as UTF-8, which a client
  // can get wrong.
  return validUtf8(text);
}

std::optional<std::pair<std::string, std::string>> wmClassOf(
    const xcb_get_property_reply_t* reply) {
  if (!reply || reply->format != 8) return std::nullopt;
  int length = xcb_get_property_value_length(reply);
  // Also catches a property of another type than the one requested: the server then answers with
  // its real type but no value.
  if (length <= 0) return std::nullopt;
  std::string raw(static_cast<const char*>(
                      xcb_get_property_value(const_cast<xcb_get_property_reply_t*>(reply))),
                  static_cast<size_t>(length));
  size_t nul = raw.find('\0');
  // "a\0B\0" gives instance "a" and class "B". Without a NUL, substr(0, npos) takes the whole
  // value as instance and the class stays empty.
  std::string instance = raw.substr(0, nul);
  std::string cls;
  if (nul != std::string::npos) {
    cls = raw.substr(nul + 1);
    if (auto end = cls.find('\0'); end != std::string::npos) cls.resize(end);
  }
  // WM_CLASS is Latin-1, but many clients write UTF-8 there (and match it
  // in their desktop entries): UTF-8 stands, anything else is Latin-1.
  for (std::string* part : {&instance, &cls})
    if (!isValidUtf8(*part)) *part = utf8FromLatin1(*part);
  return std::make_pair(instance, cls);
}

std::vector<uint32_t> readCardinals(X11Connection& x, xcb_window_t window, xcb_atom_t property,
                                    xcb_atom_t type, uint32_t maxLongs) {
  // Asks directly, because requestProperty would hold a larger maxLongs down to kMaxPropertyLongs.
  // A longer property is cut off without notice.
  auto cookie = xcb_get_property(x.xcb(), 0, window, property, type, 0, maxLongs);
  return cardinalsOf(x.reply<xcb_get_property_reply_t>(cookie.sequence).get());
}

std::optional<std::string> readText(X11Connection& x, xcb_window_t window, xcb_atom_t property) {
  return textOf(fetch(x, window, property, XCB_ATOM_ANY).get(), x.atom("COMPOUND_TEXT"));
}

std::vector<uint8_t> readBytes(X11Connection& x, xcb_window_t window, xcb_atom_t property) {
  auto r = fetch(x, window, property, XCB_ATOM_ANY);
  if (!r || r->format != 8) return {};
  auto* bytes = static_cast<const uint8_t*>(xcb_get_property_value(r.get()));
  return std::vector<uint8_t>(bytes, bytes + xcb_get_property_value_length(r.get()));
}

std::optional<std::pair<std::string, std::string>> readWmClass(X11Connection& x,
                                                               xcb_window_t window) {
  return wmClassOf(fetch(x, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING).get());
}

std::optional<XRect> rootGeometry(X11Connection& x, xcb_window_t window) {
  // Both requests go out before either reply is awaited: one round trip.
  auto geometryCookie = xcb_get_geometry(x.xcb(), window);
  // The geometry reply's x and y are relative to the parent, often a window manager's frame, so
  // the window's own origin is translated to the root instead.
  auto translateCookie = xcb_translate_coordinates(x.xcb(), window, x.root(), 0, 0);
  auto geometry = x.reply<xcb_get_geometry_reply_t>(geometryCookie.sequence);
  auto translated = x.reply<xcb_translate_coordinates_reply_t>(translateCookie.sequence);
  if (!geometry || !translated) return std::nullopt;
  return XRect{translated->dst_x, translated->dst_y, geometry->width, geometry->height};
}

bool isViewable(X11Connection& x, xcb_window_t window) {
  auto attributes = x.reply<xcb_get_window_attributes_reply_t>(
      xcb_get_window_attributes(x.xcb(), window).sequence);
  // Viewable also requires mapped ancestors: a mapped window inside an unmapped frame gives false,
  // as does a failed request.
  return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
}

unsigned int sendToRoot(X11Connection& x, xcb_window_t window, xcb_atom_t type, uint32_t d0,
                        uint32_t d1, uint32_t d2, uint32_t d3, uint32_t d4) {
  xcb_client_message_event_t event{};
  event.response_type = XCB_CLIENT_MESSAGE;
  event.format = 32;
  event.window = window;
  event.type = type;
  event.data.data32[0] = d0;
  event.data.data32[1] = d1;
  event.data.data32[2] = d2;
  event.data.data32[3] = d3;
  event.data.data32[4] = d4;
  // The request is only queued, so the caller has to flush; sendRaise does so once after its one
  // or two messages.
  auto cookie =
      xcb_send_event(x.xcb(), 0, x.root(),
                     XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                     reinterpret_cast<const char*>(&event));
  return cookie.sequence;
}

}  // namespace tessellon
