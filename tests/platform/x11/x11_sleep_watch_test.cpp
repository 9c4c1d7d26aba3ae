// The logind sleep watch: quiet without a system bus, and the signal's value
// handed on as it comes.
#include "platform/x11/x11_sleep_watch.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <cstdlib>

namespace tessellon {
namespace {

TEST(X11SleepWatch, WithoutASystemBusItListensToNothingAndStillRelays) {
  ::setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/tessellon-test-bus", 1);
  int argc = 1;
  char name[] = "tessellon_tests";
  char* argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);
  std::vector<bool> seen;
  X11SleepWatch watch([&](bool sleeping) { seen.push_back(sleeping); });
  EXPECT_FALSE(watch.isListening());
  // What logind's PrepareForSleep(true) and (false) deliver.
  ASSERT_TRUE(QMetaObject::invokeMethod(&watch, "prepareForSleep", Q_ARG(bool, true)));
  ASSERT_TRUE(QMetaObject::invokeMethod(&watch, "prepareForSleep", Q_ARG(bool, false)));
  EXPECT_EQ(seen, (std::vector<bool>{true, false}));
}

}  // namespace
}  // namespace tessellon
