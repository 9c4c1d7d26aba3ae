// logind's sleep signal over Qt DBus.
#include "platform/x11/x11_sleep_watch.h"

#include <QDBusConnection>

namespace tessellon {

X11SleepWatch::X11SleepWatch(std::function<void(bool)> notify, QObject* parent)
    : QObject(parent), notify_(std::move(notify)) {
  QDBusConnection bus = QDBusConnection::systemBus();
  if (!bus.isConnected()) return;
  listening_ = bus.connect("org.freedesktop.login1", "/org/freedesktop/login1",
                           "org.freedesktop.login1.Manager", "PrepareForSleep", this,
                           SLOT(prepareForSleep(bool)));
}

void X11SleepWatch::prepareForSleep(bool sleeping) {
  if (notify_) notify_(sleeping);
}

}  // namespace tessellon
