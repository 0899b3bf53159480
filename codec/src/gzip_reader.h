#pragma once
// Multi-member gzip (RFC 1952) over a file held in memory, read into one text buffer with
// a limit on its length.
#include <cstddef>
#include <cstdint>

#include "quilm/codec/codec.h"

namespace quilm::gzip {

// An owned byte buffer that grows without copying where the allocator allows it (large
// blocks are remapped, not copied) and without writing anything before it is filled.
class TextBuffer {
 public:
  TextBuffer() = default;
  TextBuffer(const TextBuffer&) = delete;
  TextBuffer& operator=(const TextBuffer&) = delete;
  ~TextBuffer();

  std::uint8_t* data() { return data_; }
  std::size_t size() const { return size_; }
  std::size_t capacity() const { return capacity_; }
  ByteView view() const { return {data_, size_}; }

  void reserve(std::size_t capacity);
  void release();  // frees the bytes; the buffer is then empty
  void set_size(std::size_t size) { size_ = size; }

 private:
  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

enum class ReadStatus {
  Complete,      // every member decoded and verified, nothing left over
  LimitReached,  // the output reached the limit; the rest was not looked at
  Damaged,       // a header, deflate data or trailer is wrong, or the input ended early
};

// Decodes every member of `file` one after the other into `text`, stopping as soon as
// `limit` bytes have been produced. The whole-text way, kept as the reference.
ReadStatus read_members(ByteView file, std::size_t limit, TextBuffer& text);

// The length field of the file's last member, as far as deflate could make that much from
// a file of this size: the text's length for a file of one member, 0 if there is none.
std::size_t size_hint(ByteView file);

// Takes the text a window at a time, and gives the window to fill next (the same one
// again, or another of the same size).
class TextSink {
 public:
  virtual std::uint8_t* take(ByteView piece) = 0;

 protected:
  ~TextSink() = default;
};

// Decodes every member of `file` one after the other into `window`, handing each full
// window, and the last part, to `sink`, which gives the next window; stops as soon as
// `limit` bytes have been produced, without handing on the text that reached it.
ReadStatus inflate_members(ByteView file, std::size_t limit, std::uint8_t* window, std::size_t window_size,
                           TextSink& sink);

}  // namespace quilm::gzip
