#pragma once
// Replacing a whole file so that readers and crashes only ever see the old content or the
// new, never a mix. Each platform has its own file behind this interface.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>

#include "console/platform/io_error.h"

namespace quilm {

// Writes bytes as the file's whole content: the new content is complete and flushed to disk
// before it takes the file's name. Where the path is a symbolic link (or a chain of them)
// the file it points to is replaced and the link stays. An existing file that may not be
// opened for writing is refused with that error. Any failure leaves the previous file as
// it was and nothing new beside it; the result is the error, absent on success.
std::optional<IoError> write_file_atomically(const std::filesystem::path& path,
                                             std::span<const std::uint8_t> bytes);

// For tests only: ways into the paths a normal run rarely takes.
struct AtomicWriteTestHooks {
  // Called once the new content is on disk and before it is named; a test ends the
  // process here to stand for a save that is killed midway.
  void (*before_naming)() = nullptr;
  // Behave as on a file system that cannot create unnamed files.
  bool without_unnamed_files = false;
};
void set_atomic_write_test_hooks(const AtomicWriteTestHooks& hooks);

}  // namespace quilm
