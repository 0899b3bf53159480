#include "md5_stream.h"

#include <cstring>

#include "thread_start.h"

namespace quilm::md5 {

namespace {

// The follower wakes for no less than this much new data, so that it costs few wake-ups.
constexpr std::size_t FOLLOW_STEP = std::size_t{256} << 10;

}  // namespace

void Stream::advance(const std::uint8_t* data, std::size_t size) {
  const std::size_t whole = size / 64 * 64;
  if (whole <= done_) return;
  md5_process_blocks(state_, data + done_, (whole - done_) / 64);
  done_ = whole;
}

Md5Digest Stream::finish(const std::uint8_t* data, std::size_t size) {
  advance(data, size);
  const std::size_t rest = size - done_;
  std::uint8_t tail[128] = {};
  if (rest != 0) std::memcpy(tail, data + done_, rest);
  tail[rest] = 0x80;
  const std::uint64_t bit_length = static_cast<std::uint64_t>(size) * 8;
  const std::size_t tail_blocks = rest <= 55 ? 1 : 2;
  for (int i = 0; i < 8; ++i) tail[tail_blocks * 64 - 8 + i] = static_cast<std::uint8_t>(bit_length >> (8 * i));
  md5_process_blocks(state_, tail, tail_blocks);
  Md5Digest digest;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) digest[4 * i + j] = static_cast<std::uint8_t>(state_[i] >> (8 * j));
  }
  return digest;
}

Follower::Follower(const std::uint8_t* data) : data_(data) { thread_ = try_start_thread([this] { run(); }); }

Follower::~Follower() { abandon(); }

void Follower::run() {
  std::size_t seen = 0;
  for (;;) {
    std::size_t now;
    {
      // Sleeps until a step's worth of bytes is final or the owner stops it.
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] { return stop_ || published_ >= seen + FOLLOW_STEP; });
      if (stop_) return;
      now = published_;
    }
    stream_.advance(data_, now);
    seen = now;
  }
}

void Follower::publish(std::size_t final_bytes) {
  std::lock_guard lock(mutex_);
  // One wake-up per step, not per call.
  if (final_bytes / FOLLOW_STEP != published_ / FOLLOW_STEP) changed_.notify_one();
  published_ = final_bytes;
}

Md5Digest Follower::finish(std::size_t size) {
  abandon();
  return stream_.finish(data_, size);
}

void Follower::abandon() {
  if (!thread_) return;
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
    changed_.notify_one();
  }
  thread_->join();
  thread_.reset();
}

}  // namespace quilm::md5
