// TessellonManager: the one shared object the program's features hang from.
// It is a composition root: it holds one object of each feature and hands
// them out (`manager.layouts().activateLayout(...)`); each feature owns its
// state and offers the behaviour's methods under their own names. Features
// reach each other through it in their .cpp files. Main thread only, except
// where a feature says otherwise.
#pragma once

#include <memory>

namespace tessellon {

class AgentStatus;
class Designer;
class LayoutStore;
class Navigator;
class OverlayBars;
class ProcessMetricsMonitor;
class Quota;
class Settings;
class Shell;
class TokenCounters;
class Transfers;
class WindowLayout;

class TessellonManager {
 public:
  // The one instance, made on first use (thread-safe) and never released.
  static TessellonManager& shared();

  TessellonManager();  // only shared() and tests make one
  ~TessellonManager();
  TessellonManager(const TessellonManager&) = delete;
  TessellonManager& operator=(const TessellonManager&) = delete;

  // ---- Features, by folder ------------------------------------------------------
  Settings& settings() { return *settings_; }                 // core/settings.h
  LayoutStore& layouts() { return *layouts_; }                // core/layout_store.h
  WindowLayout& windows() { return *windows_; }               // windows/window_layout.h
  Shell& shell() { return *shell_; }                          // app/shell.h
  OverlayBars& bars() { return *bars_; }                      // overlay/overlay_bars.h
  AgentStatus& agentStatus() { return *agentStatus_; }        // status/agent_status.h
  ProcessMetricsMonitor& metrics() { return *metrics_; }      // status/process_metrics_monitor.h
  Transfers& transfers() { return *transfers_; }              // status/transfers.h
  TokenCounters& tokenCounters() { return *tokenCounters_; }  // status/token_counters.h
  Quota& quota() { return *quota_; }                          // quota/quota.h
  Navigator& navigator() { return *navigator_; }              // navigator/navigator.h
  Designer& designer() { return *designer_; }                 // designer/designer.h

 private:
  std::unique_ptr<Settings> settings_;
  std::unique_ptr<LayoutStore> layouts_;
  std::unique_ptr<WindowLayout> windows_;
  std::unique_ptr<Shell> shell_;
  std::unique_ptr<OverlayBars> bars_;
  std::unique_ptr<AgentStatus> agentStatus_;
  std::unique_ptr<ProcessMetricsMonitor> metrics_;
  std::unique_ptr<Transfers> transfers_;
  std::unique_ptr<TokenCounters> tokenCounters_;
  std::unique_ptr<Quota> quota_;
  std::unique_ptr<Navigator> navigator_;
  std::unique_ptr<Designer> designer_;
};

}  // namespace tessellon
