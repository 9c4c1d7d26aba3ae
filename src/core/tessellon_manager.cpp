// Construction and the one instance of the central manager.
#include "core/tessellon_manager.h"

#include "app/shell.h"
#include "core/layout_store.h"
#include "core/settings.h"
#include "designer/designer.h"
#include "navigator/navigator.h"
#include "overlay/overlay_bars.h"
#include "quota/quota.h"
#include "status/agent_status.h"
#include "status/process_metrics_monitor.h"
#include "status/token_counters.h"
#include "status/transfers.h"
#include "windows/window_layout.h"

namespace tessellon {

TessellonManager& TessellonManager::shared() {
  // Function-local statics are initialised once, safely against concurrent first use.
  static TessellonManager* instance = new TessellonManager();
  return *instance;
}

// Every feature takes its initial state from its declarations; construction
// reads no setting and registers, starts or creates nothing else.
TessellonManager::TessellonManager()
    : settings_(std::make_unique<Settings>(*this)),
      layouts_(std::make_unique<LayoutStore>(*this)),
      windows_(std::make_unique<WindowLayout>(*this)),
      shell_(std::make_unique<Shell>(*this)),
      bars_(std::make_unique<OverlayBars>(*this)),
      agentStatus_(std::make_unique<AgentStatus>()),
      metrics_(std::make_unique<ProcessMetricsMonitor>()),
      transfers_(std::make_unique<Transfers>()),
      tokenCounters_(std::make_unique<TokenCounters>()),
      quota_(std::make_unique<Quota>()),
      navigator_(std::make_unique<Navigator>()),
      designer_(std::make_unique<Designer>()) {}

TessellonManager::~TessellonManager() = default;

}  // namespace tessellon
