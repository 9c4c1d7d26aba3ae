// The one slot of the settings domain in force.
#include "model/settings_domain.h"

#include <mutex>
#include <utility>

namespace tessellon {
namespace {

std::mutex& slotMutex() {
  static std::mutex m;
  return m;
}

// Null while the standard domain is in force: that object is looked up on
// every use, since the store may make a new one (tests drop its caches).
std::shared_ptr<UserDefaults>& overrideSlot() {
  static std::shared_ptr<UserDefaults> slot;
  return slot;
}

}  // namespace

std::shared_ptr<UserDefaults> settingsDomain() {
  {
    std::lock_guard lock(slotMutex());
    if (auto o = overrideSlot()) return o;
  }
  return UserDefaults::standard();
}

bool usesStandardSettingsDomain() {
  auto domain = settingsDomain();
  return domain && domain->isStandard();
}

ScopedSettingsDomain::ScopedSettingsDomain(std::shared_ptr<UserDefaults> domain) {
  std::lock_guard lock(slotMutex());
  previous_ = std::exchange(overrideSlot(), std::move(domain));
}

ScopedSettingsDomain::~ScopedSettingsDomain() {
  std::lock_guard lock(slotMutex());
  overrideSlot() = std::move(previous_);
}

}  // namespace tessellon
