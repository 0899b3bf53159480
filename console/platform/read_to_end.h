#pragma once
// The growing read behind read_whole_file and read_file_bounded, the same on every
// platform; each gives it its own way of reading a piece.
#include <algorithm>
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
// whenever it is full, but never past the bound: the read stops once `bound.needed` says
// the bytes at hand decide, or once it holds one byte more than the larger of size_hint
// and `bound.most` (then `cut` is set). A file too large for memory gives the
// out-of-memory error.
template <class ReadSome>
Result<BoundedRead, IoError> read_to_end(std::uint64_t size_hint, ReadSome read_some, const ReadBound& bound = {}) {
  try {
    BoundedRead read;
    FileBytes& bytes = read.bytes;
    if (size_hint >= bytes.max_size()) return Failure{out_of_memory()};
    const std::uint64_t ceiling = std::max(size_hint, bound.most);
    const std::uint64_t largest = ceiling == UINT64_MAX ? ceiling : ceiling + 1;
    bytes.resize(static_cast<std::size_t>(size_hint) + 1);
    std::size_t used = 0;
    for (;;) {
      if (bound.needed != nullptr && used >= bound.needed(ByteView(bytes.data(), used))) break;
      if (used > ceiling) {
        read.cut = true;
        break;
      }
      if (used == bytes.size()) {
        const std::uint64_t twice = std::uint64_t{bytes.size()} * 2;
        // Reserved first: resize alone may take more room than asked for.
        const auto next = static_cast<std::size_t>(std::min(twice, largest));
        bytes.reserve(next);
        bytes.resize(next);
      }
      Result<std::size_t, IoError> got = read_some(bytes.data() + used, bytes.size() - used);
      if (!got) return Failure{std::move(got).error()};
      if (got.value() == 0) break;
      used += got.value();
    }
    bytes.resize(used);
    return read;
  } catch (const std::bad_alloc&) {
    return Failure{out_of_memory()};
  } catch (const std::length_error&) {
    return Failure{out_of_memory()};
  }
}

}  // namespace quilm
