// logind's sleep signal and session state over Qt DBus.
#include "platform/x11/x11_sleep_watch.h"

#include <unistd.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>

namespace tessellon {
namespace {

const char* const kLogin = "org.freedesktop.login1";
const char* const kManagerPath = "/org/freedesktop/login1";
const char* const kManager = "org.freedesktop.login1.Manager";
const char* const kSession = "org.freedesktop.login1.Session";

}  // namespace

X11SleepWatch::X11SleepWatch(std::function<void(bool)> notify, QObject* parent)
    : QObject(parent), notify_(std::move(notify)) {
  QDBusConnection bus = QDBusConnection::systemBus();
  if (!bus.isConnected()) return;
  // SLOT() signatures are matched as text at run time: after a rename of the slot this line still
  // builds, but connect() returns false.
  listening_ = bus.connect(kLogin, kManagerPath, kManager, "PrepareForSleep", this,
                           SLOT(prepareForSleep(bool)));
}

bool X11SleepWatch::watchSession(std::function<void(bool)> notify) {
  sessionNotify_ = std::move(notify);
  // The callback is replaced first, so a second call changes who is told without a second
  // subscription, and a failed call can be repeated.
  if (watchingSession_) return true;
  QDBusConnection bus = QDBusConnection::systemBus();
  if (!bus.isConnected()) return false;
  QDBusMessage call =
      QDBusMessage::createMethodCall(kLogin, kManagerPath, kManager, "GetSessionByPID");
  call << static_cast<uint>(::getpid());
  // Blocks the calling thread for up to 2000 milliseconds; no answer in that time counts as having
  // no session.
  QDBusReply<QDBusObjectPath> session = bus.call(call, QDBus::Block, 2000);
  if (!session.isValid()) return false;
  watchingSession_ = bus.connect(kLogin, session.value().path(), "org.freedesktop.DBus.Properties",
                                 "PropertiesChanged", this,
                                 SLOT(sessionPropertiesChanged(QString, QVariantMap, QStringList)));
  return watchingSession_;
}

void X11SleepWatch::prepareForSleep(bool sleeping) {
  if (notify_) notify_(sleeping);
}

void X11SleepWatch::sessionPropertiesChanged(const QString& interface, const QVariantMap& changed,
                                             const QStringList&) {
  // PropertiesChanged names the interface concerned; a change of another one is not passed on.
  if (interface != kSession || !sessionNotify_) return;
  auto active = changed.find(QStringLiteral("Active"));
  // A property may be announced by name alone, without its new value; then it is missing from
  // `changed` and nobody is told.
  if (active == changed.end() || !active->canConvert<bool>()) return;
  sessionNotify_(active->toBool());
}

}  // namespace tessellon
