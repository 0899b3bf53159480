// The FASTA text pass's records: how decoded bytes go into them and how they close; and
// the whole-text operation, the pass over a text given as one piece.
#include "cartridge_header.h"
#include "fasta_stream.h"
#include "fasta_text_pass.h"
#include "quilm/codec/huge_pages.h"

namespace quilm::fasta {

namespace {

constexpr const char* NOT_WHOLE_BYTES = "sequence length is not a whole number of bytes";

}  // namespace

bool close_record(TextPass& s) {
  if (s.record_bases % 4 != 0) {
    s.error = CartridgeError::corrupted(NOT_WHOLE_BYTES);
    return false;
  }
  s.record_bases = 0;
  if (s.split_header && s.records.empty()) {
    // The header record's parts stay where they are; an empty entry holds its place.
    if (s.head_done) {
      s.body = std::move(s.current);
    } else {
      s.head = std::move(s.current);
    }
    s.records.emplace_back();
    s.current = DnaRecord();
    return true;
  }
  if (s.records.size() >= s.kept_records) {
    s.current.clear();  // read and tested, but of no use to the caller
    return true;
  }
  // Give back a reservation that turned out much larger than the record. A reservation
  // made without knowing the text's length is mostly untouched, so it is left alone
  // rather than copied.
  const std::size_t spare = s.current.capacity() - s.current.size();
  if (!s.open_ended && spare > 65536 && spare > s.current.size() / 8) s.current.shrink_to_fit();
  s.records.push_back(std::move(s.current));
  s.current = DnaRecord();
  return true;
}

void TextPass::split_off_head() {
  head = std::move(current);
  head_done = true;
  current = DnaRecord();
  const CartridgeHeader header = read_cartridge_header(head.data());
  // Only a header that can still succeed gets its body's buffer sized by it.
  if (header.version == 1 && header.compression == 0 && header.rom_size <= MAX_ROM_BYTES &&
      header.count == header.rom_size) {
    current = memory::reserved_bytes(header.rom_size);
    body_is_rom = true;
  } else if (header.version == 1 || header.version == 2) {
    // The payload or the layout; a body that turns out longer grows as any record does.
    const std::uint64_t expected =
        header.version == 1 ? std::uint64_t{header.count} : std::uint64_t{header.count} * 5;
    current.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(expected, MAX_BASES / 4)));
  }
}

void TextPass::append(const std::uint8_t* bytes, std::size_t count, const std::uint8_t* at) {
  if (split_header && records.empty()) {
    if (!head_done && current.size() + count > HEADER_RECORD_HEAD) {
      const std::size_t first = HEADER_RECORD_HEAD - current.size();
      current.insert(current.end(), bytes, bytes + first);
      bytes += first;
      count -= first;
      split_off_head();
    }
    if (body_is_rom) {
      const std::size_t kept = std::min(count, current.capacity() - current.size());
      current.insert(current.end(), bytes, bytes + kept);
      dropped += count - kept;
      return;
    }
  }
  if (current.capacity() - current.size() < count) {
    // A record can hold at most one byte per four letters of the text still to come, and
    // never more than the limit on letters allows. In pieces, what is still to come is
    // only a guess: the first room follows it, and the record then grows geometrically.
    const std::size_t rest = static_cast<std::size_t>(end - at) + (open_ended ? text_left : 0);
    const std::size_t bound = current.size() + count + std::min<std::size_t>(rest / 4, MAX_BASES / 4);
    if (records.size() < DECISIVE_RECORDS && current.capacity() == 0) {
      current = memory::reserved_bytes(bound);
    } else if (open_ended) {
      current.reserve(std::max(current.size() + count, 2 * current.capacity()));
    } else {
      current.reserve(std::min(bound, std::max(current.size() + count, 2 * current.capacity())));
    }
  }
  current.insert(current.end(), bytes, bytes + count);
}

namespace {

// The whole text as one piece: every record kept as it is (the header record unsplit).
CodecResult<std::vector<DnaRecord>> whole_text_pass(ByteView text, bool simd) {
  StreamPass pass(StreamPass::Mode::WholeText, simd);
  if (!pass.feed(text) || !pass.finish()) return Failure{pass.error()};
  return std::move(pass.pass().records);
}

}  // namespace

CodecResult<std::vector<DnaRecord>> read_dna_records_scalar(ByteView text) {
  return whole_text_pass(text, false);
}

CodecResult<std::vector<DnaRecord>> read_dna_records_avx2(ByteView text) {
  return whole_text_pass(text, true);
}

}  // namespace quilm::fasta

namespace quilm {

CodecResult<std::vector<DnaRecord>> read_dna_records(ByteView text) {
  return fasta::avx2_available() ? fasta::read_dna_records_avx2(text) : fasta::read_dna_records_scalar(text);
}

}  // namespace quilm
