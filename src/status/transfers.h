// Transfer progress (file copies, browser downloads) per application and
// process, and the timers that clear finished ones. So far it holds their state.
#pragma once

#include "status/status_state.h"

namespace tessellon {

class Transfers {
 public:
  const TransferState& state() const { return state_; }

 private:
  TransferState state_;
};

}  // namespace tessellon
