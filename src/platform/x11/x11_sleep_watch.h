// Sleep and wake of the system from logind's PrepareForSleep signal on the
// system bus, and this session becoming active or inactive (another user's
// session taking the seat) from the "Active" property of our logind session.
// Without a system bus (containers, CI) it quietly does nothing.
#pragma once

#include <QObject>
#include <QStringList>
#include <QVariantMap>
#include <functional>

namespace tessellon {

class X11SleepWatch : public QObject {
  Q_OBJECT
 public:
  // `notify` receives true before sleeping and false after waking.
  explicit X11SleepWatch(std::function<void(bool)> notify, QObject* parent = nullptr);
  bool isListening() const { return listening_; }

  // Follows this process's logind session: `notify` receives false when the
  // session stops being the active one on its seat and true when it is again.
  // False when there is no bus or no session to follow.
  bool watchSession(std::function<void(bool)> notify);
  bool isWatchingSession() const { return watchingSession_; }

 private Q_SLOTS:
  void prepareForSleep(bool sleeping);
  void sessionPropertiesChanged(const QString& interface, const QVariantMap& changed,
                                const QStringList& invalidated);

 private:
  std::function<void(bool)> notify_;
  std::function<void(bool)> sessionNotify_;
  bool listening_ = false;
  bool watchingSession_ = false;
};

}  // namespace tessellon
