#pragma once
// The growing read behind read_whole_file, the same on every platform; each gives it its
// own way of reading a piece.
#include <cstddef>
#include <cstdint>
#include <new>
#include <stdexcept>

#include "console/platform/file_io.h"

namespace quilm {

inline IoError out_of_memory() { return IoError{0, "out of memory"}; }

// Reads to the end through read_some(buffer, room), which gives how many bytes it read
// (0 at the end of the file) or the system's error. The buffer starts one byte beyond
// size_hint, so that a file of that size ends without the buffer growing, and doubles
// whenever it is full. A file too large for memory gives the out-of-memory error.
template <class ReadSome>
Result<FileBytes, IoError> read_to_end(std::uint64_t size_hint, ReadSome read_some) {
  try {
    FileBytes bytes;
    if (size_hint >= bytes.max_size()) return Failure{out_of_memory()};
    bytes.resize(static_cast<std::size_t>(size_hint) + 1);
    std::size_t used = 0;
    for (;;) {
      if (used == bytes.size()) bytes.resize(bytes.size() * 2);
      Result<std::size_t, IoError> got = read_some(bytes.data() + used, bytes.size() - used);
      if (!got) return Failure{std::move(got).error()};
      if (got.value() == 0) break;
      used += got.value();
    }
    bytes.resize(used);
    return bytes;
  } catch (const std::bad_alloc&) {
    return Failure{out_of_memory()};
  } catch (const std::length_error&) {
    return Failure{out_of_memory()};
  }
}

}  // namespace quilm
