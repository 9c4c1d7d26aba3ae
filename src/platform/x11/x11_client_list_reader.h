// The window manager's _NET_CLIENT_LIST, read once for the whole backend:
// the screens' strut reader and the window cache both follow what changed
// with each read, so a new client costs one read of the list, not one each.
// Mostly only the end of the list is read, so a new client costs the same
// however many are listed.
#pragma once

#include <functional>
#include <map>
#include <memory>

#include "platform/x11/x11_client_list.h"
#include "platform/x11/x11_connection.h"

namespace tessellon {

class X11ClientListReader {
 public:
  // Reads the list now (the reply arrives through the pump, or with the
  // connection's takeAllReplies at start) and again whenever it changes.
  explicit X11ClientListReader(std::shared_ptr<X11Connection> connection);
  ~X11ClientListReader();
  X11ClientListReader(const X11ClientListReader&) = delete;
  X11ClientListReader& operator=(const X11ClientListReader&) = delete;

  // The list as last read.
  const ClientList& list() const { return list_; }

  // Hears what each read changed, from the event pump, in the order added.
  int follow(std::function<void(const ClientListChange&)> follower);
  void unfollow(int token);

 private:
  void request();

  std::shared_ptr<X11Connection> x_;
  int listener_ = 0;
  ClientList list_;
  bool inFlight_ = false, dirty_ = false;
  bool whole_ = false;  // the next read takes the whole list
  // Listed windows unmapped or destroyed so far, and as many as the last
  // whole read had seen when it was sent.
  uint64_t departures_ = 0, departuresRead_ = 0;
  size_t partReadsLeft_ = 0;      // reads of the end alone before the next whole one
  std::optional<uint64_t> sent_;  // the newest read (widened)
  std::map<int, std::function<void(const ClientListChange&)>> followers_;
  int nextToken_ = 1;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tessellon
