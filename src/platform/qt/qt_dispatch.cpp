// Qt-backed queues.
#include "platform/qt/qt_dispatch.h"

#include <QMetaObject>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>
#include <chrono>
#include <cmath>

namespace tessellon {
namespace {

class QtRepeatingTimer : public RepeatingTimer {
 public:
  QtRepeatingTimer(double interval, double tolerance, QObject* context, std::function<void()> work)
      : RepeatingTimer(interval, tolerance) {
    // Created on the main thread through the context's queue.
    QMetaObject::invokeMethod(
        context,
        [this_ = this, context, interval, tolerance, work = std::move(work), alive = alive_]() {
          // The destructor also clears this flag, so a timer dropped before this queued call runs
          // creates nothing and leaves `this_` untouched.
          if (!alive->load()) return;
          auto* timer = new QTimer(context);
          // Seconds become whole milliseconds by truncation: 0.0166 gives 16, and anything under
          // 0.001 gives 0, which fires on every pass of the event loop.
          timer->setInterval(static_cast<int>(interval * 1000));
          timer->setTimerType(tolerance > 0 ? Qt::CoarseTimer : Qt::PreciseTimer);
          QObject::connect(timer, &QTimer::timeout, timer, [work, alive, timer]() {
            // A tick can arrive after the flag is cleared but before the queued stop runs; it ends
            // the timer here instead of calling `work`.
            if (!alive->load()) {
              timer->stop();
              timer->deleteLater();
              return;
            }
            work();
          });
          timer->start();
          this_->timer_ = timer;
        },
        Qt::QueuedConnection);
  }
  ~QtRepeatingTimer() override { invalidate(); }
  void invalidate() override {
    alive_->store(false);
    if (timer_) {
      // The queued call holds its own guarded pointer, since this object may be gone by then; it
      // reads null if a tick already deleted the timer.
      QPointer<QTimer> t = timer_;
      QMetaObject::invokeMethod(
          t,
          [t] {
            if (t) {
              t->stop();
              t->deleteLater();
            }
          },
          Qt::QueuedConnection);
    }
  }
  bool isValid() const override { return alive_->load(); }

 private:
  std::shared_ptr<std::atomic<bool>> alive_ = std::make_shared<std::atomic<bool>>(true);
  QPointer<QTimer> timer_;
};

}  // namespace

QtMainQueue::QtMainQueue(QObject* context) : context_(context) {}

void QtMainQueue::async(std::function<void()> work) {
  // Queued even when called on the context's own thread, so `work` never runs inside this call.
  QMetaObject::invokeMethod(context_, std::move(work), Qt::QueuedConnection);
}

WorkItemPtr QtMainQueue::asyncAfter(double seconds, std::function<void()> work) {
  auto item = std::make_shared<WorkItem>();
  // Rounds where the repeating timer truncates: 0.0166 s gives 17 ms. The delay counts from when
  // the queued call below runs.
  int ms = seconds <= 0 ? 0 : static_cast<int>(std::lround(seconds * 1000));
  QObject* context = context_;
  QMetaObject::invokeMethod(
      context_,
      [context, ms, item, work = std::move(work)]() {
        QTimer::singleShot(ms, Qt::PreciseTimer, context, [item, work]() {
          // Cancelling doesn't stop the timer; the item is checked only as it fires.
          if (!item->isCancelled()) work();
        });
      },
      Qt::QueuedConnection);
  return item;
}

RepeatingTimerPtr QtMainQueue::scheduleRepeating(double interval, double tolerance,
                                                 std::function<void()> work) {
  return std::make_shared<QtRepeatingTimer>(interval, tolerance, context_, std::move(work));
}

double QtMainQueue::now() const {
  using namespace std::chrono;
  // Monotonic, so use it for differences; `wallTime` can jump when the system clock is set.
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

double QtMainQueue::wallTime() const {
  using namespace std::chrono;
  return duration<double>(system_clock::now().time_since_epoch()).count();
}

void QtBackgroundQueue::run(std::function<void()> work) {
  // Pool threads may run several items at once, so order isn't kept.
  QThreadPool::globalInstance()->start(std::move(work));
}

}  // namespace tessellon
