// The codec's entry for a cartridge file: plain FASTA text, or gzip-compressed text with
// a bound on its length. The text is never held whole: a gzip file is inflated into small
// windows that are reused, and the text pass reads each window as it fills; the letters
// of each record go straight into that record's bytes, and a version 1 stored ROM's
// straight into the ROM's own buffer, whose MD5 runs meanwhile on a second thread (for a
// large gzip file, the one that reads the windows while this one inflates).
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <thread>

#include "cartridge_header.h"
#include "fasta_stream.h"
#include "gzip_reader.h"
#include "md5_stream.h"
#include "quilm/codec/codec.h"
#include "record_set.h"
#include "streaming_decoder.h"
#include "thread_start.h"

namespace quilm {

namespace {

// The text window: it and the stretch of ROM it fills stay in the cache.
constexpr std::size_t WINDOW_BYTES = std::size_t{256} << 10;
// A plain text is read in steps of this size.
constexpr std::size_t PLAIN_STEP = std::size_t{1} << 20;
// Below this size a ROM's MD5 is not worth a thread.
constexpr std::size_t FOLLOW_MIN_ROM = std::size_t{1} << 20;
// A gzip file of at least this size is inflated on one thread and read on another,
// through a ring of this many windows; one that lets the inflater run ahead by a few
// megabytes whenever the reading thread waits for a core.
constexpr std::size_t RING_MIN_FILE = std::size_t{1} << 20;
constexpr std::size_t RING_WINDOWS = 32;

// The text pass and the records it makes, fed piece by piece. A version 1 stored ROM's
// MD5 runs on a thread of its own behind the pass, or, with `md5_here`, on the pass's own
// thread after each piece (when that thread has nothing else to do meanwhile).
class Decoder final : public gzip::TextSink {
 public:
  explicit Decoder(std::size_t text_length_hint, bool md5_here = false)
      : text_left_(text_length_hint), md5_here_(md5_here) {}

  std::uint8_t* take(ByteView piece) override {
    read(piece);
    return const_cast<std::uint8_t*>(piece.data());  // the same window again
  }

  void read(ByteView piece) {
    text_left_ -= std::min(text_left_, piece.size());
    if (!pass_.feed(piece, text_left_)) return;  // after a failure the rest of the text is not read
    follow();
  }

  CodecResult<Bytes> finish() {
    if (!pass_.finish()) return Failure{pass_.error()};
    fasta::TextPass& s = pass_.pass();
    follow();
    RecordSet set;
    set.head = s.head;
    set.body = s.body;
    set.header_length = s.head.size() + s.body.size() + s.dropped;
    set.records = &s.records;
    if (s.body_is_rom) {
      set.rom_body = &s.body;
      if (follower_) set.body_md5 = &*follower_;
      if (md5_here_) set.body_md5_here = &here_;
    }
    return assemble_records(set);
  }

 private:
  // Takes the MD5 of the ROM buffer, once there is one, as far as it is final.
  void follow() {
    fasta::TextPass& s = pass_.pass();
    if (!s.body_is_rom) return;
    const bool open = s.in_header_record();
    const Bytes& body = open ? s.current : s.body;
    if (md5_here_) {
      here_.advance(body.data(), body.size());
      return;
    }
    if (!follower_) {
      if (body.capacity() < FOLLOW_MIN_ROM || s.dropped != 0) return;
      follower_.emplace(body.data());
    }
    follower_->publish(body.size());
  }

  std::size_t text_left_;
  bool md5_here_;
  md5::Stream here_;
  fasta::StreamPass pass_;
  // Declared after the pass: it stops before the buffer it reads is freed.
  std::optional<md5::Follower> follower_;
};

// A text already in memory, read in steps of `step` bytes.
CodecResult<Bytes> decode_text(ByteView text, std::size_t step) {
  Decoder decoder(text.size());
  for (std::size_t at = 0; at < text.size(); at += step) {
    decoder.read(text.subspan(at, std::min(step, text.size() - at)));
  }
  return decoder.finish();
}

struct FreeDeleter {
  void operator()(std::uint8_t* p) const { std::free(p); }
};

std::unique_ptr<std::uint8_t, FreeDeleter> uninitialised_bytes(std::size_t size) {
  // Not zero-filled: the inflater writes every byte before the pass reads it.
  std::unique_ptr<std::uint8_t, FreeDeleter> bytes(static_cast<std::uint8_t*>(std::malloc(size)));
  if (!bytes) throw std::bad_alloc();
  return bytes;
}


// Inflating is the slowest stage by far, so in a large file it gets the calling thread to
// itself: ISA-L fills a ring of windows while a second thread runs the text pass over
// the filled ones and the MD5 over the ROM bytes they made.
class WindowRing final : public gzip::TextSink {
 public:
  WindowRing(std::size_t window_bytes, std::size_t count)
      : window_bytes_(window_bytes), count_(count), storage_(uninitialised_bytes(window_bytes * count)),
        lengths_(count) {}

  gzip::ReadStatus run(ByteView file, Decoder& decoder) {
    std::optional<std::thread> reader = try_start_thread([this, &decoder] { read_all(decoder); });
    // Without a second thread, this one reads each window as soon as it is full.
    if (!reader) return gzip::inflate_members(file, MAX_TEXT_BYTES + 1, slot(0), window_bytes_, decoder);
    const gzip::ReadStatus status = gzip::inflate_members(file, MAX_TEXT_BYTES + 1, slot(0), window_bytes_, *this);
    {
      std::lock_guard lock(mutex_);
      done_ = true;
      changed_.notify_all();
    }
    reader->join();
    return status;
  }

  // On the inflating thread: a window is full; waits until the next one is free.
  std::uint8_t* take(ByteView piece) override {
    std::unique_lock lock(mutex_);
    lengths_[filled_ % count_] = piece.size();
    ++filled_;
    changed_.notify_all();
    changed_.wait(lock, [&] { return filled_ - read_ < count_; });
    return slot(filled_);
  }

 private:
  void read_all(Decoder& decoder) {
    std::uint64_t read = 0;
    for (;;) {
      std::uint64_t filled;
      bool done;
      {
        std::unique_lock lock(mutex_);
        read_ = read;
        changed_.notify_all();  // the windows read so far are free again
        changed_.wait(lock, [&] { return filled_ > read || done_; });
        filled = filled_;
        done = done_;
      }
      for (; read < filled; ++read) decoder.read({slot(read), lengths_[read % count_]});
      if (done) return;
    }
  }

  std::uint8_t* slot(std::uint64_t n) { return storage_.get() + n % count_ * window_bytes_; }

  const std::size_t window_bytes_;
  const std::size_t count_;
  std::unique_ptr<std::uint8_t, FreeDeleter> storage_;
  std::vector<std::size_t> lengths_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::uint64_t filled_ = 0;  // windows filled
  std::uint64_t read_ = 0;    // windows read
  bool done_ = false;
};

}  // namespace

}  // namespace quilm

namespace quilm::streaming {

CodecResult<Bytes> decode_cartridge(ByteView file, std::size_t window_bytes, std::size_t ring_windows) {
  if (!is_gzip(file)) return decode_text(file, window_bytes);
  // With a ring, the thread that reads the windows keeps the MD5 as well.
  Decoder decoder(gzip::size_hint(file), ring_windows != 0);
  gzip::ReadStatus status;
  if (ring_windows != 0) {
    status = WindowRing(window_bytes, ring_windows).run(file, decoder);
  } else {
    const auto window = uninitialised_bytes(window_bytes);
    status = gzip::inflate_members(file, MAX_TEXT_BYTES + 1, window.get(), window_bytes, decoder);
  }
  switch (status) {
    case gzip::ReadStatus::Damaged:
      return Failure{CartridgeError::gzip_damaged()};
    case gzip::ReadStatus::LimitReached:
      return Failure{CartridgeError::no_cartridge()};
    case gzip::ReadStatus::Complete:
      break;
  }
  return decoder.finish();
}

}  // namespace quilm::streaming

namespace quilm {

CodecResult<Bytes> decode_cartridge(ByteView file) {
  // A plain text is read in larger steps: it is in memory already, and the MD5 only
  // needs to hear now and then how far the ROM has come.
  if (!is_gzip(file)) return streaming::decode_cartridge(file, PLAIN_STEP, 0);
  return streaming::decode_cartridge(file, WINDOW_BYTES, file.size() < RING_MIN_FILE ? 0 : RING_WINDOWS);
}

std::uint64_t cartridge_bytes_that_matter(ByteView start) {
  if (start.empty() || start[0] == '>') return UINT64_MAX;
  // A lone 0x1F may still open the gzip magic.
  if (start[0] == 0x1F && (start.size() == 1 || is_gzip(start))) return UINT64_MAX;
  return start.size();  // not FASTA text, whatever follows
}

CodecResult<Bytes> parse_dna_fasta(ByteView text) { return decode_text(text, PLAIN_STEP); }

}  // namespace quilm
