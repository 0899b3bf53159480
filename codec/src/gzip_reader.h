#pragma once
// Multi-member gzip (RFC 1952) over a file held in memory, inflated a window at a time with
// a limit on the text's length.
#include <cstddef>
#include <cstdint>

#include "quilm/codec/codec.h"

namespace quilm::gzip {

enum class ReadStatus {
  Complete,      // every member decoded and verified, nothing left over
  LimitReached,  // the output reached the limit; the rest was not looked at
  Damaged,       // a header, deflate data or trailer is wrong, or the input ended early
};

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
