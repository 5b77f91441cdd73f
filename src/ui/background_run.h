// SPDX-License-Identifier: Apache-2.0
// One long piece of work at a time, off the user-interface thread, so the
// window keeps painting and answering while a picture is analysed or a file
// is transformed. Whatever the work must show or ask goes through OnUi, which
// runs it on the user-interface thread and waits, so the person sees the
// dialogs and messages in exactly the order the work produces them.
#pragma once

#include <QObject>
#include <atomic>
#include <functional>
#include <thread>

namespace varnoka::ui {

class BackgroundRun {
 public:
  // `ui` is the object whose thread is the user-interface thread; it must
  // outlive every run.
  explicit BackgroundRun(QObject* ui);
  ~BackgroundRun();
  BackgroundRun(const BackgroundRun&) = delete;
  BackgroundRun& operator=(const BackgroundRun&) = delete;

  bool Busy() const { return busy_; }

  // Starts `work` on its own thread; `finished` runs on the user-interface
  // thread after the work has returned. False when a run is already going.
  bool Start(std::function<void()> work, std::function<void()> finished);

  void RequestCancel() { cancel_ = true; }
  bool CancelRequested() const { return cancel_; }

  // From the work: runs `call` on the user-interface thread and returns when
  // it has. From the user-interface thread itself it simply runs it.
  void OnUi(const std::function<void()>& call);

  // From the work: runs `call` on the user-interface thread later, without
  // waiting. For progress, which may be dropped or merged freely.
  void PostToUi(std::function<void()> call);

  // Waits for a running work to end, serving its calls meanwhile.
  void WaitUntilIdle();

 private:
  QObject* ui_;
  std::thread thread_;
  std::atomic<bool> busy_{false};
  std::atomic<bool> cancel_{false};
};

}  // namespace varnoka::ui
