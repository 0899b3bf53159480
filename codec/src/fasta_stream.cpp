// The text pass over a text in pieces (a whole text is one piece). Letters go one by one
// through `take`, or through the AVX2 stretch over long runs; a position in the line
// structure carries from one piece to the next, and a CR at the very end of a piece is
// only judged once the next byte is known.
#include "fasta_stream.h"

#include <cstring>

#include "cartridge_header.h"

namespace quilm::fasta {

StreamPass::StreamPass(Mode mode, bool simd) : simd_(simd) {
  if (mode == Mode::WholeText) return;
  s_.open_ended = true;
  s_.split_header = true;
  s_.kept_records = DECISIVE_RECORDS;
  // The header record's first bytes are taken one by one; its 33rd goes through append,
  // which splits the record there.
  s_.current.reserve(HEADER_RECORD_HEAD);
}

bool StreamPass::fail(const CartridgeError& error) {
  s_.error = error;
  failed_ = true;
  return false;
}

bool StreamPass::feed(ByteView piece, std::size_t text_left) {
  if (failed_) return false;
  s_.text_left = text_left;
  const std::uint8_t* p = piece.data();
  const std::uint8_t* const end = p + piece.size();
  s_.end = end;
  if (p == end) return true;
  if (at_ == At::TextStart) {
    if (*p != '>') return fail(CartridgeError::not_fasta_text());
    at_ = At::RecordLine;  // line 1 opens the header record and does nothing else
  }
  while (p < end) {
    switch (at_) {
      case At::TextStart:
        break;
      case At::LineStart:
        if (*p == '>') {
          // A record line closes the current record; nothing after the '>' is read.
          if (!close_record(s_)) {
            failed_ = true;
            return false;
          }
          at_ = At::RecordLine;
          ++p;
          break;
        }
        // The header-zone flag is set once at the start of the line and holds for all of it.
        header_zone_ = s_.in_header_record() && s_.record_bases < HEADER_ZONE_BASES;
        at_ = At::SequenceLine;
        break;
      case At::RecordLine: {
        const void* lf = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
        if (lf == nullptr) {
          p = end;
        } else {
          p = static_cast<const std::uint8_t*>(lf) + 1;
          ++s_.line;
          at_ = At::LineStart;
        }
        break;
      }
      case At::SequenceLine:
        p = read_sequence(p);
        if (p == nullptr) return false;
        break;
    }
  }
  return true;
}

bool StreamPass::finish() {
  if (failed_) return false;
  if (at_ == At::TextStart) return fail(CartridgeError::not_fasta_text());
  // A CR that ended the last piece ends the text's last line: it is that line's own.
  pending_cr_ = false;
  if (!close_record(s_)) {
    failed_ = true;
    return false;
  }
  return true;
}

// Takes letters of the current sequence line from `p` on, at most `max_letters` of them.
// LineEnd leaves `p` at the line's LF; PieceEnd
// at the end of the piece (with pending_cr_ set if its last byte is a CR); Paused after
// the last letter taken.
StreamPass::Stop StreamPass::take(const std::uint8_t*& p_ref, std::uint64_t max_letters) {
  const std::uint8_t* p = p_ref;
  const std::uint8_t* const end = s_.end;
  const bool header_record = s_.in_header_record();
  std::uint64_t total_bases = s_.total_bases;
  std::uint64_t record_bases = s_.record_bases;
  std::uint8_t accumulator = s_.accumulator;
  Stop stop = Stop::PieceEnd;
  for (; p < end; ++p) {
    const std::uint8_t c = *p;
    const std::uint8_t code = LETTER_CODES[c];
    if (code == NOT_A_LETTER) {
      if (c == '\n') {
        stop = Stop::LineEnd;
        break;
      }
      if (c == '\r') {
        if (p + 1 == end) {
          // The line's own CR if a LF or the end of the text follows; the next piece tells.
          pending_cr_ = true;
          p = end;
          break;
        }
        if (p[1] == '\n') {
          ++p;
          stop = Stop::LineEnd;
          break;
        }
      }
    }
    if (max_letters == 0) {
      stop = Stop::Paused;
      break;
    }
    if (code == NOT_A_LETTER) {
      s_.error = header_zone_ ? CartridgeError::no_cartridge() : CartridgeError::invalid_base(upper_case(c), s_.line);
      stop = Stop::Failed;
      break;
    }
    // A letter is judged before it is counted.
    if (total_bases + 1 > MAX_BASES) {
      s_.error = CartridgeError::no_cartridge();
      stop = Stop::Failed;
      break;
    }
    ++total_bases;
    --max_letters;
    accumulator = static_cast<std::uint8_t>(accumulator * 4 + code);
    ++record_bases;
    if (record_bases % 4 == 0) {
      if (s_.current.size() < s_.current.capacity()) {
        s_.current.push_back(accumulator);
      } else {
        s_.append(&accumulator, 1, p + 1);
      }
      // The 16th letter of the header record completes its first four bytes: an ordinary
      // genome is turned away here, after a few lines.
      if (header_record && record_bases == SIGNATURE_BASES && !is_cartridge_signature(s_.current.data())) {
        s_.error = CartridgeError::no_cartridge();
        stop = Stop::Failed;
        break;
      }
    }
  }
  s_.total_bases = total_bases;
  s_.record_bases = record_bases;
  s_.accumulator = accumulator;
  p_ref = p;
  if (stop == Stop::Failed) failed_ = true;
  return stop;
}

// Reads on in the current sequence line from `p`. Returns where reading goes on (the
// next line's first byte, or the end of the piece), or null on a failure.
const std::uint8_t* StreamPass::read_sequence(const std::uint8_t* p) {
  if (pending_cr_) {
    pending_cr_ = false;
    if (*p != '\n') {
      // The CR was inside the line: a bad letter.
      fail(header_zone_ ? CartridgeError::no_cartridge() : CartridgeError::invalid_base(U'\r', s_.line));
      return nullptr;
    }
    ++s_.line;
    at_ = At::LineStart;
    return p + 1;
  }
  Stop stop = Stop::Paused;
  // The signature is checked at the 16th letter of the header record, so with the AVX2
  // stretch those letters are still taken one by one.
  if (simd_ && s_.in_header_record() && s_.record_bases < SIGNATURE_BASES) {
    stop = take(p, SIGNATURE_BASES - s_.record_bases);
  }
  if (stop == Stop::Paused) {
    if (simd_) {
      const std::uint64_t line = s_.line;
      bool at_line_start = false;
      p = avx2_stretch(s_, p, at_line_start);
      // Lines the stretch entered began outside the header zone.
      if (s_.line != line) header_zone_ = false;
      if (at_line_start) {
        at_ = At::LineStart;
        return p;
      }
    }
    stop = take(p, UNLIMITED);
  }
  switch (stop) {
    case Stop::LineEnd:
      ++s_.line;
      at_ = At::LineStart;
      return p + 1;
    case Stop::PieceEnd:
      return p;
    case Stop::Paused:  // only with a limit on letters, taken on above
    case Stop::Failed:
      break;
  }
  return nullptr;
}

}  // namespace quilm::fasta
