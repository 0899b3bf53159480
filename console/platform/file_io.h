#pragma once
// Whole-file reads with the system's error codes (writes: console/platform/atomic_replace.h).
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "console/platform/io_error.h"
#include "quilm/codec/codec.h"
#include "quilm/codec/huge_pages.h"
#include "quilm/codec/result.h"

namespace quilm {

// Memory for file contents: not cleared before the read fills it, large buffers on huge pages.
template <class T>
struct FileBufferAllocator {
  using value_type = T;
  FileBufferAllocator() = default;
  template <class U>
  FileBufferAllocator(const FileBufferAllocator<U>&) noexcept {}
  T* allocate(std::size_t n) {
    T* p = std::allocator<T>().allocate(n);
    // The first touch of each fresh 4 KiB page is most of the cost of reading a big file.
    memory::advise_huge_pages(p, n * sizeof(T));
    return p;
  }
  void deallocate(T* p, std::size_t n) noexcept { std::allocator<T>().deallocate(p, n); }
  // Default-initialises: bytes that the read overwrites are not zeroed first.
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
  friend bool operator==(const FileBufferAllocator&, const FileBufferAllocator&) = default;
};

using FileBytes = std::vector<std::uint8_t, FileBufferAllocator<std::uint8_t>>;

// How far a bounded read goes. A file that has a size of its own is read to that size, a
// file without one (a pipe, a device) or one that grows on no further than `most` bytes;
// and no file further than `needed`, asked with the bytes read so far, says can matter.
struct ReadBound {
  std::uint64_t most = UINT64_MAX;
  std::uint64_t (*needed)(ByteView start) = nullptr;
};

// What a bounded read gives: the bytes read, and whether the file went on beyond `most`.
struct BoundedRead {
  FileBytes bytes;
  bool cut = false;
};

// Reads the file as far as the bound allows. A file too large for memory gives the
// out-of-memory error.
Result<BoundedRead, IoError> read_file_bounded(const std::filesystem::path& path, const ReadBound& bound);

// Reads the file to its end.
inline Result<FileBytes, IoError> read_whole_file(const std::filesystem::path& path) {
  Result<BoundedRead, IoError> read = read_file_bounded(path, ReadBound{});
  if (!read) return Failure{std::move(read).error()};
  return std::move(read.value().bytes);
}

// Reads a file that should hold exactly `size` bytes. One of another size gives nothing,
// told by its size before a byte is read, so a huge file costs nothing and a pipe or
// device cannot block the caller; so does one that changed size while it was read.
Result<std::optional<Bytes>, IoError> read_state_file(const std::filesystem::path& path, std::size_t size);

}  // namespace quilm
