#pragma once
// A helper thread that may not start: the system can refuse one (no threads or no memory
// for a stack left). The caller then does the work on its own thread, with the same result.
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

namespace quilm {

bool thread_starts_fail();

template <class F>
std::optional<std::thread> try_start_thread(F&& body) {
  if (thread_starts_fail()) return std::nullopt;
  try {
    return std::thread(std::forward<F>(body));
  } catch (const std::system_error&) {
    return std::nullopt;
  }
}

}  // namespace quilm
