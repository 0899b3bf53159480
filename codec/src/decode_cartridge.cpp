// The codec's entry for a cartridge file: plain FASTA text, or gzip-compressed text that
// is decompressed with a bound on its length first.
#include "fasta_text_pass.h"
#include "gzip_reader.h"
#include "quilm/codec/codec.h"

namespace quilm {

namespace {

bool is_gzip(ByteView file) { return file.size() >= 2 && file[0] == 0x1F && file[1] == 0x8B; }

}  // namespace

CodecResult<Bytes> decode_cartridge(ByteView file) {
  if (!is_gzip(file)) return parse_dna_fasta(file);

  gzip::TextBuffer text;
  switch (gzip::read_members(file, MAX_TEXT_BYTES + 1, text)) {
    case gzip::ReadStatus::Damaged:
      return Failure{CartridgeError::gzip_damaged()};
    case gzip::ReadStatus::LimitReached:
      return Failure{CartridgeError::no_cartridge()};
    case gzip::ReadStatus::Complete:
      break;
  }
  // parse_dna_fasta in its two steps, so that the text (the largest buffer by far) is
  // given back before the ROM is assembled.
  auto records = fasta::read_decisive_records(text.view());
  text.release();
  if (!records) return Failure{std::move(records).error()};
  return assemble_rom(records.value());
}

}  // namespace quilm
