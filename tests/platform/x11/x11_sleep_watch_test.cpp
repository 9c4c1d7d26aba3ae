// The logind sleep watch: quiet without a system bus, and the signal's value
// handed on as it comes; the session's "Active" property likewise.
#include "platform/x11/x11_sleep_watch.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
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

  // The session's "Active" property: only that property of logind's session
  // interface counts, whatever else changes with it.
  std::vector<bool> active;
  EXPECT_FALSE(watch.watchSession([&](bool on) { active.push_back(on); }));
  EXPECT_FALSE(watch.isWatchingSession());
  auto change = [&](const char* interface, QVariantMap changed) {
    return QMetaObject::invokeMethod(&watch, "sessionPropertiesChanged", Q_ARG(QString, interface),
                                     Q_ARG(QVariantMap, changed),
                                     Q_ARG(QStringList, QStringList{}));
  };
  const char* session = "org.freedesktop.login1.Session";
  ASSERT_TRUE(change(session, {{"Active", false}, {"IdleHint", true}}));
  ASSERT_TRUE(change(session, {{"IdleHint", false}}));
  ASSERT_TRUE(change("org.freedesktop.login1.Seat", {{"Active", true}}));
  ASSERT_TRUE(change(session, {{"Active", true}}));
  EXPECT_EQ(active, (std::vector<bool>{false, true}));
}

}  // namespace
}  // namespace tessellon
