// The window list and captures over the managed windows.
#include "platform/x11/x11_window_server.h"

#include <unistd.h>
#include <xcb/composite.h>

#include <algorithm>

#include "base/bundle_info.h"
#include "platform/x11/x11_properties.h"

namespace tessellon {
namespace {

constexpr int kFloatingLayer = 3;

}  // namespace

X11WindowServer::X11WindowServer(std::shared_ptr<X11Desktop> desktop)
    : desktop_(std::move(desktop)) {}

WindowInfo X11WindowServer::describe(xcb_window_t window) const {
  WindowInfo info;
  info.windowNumber = window;
  int32_t pid = desktop_->pidOf(window);
  if (pid > 0) {
    info.ownerPid = pid;
    // Our own windows carry the program's name, as the workspace reports it,
    // whatever WM_CLASS Qt gave them: the behaviour recognises them by it.
    info.ownerName = pid == static_cast<int32_t>(::getpid())
                         ? std::optional<std::string>(bundle_info::kProgramName)
                         : desktop_->identityOf(pid).name;
  }
  std::string type = desktop_->windowType(window);
  if (type == "DESKTOP")
    info.layer = kDesktopWindowLayer;
  else if (type == "DOCK")
    info.layer = kDockWindowLayer;
  else if (desktop_->hasState(window, "_NET_WM_STATE_ABOVE"))
    info.layer = kFloatingLayer;
  else
    info.layer = kNormalWindowLayer;
  if (auto frame = desktop_->outerFrame(window)) {
    XRect primary = desktop_->primaryBounds();
    info.bounds =
        Rect{static_cast<double>(frame->x) - primary.x, static_cast<double>(frame->y) - primary.y,
             static_cast<double>(frame->width), static_cast<double>(frame->height)};
  }
  info.name = desktop_->title(window);
  info.isOnScreen = desktop_->isShown(window);
  return info;
}

std::optional<std::vector<WindowInfo>> X11WindowServer::windowList(uint32_t options,
                                                                   uint32_t relativeTo) const {
  if (desktop_->x().hasError()) return std::nullopt;
  auto stack = desktop_->stacking();
  std::vector<xcb_window_t> front(stack.rbegin(), stack.rend());
  std::vector<WindowInfo> result;
  bool above = options & kWindowListAboveWindow, below = options & kWindowListBelowWindow;
  bool including = options & kWindowListIncludingWindow;
  auto position = std::find(front.begin(), front.end(), relativeTo);
  bool relativeKnown = relativeTo != 0 && position != front.end();
  if ((above || below || including) && relativeTo != 0 && !relativeKnown) return result;
  for (auto it = front.begin(); it != front.end(); ++it) {
    if (relativeKnown && (above || below || including)) {
      bool isRelative = it == position;
      bool inFront = it < position;
      bool wanted = (isRelative && including) || (!isRelative && above && inFront) ||
                    (!isRelative && below && !inFront);
      if (!wanted) continue;
    }
    WindowInfo info = describe(*it);
    bool onScreenOnly = (options & kWindowListOnScreenOnly) || above || below;
    if (onScreenOnly && !info.isOnScreen && !(including && *it == relativeTo)) continue;
    if ((options & kWindowListExcludeDesktopElements) && info.layer &&
        isDesktopElementLayer(*info.layer))
      continue;
    result.push_back(std::move(info));
  }
  return result;
}

uint32_t X11WindowServer::mainConnectionID() const { return desktop_->x().hasError() ? 0 : 1; }

std::optional<Rect> X11WindowServer::windowBounds(uint32_t windowNumber) const {
  if (!desktop_->isClient(windowNumber)) return std::nullopt;
  return describe(windowNumber).bounds;
}

std::vector<PixelImage> X11WindowServer::captureWindowList(
    const std::vector<uint32_t>& windowNumbers) {
  std::vector<PixelImage> images;
  for (uint32_t number : windowNumbers)
    if (auto image = createWindowImage(number)) images.push_back(std::move(*image));
  return images;
}

bool X11WindowServer::redirectTopLevels() {
  if (redirected_) return *redirected_;
  X11Connection& x = desktop_->x();
  redirected_ = false;
  const xcb_query_extension_reply_t* composite = xcb_get_extension_data(x.xcb(), &xcb_composite_id);
  if (!composite || !composite->present) return false;
  // Naming a window's pixmap needs version 0.2.
  auto version = x.reply<xcb_composite_query_version_reply_t>(
      xcb_composite_query_version(x.xcb(), 0, 4).sequence);
  bool usable = version && (version->major_version > 0 || version->minor_version >= 2);
  if (!usable) return false;
  // Automatic redirection: the server keeps every top-level window's pixels
  // in its own pixmap and still draws the screen itself, so a covered window
  // keeps its contents. Asked once, at the first capture, so that a program
  // that never captures costs the server no pixmaps.
  xcb_composite_redirect_subwindows(x.xcb(), x.root(), XCB_COMPOSITE_REDIRECT_AUTOMATIC);
  redirected_ = true;
  return true;
}

std::optional<PixelImage> X11WindowServer::createWindowImage(uint32_t windowNumber) {
  X11Connection& x = desktop_->x();
  // A minimized window has no pixels on X11 (its frame is unmapped), and one
  // on a desktop not shown none that show: as the window list has it, also
  // while the window manager is still unmapping the desktop left.
  if (!desktop_->isShown(windowNumber)) return std::nullopt;
  xcb_window_t frame = desktop_->frameOf(windowNumber);
  if (!frame || !redirectTopLevels()) return std::nullopt;
  auto frameRect = rootGeometry(x, frame);
  auto client = rootGeometry(x, windowNumber);
  auto geometry = x.reply<xcb_get_geometry_reply_t>(xcb_get_geometry(x.xcb(), frame).sequence);
  if (!frameRect || !client || !geometry) return std::nullopt;
  int depth = geometry->depth;
  // The client area, as before, read from the frame's pixmap: the frame is
  // the redirected window and holds the client's pixels with its own.
  int left = std::max(client->x, frameRect->x), top = std::max(client->y, frameRect->y);
  int right = std::min(client->x + client->width, frameRect->x + frameRect->width);
  int bottom = std::min(client->y + client->height, frameRect->y + frameRect->height);
  int width = right - left, height = bottom - top;
  if (width <= 0 || height <= 0) return std::nullopt;

  // The frame's pixmap includes its border (fluxbox draws one): the frame's
  // inside starts that far into it.
  int border = geometry->border_width;
  xcb_pixmap_t pixmap = xcb_generate_id(x.xcb());
  xcb_composite_name_window_pixmap(x.xcb(), frame, pixmap);
  auto reply = x.reply<xcb_get_image_reply_t>(
      xcb_get_image(x.xcb(), XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap,
                    static_cast<int16_t>(left - frameRect->x + border),
                    static_cast<int16_t>(top - frameRect->y + border), static_cast<uint16_t>(width),
                    static_cast<uint16_t>(height), ~0u)
          .sequence);
  xcb_free_pixmap(x.xcb(), pixmap);
  if (!reply) return std::nullopt;
  std::optional<PixelImage> result;
  // 24- and 32-bit visuals store 32 bits per pixel, blue first (little-endian servers).
  size_t bytes = static_cast<size_t>(xcb_get_image_data_length(reply.get()));
  if ((depth == 24 || depth == 32) && bytes >= static_cast<size_t>(width) * height * 4) {
    const uint8_t* data = xcb_get_image_data(reply.get());
    PixelImage image;
    image.width = width;
    image.height = height;
    image.pixels.resize(static_cast<size_t>(width) * height);
    for (size_t i = 0; i < image.pixels.size(); ++i) {
      const uint8_t* p = data + i * 4;
      image.pixels[i] = 0xff000000u | (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
    }
    result = std::move(image);
  }
  return result;
}

}  // namespace tessellon
