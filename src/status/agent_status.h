// Agent status: the last status reported per application and process, the
// local status endpoint and the watcher. So far it holds their state.
#pragma once

#include "status/status_state.h"

namespace tessellon {

class AgentStatus {
 public:
  const AgentStatusState& state() const { return state_; }

 private:
  AgentStatusState state_;
};

}  // namespace tessellon
