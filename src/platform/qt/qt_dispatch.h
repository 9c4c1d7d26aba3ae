// The program's queues: the Qt event loop on the main thread and Qt's global
// thread pool for background work.
#pragma once

#include "platform/dispatch.h"

class QObject;

namespace tessellon {

class QtMainQueue : public MainQueue {
 public:
  // `context` lives on the main thread (the application object).
  explicit QtMainQueue(QObject* context);
  void async(std::function<void()> work) override;
  WorkItemPtr asyncAfter(double seconds, std::function<void()> work) override;
  RepeatingTimerPtr scheduleRepeating(double interval, double tolerance,
                                      std::function<void()> work) override;
  double now() const override;
  double wallTime() const override;

 private:
  QObject* context_;
};

class QtBackgroundQueue : public BackgroundQueue {
 public:
  void run(std::function<void()> work) override;
};

}  // namespace tessellon
