#pragma once
// MD5 taken in pieces, for a ROM whose bytes become final while the text is still being
// read: whole blocks as they arrive, the padding at the end. Same digest as md5_digest.
#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>

#include "quilm/codec/codec.h"

namespace quilm::md5 {

class Stream {
 public:
  // Digests the whole 64-byte blocks of data[0, size) that are not digested yet; bytes
  // below `size` must not change afterwards.
  void advance(const std::uint8_t* data, std::size_t size);
  // The digest of data[0, size), all of which must be final.
  Md5Digest finish(const std::uint8_t* data, std::size_t size);

 private:
  std::array<std::uint32_t, 4> state_{0x67452301u, 0xefcdab89u, 0x98badcfeu, 0x10325476u};
  std::size_t done_ = 0;  // bytes digested, a multiple of 64
};

// An MD5 stream on a thread of its own, running behind a buffer that another thread
// fills from its start: the filler publishes how many bytes are final, the follower
// digests them meanwhile, and `finish` waits for the last of them. The buffer must stay
// where it is until `finish` or `abandon` returns. When its thread cannot start, `finish`
// digests the whole buffer itself.
class Follower {
 public:
  explicit Follower(const std::uint8_t* data);
  Follower(const Follower&) = delete;
  Follower& operator=(const Follower&) = delete;
  ~Follower();  // abandons when neither finish nor abandon was called

  void publish(std::size_t final_bytes);
  Md5Digest finish(std::size_t size);
  void abandon();

 private:
  void run();

  const std::uint8_t* data_;
  Stream stream_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t published_ = 0;
  bool stop_ = false;
  std::optional<std::thread> thread_;
};

}  // namespace quilm::md5
