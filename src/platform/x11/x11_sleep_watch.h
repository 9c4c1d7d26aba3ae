// Sleep and wake of the system from logind's PrepareForSleep signal on the
// system bus. Without a system bus (containers, CI) it quietly does nothing.
#pragma once

#include <QObject>

#include <functional>

namespace tessellon {

class X11SleepWatch : public QObject {
  Q_OBJECT
 public:
  // `notify` receives true before sleeping and false after waking.
  explicit X11SleepWatch(std::function<void(bool)> notify, QObject* parent = nullptr);
  bool isListening() const { return listening_; }

 private Q_SLOTS:
  void prepareForSleep(bool sleeping);

 private:
  std::function<void(bool)> notify_;
  bool listening_ = false;
};

}  // namespace tessellon
