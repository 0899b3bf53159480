/*
 * Writes startup timestamps to a file named by an environment variable. The file is opened once,
 * on first use. mark_startup appends one line per step under a mutex. picture_state takes the two
 * picture marks through 0, 1 and 2, so each is logged at most once and "drawn" only after
 * "first_picture".
 */
#include "console/trace/startup_trace.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace quilm {
namespace {

struct Trace {
  std::mutex lock;
  std::FILE* file = nullptr;
};

Trace* open_trace() {
  const char* path = std::getenv("QUILM_STARTUP_TRACE");
  if (path == nullptr || *path == '\0') return nullptr;
  static Trace trace;
  trace.file = std::fopen(path, "a");
  return trace.file != nullptr ? &trace : nullptr;
}

Trace* trace() {
  // A function-local static runs open_trace only once. If the variable is unset or the open fails,
  // every later mark returns at once.
  static Trace* const opened = open_trace();
  return opened;
}

// 0: no picture yet; 1: a picture waits for its frame; 2: that frame was drawn.
std::atomic<int> picture_state{0};

}  // namespace

void mark_startup(const char* step) {
  Trace* t = trace();
  if (t == nullptr) return;
  // steady_clock is CLOCK_MONOTONIC: the same clock that the launching probe reads.
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                std::chrono::steady_clock::now().time_since_epoch())
                .count();
  std::lock_guard guard(t->lock);
  std::fprintf(t->file, "%s %lld\n", step, static_cast<long long>(ns));
  // Each line is flushed straight away, so it reaches the file even if the process never closes
  // it.
  std::fflush(t->file);
}

void mark_first_game_picture() {
  int none = 0;
  // The relaxed load skips the compare-exchange once the state has moved on. The exchange lets
  // only one thread log the mark.
  if (picture_state.load(std::memory_order_relaxed) == 0 && picture_state.compare_exchange_strong(none, 1)) {
    mark_startup("first_picture");
  }
}

void mark_frame_drawn() {
  int waiting = 1;
  // This moves only from state 1, so frames drawn before any picture log nothing.
  if (picture_state.load(std::memory_order_relaxed) == 1 && picture_state.compare_exchange_strong(waiting, 2)) {
    mark_startup("first_picture_drawn");
  }
}

}  // namespace quilm
