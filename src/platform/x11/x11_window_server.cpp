// The window list and captures over the managed windows.
#include "platform/x11/x11_window_server.h"

#include "base/bundle_info.h"
#include "platform/x11/x11_properties.h"

#include <algorithm>
#include <cstdlib>
#include <unistd.h>

namespace tessellon {
namespace {

constexpr int kFloatingLayer = 3;
constexpr int kDockLayer = 20;

}  // namespace

X11WindowServer::X11WindowServer(std::shared_ptr<X11Desktop> desktop) : desktop_(std::move(desktop)) {}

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
  if (type == "DESKTOP") info.layer = kDesktopWindowLayer;
  else if (type == "DOCK") info.layer = kDockLayer;
  else if (desktop_->hasState(window, "_NET_WM_STATE_ABOVE")) info.layer = kFloatingLayer;
  else info.layer = kNormalWindowLayer;
  if (auto frame = desktop_->outerFrame(window)) {
    XRect primary = desktop_->primaryBounds();
    info.bounds = Rect{static_cast<double>(frame->x - primary.x), static_cast<double>(frame->y - primary.y),
                       static_cast<double>(frame->width), static_cast<double>(frame->height)};
  }
  info.name = desktop_->title(window);
  info.isOnScreen = isViewable(desktop_->x(), window) && !desktop_->isMinimized(window);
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
    if ((options & kWindowListExcludeDesktopElements) &&
        (info.layer == kDesktopWindowLayer || info.layer == kDockLayer))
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

std::vector<PixelImage> X11WindowServer::captureWindowList(const std::vector<uint32_t>& windowNumbers) {
  std::vector<PixelImage> images;
  for (uint32_t number : windowNumbers)
    if (auto image = createWindowImage(number)) images.push_back(std::move(*image));
  return images;
}

std::optional<PixelImage> X11WindowServer::createWindowImage(uint32_t windowNumber) {
  X11Connection& x = desktop_->x();
  if (!desktop_->isClient(windowNumber) || !isViewable(x, windowNumber)) return std::nullopt;
  auto* geometry = xcb_get_geometry_reply(x.xcb(), xcb_get_geometry(x.xcb(), windowNumber), nullptr);
  if (!geometry) return std::nullopt;
  int width = geometry->width, height = geometry->height, depth = geometry->depth;
  free(geometry);
  auto* reply = xcb_get_image_reply(
      x.xcb(), xcb_get_image(x.xcb(), XCB_IMAGE_FORMAT_Z_PIXMAP, windowNumber, 0, 0,
                             static_cast<uint16_t>(width), static_cast<uint16_t>(height), ~0u),
      nullptr);
  if (!reply) return std::nullopt;
  std::optional<PixelImage> result;
  // 24- and 32-bit visuals store 32 bits per pixel, blue first (little-endian servers).
  size_t bytes = static_cast<size_t>(xcb_get_image_data_length(reply));
  if ((depth == 24 || depth == 32) && bytes >= static_cast<size_t>(width) * height * 4) {
    const uint8_t* data = xcb_get_image_data(reply);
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
  free(reply);
  return result;
}

}  // namespace tessellon
