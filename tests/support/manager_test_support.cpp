// Temporary settings folder, simulated desktop and a fresh manager for tests.
#include "support/manager_test_support.h"

#include <cstdlib>
#include <filesystem>

#include "base/json.h"
#include "platform/screens.h"

namespace tessellon::testing {

// Builds the world a manager test runs in: a temporary settings home, a manual queue, a simulated
// desktop with one display and a scratch suite as the settings domain. SetUp saves the installed
// queue and screens before replacing them, and TearDown takes the pieces down so that nothing
// outlives what it rests on. The free functions make displays and one-row grids for the tests.
ScreenInfo simDisplay(uint32_t number, const std::string& uuid, const std::string& name, double x,
                      double width, double height) {
  ScreenInfo s;
  s.displayId = number;
  s.uuid = uuid;
  s.name = name;
  s.frame = Rect{x, 0, width, height};
  // Leaves 25 points of height out: a display 900 high has 875 for windows.
  s.visibleFrame = Rect{x, 0, width, height - 25};
  s.hasMenuBarStrip = true;  // as the simulated desktop's standard screen
  s.pixelWidth = static_cast<int>(width);
  s.pixelHeight = static_cast<int>(height);
  return s;
}

void ManagerTest::SetUp() {
  home_.emplace();
  tempDir = home_->root();

  savedQueue_ = sharedMainQueue();
  savedScreens_ = sharedScreens();
  queue = std::make_shared<ManualMainQueue>();
  installQueues(queue, std::make_shared<ManualBackgroundQueue>());
  desktop = std::make_shared<SimScreens>(queue);
  desktop->setScreens({simDisplay(1, "UUID-MAIN", "Main Display", 0)});
  installScreens(desktop);

  manager = std::make_unique<TessellonManager>();
  suite = freshSuite("tessellon.unit-test");
  domainScope_.emplace(suite);
  manager->shell().setStatusMenuBuilder([this] { ++menuBuilds; });
}

void ManagerTest::TearDown() {
  // The scope ends and the manager goes while the test's queue and screens are still installed;
  // the folder goes last.
  domainScope_.reset();
  manager.reset();
  installQueues(savedQueue_, std::make_shared<ManualBackgroundQueue>());
  installScreens(savedScreens_);
  home_.reset();
}

std::shared_ptr<UserDefaults> ManagerTest::freshSuite(const std::string& name) {
  auto s = UserDefaults::suite(name);
  // Empties what an earlier use of the name may have stored; a null suite is passed on to the
  // caller.
  if (s) s->removePersistentDomain(name);
  return s;
}

void ManagerTest::storeSavedLayouts(const std::vector<NamedLayout>& layouts) {
  suite->set("savedLayouts", DefaultsValue::data(json::dumpStrict(json::encode(layouts))));
}

std::string ManagerTest::domainFile(const std::string& domain) const {
  return UserDefaults::storageDirectory() + "/" + domain + ".json";
}

GridConfig gridNaming(std::vector<std::string> apps) {
  GridConfig grid = makeEmptyGridConfig(static_cast<int64_t>(apps.size()), 1);
  for (size_t i = 0; i < apps.size(); ++i) grid.slots[i].appName = apps[i];
  return grid;
}

}  // namespace tessellon::testing
