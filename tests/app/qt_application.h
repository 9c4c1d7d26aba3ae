// A Qt application for one widget test, on the platform the tests run on
// (offscreen). It lives for the test only: other tests check what the
// program does without one.
#pragma once

#include <QApplication>
#include <memory>

namespace tessellon::testing {

class ScopedQtApplication {
 public:
  ScopedQtApplication() {
    if (!QCoreApplication::instance()) application_ = std::make_unique<QApplication>(argc_, argv_);
  }
  ~ScopedQtApplication() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
  ScopedQtApplication(const ScopedQtApplication&) = delete;
  ScopedQtApplication& operator=(const ScopedQtApplication&) = delete;

 private:
  int argc_ = 1;
  char name_[16] = "tessellon_tests";
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<QApplication> application_;
};

}  // namespace tessellon::testing
