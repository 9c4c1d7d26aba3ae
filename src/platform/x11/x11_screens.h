// Displays on X11: one per active RandR monitor, the visible frame less the
// struts of docks and panels on it (and less what the work area leaves out
// for panels without struts), identities from the EDID, and change
// notifications from the backend's event pump.
#pragma once

#include <deque>
#include <map>
#include <unordered_map>

#include "platform/screens.h"
#include "platform/x11/x11_client_list_reader.h"
#include "platform/x11/x11_connection.h"
#include "platform/x11/x11_geometry.h"

namespace tessellon {

class X11Screens : public Screens {
 public:
  explicit X11Screens(std::shared_ptr<X11Connection> connection);
  ~X11Screens() override;

  std::vector<ScreenInfo> screens() const override;
  std::optional<ScreenInfo> mainScreen() const override;
  int addChangeObserver(std::function<void()> observer) override;
  void removeChangeObserver(int token) override;
  Point windowSystemOrigin() const override;

  // The primary monitor's X rectangle: the reference of every coordinate conversion.
  XRect primaryBounds() const { return primaryBounds_; }

  // Reads the configuration again; observers hear of it when it changed.
  void refresh();

  // Where the window manager's active window is (X coordinates), for the main
  // screen, from the window model's cache; none installed, or none returned,
  // means the primary screen.
  void setActiveWindowFrameSource(std::function<std::optional<XRect>()> source);

  // The window manager's client list, read once for the whole backend.
  const std::shared_ptr<X11ClientListReader>& clientList() const { return clientList_; }

 private:
  std::vector<MonitorDescription> readMonitors();
  void clientListChanged(const ClientListChange& change);
  void requestStrut(xcb_window_t window);
  void readNewStruts();
  // Recomputes the screens from the monitors and struts known.
  void update();
  std::vector<Strut> knownStruts() const;
  // Reads _NET_WORKAREA for the desktop shown, then recomputes the screens.
  void requestWorkArea();
  void onEvent(const xcb_generic_event_t* event);

  std::shared_ptr<X11Connection> x_;
  int listener_ = 0;
  std::vector<ScreenInfo> screens_;
  std::vector<MonitorDescription> monitors_;
  // The root window's size, read again with the monitors: the connection's
  // set-up data keeps the size it had when it was opened.
  int rootWidth_ = 0, rootHeight_ = 0;
  // _NET_WORKAREA of the desktop shown, as last read.
  std::optional<XRect> workArea_;
  // The struts of the managed clients, read when a client appears or its strut changes.
  std::unordered_map<xcb_window_t, std::vector<uint32_t>> struts_;
  std::shared_ptr<X11ClientListReader> clientList_;
  int clientListToken_ = 0;
  std::deque<xcb_window_t> toRead_;
  int readsInFlight_ = 0;
  XRect primaryBounds_;
  std::map<int, std::function<void()>> observers_;
  std::function<std::optional<XRect>()> activeWindowFrame_;
  int nextToken_ = 1;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tessellon
