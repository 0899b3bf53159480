// The codec's entry for a cartridge file: plain FASTA text, or gzip-compressed text with
// a bound on its length. The text is never held whole: a gzip file is inflated into a
// small window that is reused, and the text pass reads each window as it fills; the
// letters of each record go straight into that record's bytes, and a version 1 stored
// ROM's straight into the ROM's own buffer, whose MD5 runs behind on a second thread.
#include <cstdlib>
#include <memory>
#include <new>
#include <optional>

#include "fasta_stream.h"
#include "gzip_reader.h"
#include "md5_stream.h"
#include "quilm/codec/codec.h"
#include "record_set.h"
#include "streaming_decoder.h"

namespace quilm {

namespace {

// The text window: it and the stretch of ROM it fills stay in the cache.
constexpr std::size_t WINDOW_BYTES = std::size_t{256} << 10;
// A plain text is read in steps of this size.
constexpr std::size_t PLAIN_STEP = std::size_t{1} << 20;
// Below this size a ROM's MD5 is not worth a thread.
constexpr std::size_t FOLLOW_MIN_ROM = std::size_t{1} << 20;

bool is_gzip(ByteView file) { return file.size() >= 2 && file[0] == 0x1F && file[1] == 0x8B; }

// The text pass and the records it makes, fed piece by piece.
class Decoder final : public gzip::TextSink {
 public:
  explicit Decoder(std::size_t text_length_hint) : text_left_(text_length_hint) {}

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
    }
    return assemble_records(set);
  }

 private:
  // Starts the MD5 of a ROM buffer once there is one, and tells it how far it is final.
  void follow() {
    fasta::TextPass& s = pass_.pass();
    if (!s.body_is_rom) return;
    const bool open = s.in_header_record();
    const Bytes& body = open ? s.current : s.body;
    if (!follower_) {
      if (body.capacity() < FOLLOW_MIN_ROM || s.dropped != 0) return;
      follower_.emplace(body.data());
    }
    follower_->publish(body.size());
  }

  std::size_t text_left_;
  fasta::StreamPass pass_;
  // Declared after the pass: it stops before the buffer it reads is freed.
  std::optional<md5::Follower> follower_;
};

struct FreeDeleter {
  void operator()(std::uint8_t* p) const { std::free(p); }
};

std::unique_ptr<std::uint8_t, FreeDeleter> uninitialised_bytes(std::size_t size) {
  // Not zero-filled: the inflater writes every byte before the pass reads it.
  std::unique_ptr<std::uint8_t, FreeDeleter> bytes(static_cast<std::uint8_t*>(std::malloc(size)));
  if (!bytes) throw std::bad_alloc();
  return bytes;
}


}  // namespace

}  // namespace quilm

namespace quilm::streaming {

CodecResult<Bytes> decode_cartridge(ByteView file, std::size_t window_bytes) {
  Decoder decoder(is_gzip(file) ? gzip::size_hint(file) : file.size());
  if (!is_gzip(file)) {
    for (std::size_t at = 0; at < file.size(); at += window_bytes) {
      decoder.read(file.subspan(at, std::min(window_bytes, file.size() - at)));
    }
    return decoder.finish();
  }
  const auto window = uninitialised_bytes(window_bytes);
  switch (gzip::inflate_members(file, MAX_TEXT_BYTES + 1, window.get(), window_bytes, decoder)) {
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
  return streaming::decode_cartridge(file, is_gzip(file) ? WINDOW_BYTES : PLAIN_STEP);
}

CodecResult<Bytes> parse_dna_fasta(ByteView text) {
  Decoder decoder(text.size());
  for (std::size_t at = 0; at < text.size(); at += PLAIN_STEP) {
    decoder.read(text.subspan(at, std::min(PLAIN_STEP, text.size() - at)));
  }
  return decoder.finish();
}

}  // namespace quilm
