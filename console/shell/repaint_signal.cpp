#include "console/shell/repaint_signal.h"

#include <utility>

namespace quilm {

RepaintSignal::RepaintSignal(std::function<void()> wake)
    : wake_(std::move(wake)), ui_thread_(std::this_thread::get_id()) {}

void RepaintSignal::request_now() {
  std::lock_guard lock(mutex_);
  // The UI thread looks at the requests before it waits again; only others need waking,
  // once per frame, also when a repaint was already due (it may be waiting out the pacing).
  if (!on_ui_thread() && !asked_by_other_) {
    asked_by_other_ = true;
    now_ = true;
    if (!detached_) wake_();
    return;
  }
  now_ = true;
}

void RepaintSignal::request_after(std::chrono::nanoseconds delay) {
  auto when = Clock::now() + delay;
  std::lock_guard lock(mutex_);
  if (deadline_ && *deadline_ <= when) return;
  deadline_ = when;
  if (!detached_ && !on_ui_thread()) wake_();
}

bool RepaintSignal::due(Clock::time_point now) const {
  std::lock_guard lock(mutex_);
  return now_ || (deadline_ && *deadline_ <= now);
}

bool RepaintSignal::asked_by_other_thread() const {
  std::lock_guard lock(mutex_);
  return asked_by_other_;
}

std::optional<RepaintSignal::Clock::time_point> RepaintSignal::deadline() const {
  std::lock_guard lock(mutex_);
  return deadline_;
}

void RepaintSignal::begin_frame(Clock::time_point now) {
  std::lock_guard lock(mutex_);
  now_ = false;
  asked_by_other_ = false;
  if (deadline_ && *deadline_ <= now) deadline_.reset();
}

void RepaintSignal::detach() {
  std::lock_guard lock(mutex_);
  detached_ = true;
}

}  // namespace quilm
