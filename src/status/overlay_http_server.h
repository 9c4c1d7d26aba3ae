// The local status endpoint's object. The manager makes one at construction
// and keeps it for the life of the process; nothing listens until the overlay
// settings start it.
#pragma once

#include <memory>
#include <string>

namespace tessellon {

class TcpListener;  // platform/net

struct OverlayHTTPServer {
  std::shared_ptr<TcpListener> listener;  // none while stopped
  std::string queueLabel = "tessellon.overlay.http";

  bool isListening() const { return listener != nullptr; }
};

}  // namespace tessellon
