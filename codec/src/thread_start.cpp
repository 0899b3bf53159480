/*
 * Holds the process-wide switch through which tests make every helper thread start report failure.
 */
#include <atomic>

#include "quilm/codec/testing.h"
#include "thread_start.h"

namespace quilm {

namespace {

std::atomic<bool> starts_fail{false};

}  // namespace

bool thread_starts_fail() { return starts_fail.load(std::memory_order_relaxed); }

void testing::fail_thread_starts(bool fail) { starts_fail.store(fail, std::memory_order_relaxed); }

}  // namespace quilm
