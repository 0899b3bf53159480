#pragma once
// The FASTA text pass, its one letter loop. A text may arrive in pieces (a gzip file's
// text, a window at a time), with lines, base groups and line ends free to straddle the
// pieces, or whole (read_dna_records): the same tests, records and errors either way.
#include "fasta_text_pass.h"

namespace quilm::fasta {

class StreamPass {
 public:
  enum class Mode {
    // For the decoder: the header record kept in two parts, and no record kept beyond the
    // decisive ones (see TextPass).
    Pieces,
    // For the whole-text operations: one piece, every record kept whole.
    WholeText,
  };
  explicit StreamPass(Mode mode = Mode::Pieces, bool simd = avx2_available());

  // Reads the next piece of the text, after which about `text_left` bytes are still to
  // come (only a guide for the first room of a record). False once the pass has failed;
  // later pieces are then ignored.
  bool feed(ByteView piece, std::size_t text_left = 0);
  // The text has ended: closes the last record. False when the pass failed.
  bool finish();

  bool failed() const { return failed_; }
  const CartridgeError& error() const { return *s_.error; }
  // The records so far. The header record is split: see TextPass.
  TextPass& pass() { return s_; }

 private:
  enum class At { TextStart, LineStart, RecordLine, SequenceLine };
  enum class Stop { LineEnd, PieceEnd, Paused, Failed };

  const std::uint8_t* read_sequence(const std::uint8_t* p);
  Stop take(const std::uint8_t*& p, std::uint64_t max_letters);
  bool fail(const CartridgeError& error);

  TextPass s_;
  const bool simd_;
  At at_ = At::TextStart;
  bool header_zone_ = false;  // the flag of the sequence line being read
  bool pending_cr_ = false;   // the last piece ended with a CR on a sequence line
  bool failed_ = false;
};

}  // namespace quilm::fasta
