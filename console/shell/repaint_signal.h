#pragma once
// Repaint requests, from the UI thread or any other. A request from another thread wakes
// the UI thread's event wait through the wake callback.
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace quilm {

class RepaintSignal {
 public:
  using Clock = std::chrono::steady_clock;

  explicit RepaintSignal(std::function<void()> wake);

  void request_now();
  void request_after(std::chrono::nanoseconds delay);

  // UI thread: whether a repaint is due at `now`, and the earliest pending deadline.
  bool due(Clock::time_point now) const;
  // UI thread: whether another thread asked for a repaint now since the last frame began
  // (a finished load, whose result should not wait out the frame pacing).
  bool asked_by_other_thread() const;
  std::optional<Clock::time_point> deadline() const;
  // UI thread, at the start of a frame: takes the requests this frame answers.
  void begin_frame(Clock::time_point now);
  // Stops waking: the event loop is gone. Requests made later are kept and ignored.
  void detach();

 private:
  bool on_ui_thread() const { return std::this_thread::get_id() == ui_thread_; }

  mutable std::mutex mutex_;
  std::function<void()> wake_;
  std::thread::id ui_thread_;
  bool now_ = false;
  bool asked_by_other_ = false;
  std::optional<Clock::time_point> deadline_;
  bool detached_ = false;
};

}  // namespace quilm
