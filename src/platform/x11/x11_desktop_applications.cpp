// X11Desktop's applications: which application each client belongs to, from
// its process and its class (see pidOf), and a client moving to another one
// when it names another process or class once shown.
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

#include "platform/x11/x11_desktop.h"
#include "platform/x11/x11_desktop_tracked.h"

namespace tessellon {
namespace {

// The id a process of this machine has in the innermost process namespace it
// is in, when that is not ours (the last of /proc's NSpid ids, ours first);
// 0 when it is in ours, or gone.
int32_t idInItsNamespace(int32_t process) {
  std::ifstream status("/proc/" + std::to_string(process) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("NSpid:", 0) != 0) continue;
    std::istringstream ids(line.substr(6));
    int32_t id = 0, last = 0, count = 0;
    while (ids >> id) last = id, ++count;
    return count > 1 ? last : 0;
  }
  return 0;
}

}  // namespace

void X11Desktop::setProcess(xcb_window_t window, Tracked& t, int32_t process) {
  const int32_t before = t.process;
  if (process == before) return;
  if (!t.ready)
    t.process = process;
  else
    moveToApplication(window, t, [&] { t.process = process; });
  forgetRemoteProcess(before);
}

// _NET_WM_PID names a process of the machine WM_CLIENT_MACHINE names. A
// client shown here from another machine (over ssh, from a container with a
// host name of its own) names a process there, which may be any process here,
// this program among them: such a process goes under an id no process here
// can have, the same for each client that names it, and never joins a local
// process's application.
//
// A client of this machine in a sandbox with a process namespace of its own
// (Flatpak runs each application so) names its id in the sandbox, nearly
// always 2: here that is another process, and every such application has it.
// When the server's process for the client's connection has that id in its
// own namespace, the window is that process's.
int32_t X11Desktop::processNamed(Tracked& t) {
  if (!t.netPid) return 0;
  if (!t.machine || isThisMachine(*t.machine)) {
    const auto named = static_cast<int32_t>(*t.netPid);
    if (named <= 0 || t.connectionPid <= 0 || t.connectionPid == named) return named;
    // Read once, and only for a client whose two ids differ.
    if (!t.connectionPidInSandbox) t.connectionPidInSandbox = idInItsNamespace(t.connectionPid);
    return *t.connectionPidInSandbox == named ? t.connectionPid : named;
  }
  auto [entry, fresh] = remoteProcesses_.try_emplace({*t.machine, *t.netPid}, 0);
  if (fresh) entry->second = nextApplicationId_++;
  return entry->second;
}

bool X11Desktop::isThisMachine(const std::string& machine) const {
  // Host names are told apart without their case and their domain: a client
  // may name this machine by its full name or by its short one.
  auto shortName = [](const std::string& name) {
    std::string result = name.substr(0, name.find('.'));
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return result;
  };
  return machine.empty() || shortName(machine) == "localhost" ||
         shortName(machine) == shortName(hostName_);
}

void X11Desktop::forgetRemoteProcess(int32_t process) {
  if (process < kFirstUnheldId) return;
  for (const auto& [window, t] : windows_)
    if (t.process == process) return;
  std::erase_if(remoteProcesses_, [&](const auto& item) { return item.second == process; });
}

// Some clients set _NET_WM_PID or WM_CLASS only once their window shows. The
// window then leaves its application and joins the one it names now. When
// that is another application, or the same one under another name, the rest
// of the program sees the window close and open again (its first application
// may so end, and its new one start), and, with the focus on it, its new
// application activated: a layout slot naming that application takes it.
void X11Desktop::moveToApplication(xcb_window_t window, Tracked& t,
                                   const std::function<void()>& change) {
  const int32_t before = t.pid;
  const AppIdentity named = identityOf(before);
  leaveApplication(t);
  change();
  joinApplication(t);
  const AppIdentity now = identityOf(t.pid);
  if (t.pid == before && now.name == named.name && now.bundleIdentifier == named.bundleIdentifier)
    return;
  // To the application it left the window is gone, as if closed, and the
  // close is told while the window is out of every application: the one it
  // leaves without another window reads as ended (and the same one under its
  // new name starts anew). To the one it joins it is new.
  leaveApplication(t);
  if (auto entry = hiding_.find(before); entry != hiding_.end()) {
    entry->second.windows.erase(window);
    if (!hasWindowsOf(before)) hiding_.erase(entry);
  }
  publish({DesktopEventType::windowDestroyed, window, before});
  checkHidden(before);
  joinApplication(t);
  const int32_t pid = t.pid;
  if (t.announce) publish({DesktopEventType::windowCreated, window, pid});
  if (!t.minimized) windowShown(pid);
  // With the focus on it, its new application is the active one.
  if (window == active_ && pid > 0) {
    activePid_ = pid;
    publish({DesktopEventType::activeWindowChanged, window, pid, window, before});
  }
}

std::string X11Desktop::classKeyOf(const Tracked& t) {
  // This program is never joined to another application, nor split.
  if (t.process <= 0 || !t.wmClass || t.process == static_cast<int32_t>(::getpid())) return {};
  return t.wmClass->first + '\0' + t.wmClass->second;
}

void X11Desktop::joinApplication(Tracked& t) {
  t.joinedAs.clear();
  if (t.process <= 0) {
    t.pid = 0;
    ++clientsOfPid_[0];
    return;
  }
  // Keyed by the class itself: the process's next window of the same class
  // (nearly every one) joins without a look at the desktop entries.
  t.joinedAs = classKeyOf(t);
  auto& applications = processes_[t.process];
  auto entry = applications.find(t.joinedAs);
  if (entry == applications.end()) {
    std::string identity;
    if (!t.joinedAs.empty())
      identity = identityFor(desktopEntries(), t.wmClass->first, t.wmClass->second)
                     .bundleIdentifier.value_or("");
    entry = applications
                .emplace(t.joinedAs,
                         ProcessApplication{applicationFor(t.process, identity, applications)})
                .first;
  }
  ++entry->second.clients;
  t.pid = entry->second.application;
  ++clientsOfPid_[t.pid];
  identities_.erase(t.pid);
}

int32_t X11Desktop::applicationFor(int32_t process, const std::string& identity,
                                   const std::map<std::string, ProcessApplication>& applications) {
  // A window that names no application belongs to one of its process's: the
  // one under the process's id when there is one.
  if (identity.empty())
    return applications.empty() || hasWindowsOf(process) ? process
                                                         : applications.begin()->second.application;
  // The application running under that identity, whichever process it began in.
  auto [known, fresh] = applicationOfIdentity_.try_emplace(identity, process);
  if (!fresh) return known->second;
  // A new one: under the process's id while no application holds it, or
  // while only windows that name none do (they are the process's own, and
  // this names their application); else (the process serves several) under
  // an id no process can have.
  auto named = [&](const auto& item) { return item.second == process && item.first != identity; };
  if (hasWindowsOf(process) &&
      std::any_of(applicationOfIdentity_.begin(), applicationOfIdentity_.end(), named))
    known->second = nextApplicationId_++;
  return known->second;
}

void X11Desktop::leaveApplication(const Tracked& t) {
  countOfPid(t.pid, -1);
  if (auto process = processes_.find(t.process); process != processes_.end()) {
    auto& applications = process->second;
    if (auto entry = applications.find(t.joinedAs);
        entry != applications.end() && --entry->second.clients <= 0)
      applications.erase(entry);
    if (applications.empty()) processes_.erase(process);
  }
  // An application with no client left is forgotten: its identity's next
  // window starts one of its own. (Its id stays while any of its processes
  // has a client, also after the first of them has gone.)
  if (t.pid > 0 && !hasWindowsOf(t.pid))
    std::erase_if(applicationOfIdentity_, [&](const auto& item) { return item.second == t.pid; });
}

void X11Desktop::countOfPid(int32_t pid, int by) {
  auto it = clientsOfPid_.find(pid);
  if (it != clientsOfPid_.end() && (it->second += by) <= 0) clientsOfPid_.erase(it);
}

}  // namespace tessellon
