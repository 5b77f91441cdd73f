// SPDX-License-Identifier: Apache-2.0
#include "ui/background_run.h"

#include <QCoreApplication>
#include <QThread>

namespace varnoka::ui {

BackgroundRun::BackgroundRun(QObject* ui) : ui_(ui) {}

BackgroundRun::~BackgroundRun() {
  RequestCancel();
  WaitUntilIdle();
  if (thread_.joinable()) thread_.join();
}

bool BackgroundRun::Start(std::function<void()> work, std::function<void()> finished) {
  if (busy_) return false;
  if (thread_.joinable()) thread_.join();
  busy_ = true;
  cancel_ = false;
  thread_ = std::thread([this, work = std::move(work), finished = std::move(finished)]() mutable {
    work();
    QMetaObject::invokeMethod(
        ui_,
        [this, finished = std::move(finished)] {
          if (thread_.joinable()) thread_.join();
          busy_ = false;
          if (finished) finished();
        },
        Qt::QueuedConnection);
  });
  return true;
}

void BackgroundRun::OnUi(const std::function<void()>& call) {
  if (QThread::currentThread() == ui_->thread()) {
    call();
    return;
  }
  QMetaObject::invokeMethod(ui_, call, Qt::BlockingQueuedConnection);
}

void BackgroundRun::PostToUi(std::function<void()> call) {
  QMetaObject::invokeMethod(ui_, std::move(call), Qt::QueuedConnection);
}

void BackgroundRun::WaitUntilIdle() {
  while (busy_) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    QThread::msleep(1);
  }
}

}  // namespace varnoka::ui
