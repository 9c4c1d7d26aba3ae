// The value types that the agent-status, transfer and metrics features keep
// in the central state: the last agent status per application, the latest
// transfer, and the CPU and memory of an application's processes.
#pragma once

#include <optional>
#include <string>

#include "model/ids.h"

namespace tessellon {

enum class AgentState {
  thinking,
  editing,
  testing,
  awaitingInput,
  completed,
  usageLimited,
  paused,
  failed,
  custom
};

struct AgentStatusSnapshot {
  std::string appName;
  std::optional<Pid> pid;
  std::string status;
  AgentState state = AgentState::custom;
  std::optional<int64_t> tokens;
  std::optional<int64_t> total;
  std::optional<double> progress;
  TimePoint time = kDistantPast;
};

struct TransferProgressSnapshot {
  std::string appName;
  std::optional<Pid> pid;
  std::string status;
  double progress = 0;  // 0...1
  TimePoint time = kDistantPast;
};

struct ProcessMetrics {
  double cpuPercent = 0;  // summed over the application's processes
  double memoryMB = 0;    // resident memory
};

}  // namespace tessellon
