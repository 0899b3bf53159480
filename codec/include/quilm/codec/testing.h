#pragma once
// Hooks for tests of the codec: nothing in the console calls them.
namespace quilm::testing {

// While set, every helper thread the decoder tries to start fails to start, as when the
// system has no thread left to give; the decoder then works on the calling thread alone.
void fail_thread_starts(bool fail);

}  // namespace quilm::testing
