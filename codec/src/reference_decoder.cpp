/*
 * Decodes a cartridge file into its ROM bytes. A file that starts with the gzip magic is gunzipped
 * whole into one text buffer first; any other file is taken as the text itself. The text is read
 * into records, then assembled into the ROM.
 */
#include "reference_decoder.h"

#include "fasta_text_pass.h"
#include "gzip_reader.h"

namespace quilm::reference {

namespace {

// Only the two magic bytes are checked here; the gzip reader checks the rest of the header, so a
// file that starts with them but is not valid gzip ends as gzip_damaged rather than being read as
// text.
bool is_gzip(ByteView file) { return file.size() >= 2 && file[0] == 0x1F && file[1] == 0x8B; }

CodecResult<Bytes> parse_whole_text(ByteView text) {
  auto records = fasta::read_decisive_records(text);
  if (!records) return Failure{std::move(records).error()};
  return assemble_rom(records.value());
}

}  // namespace

CodecResult<Bytes> decode_cartridge(ByteView file) {
  if (!is_gzip(file)) return parse_whole_text(file);

  gzip::TextBuffer text;
  // The limit is one past MAX_TEXT_BYTES, so a text of exactly MAX_TEXT_BYTES comes back Complete,
  // and reaching the limit means the text is longer than allowed.
  switch (gzip::read_members(file, MAX_TEXT_BYTES + 1, text)) {
    case gzip::ReadStatus::Damaged:
      return Failure{CartridgeError::gzip_damaged()};
    case gzip::ReadStatus::LimitReached:
      return Failure{CartridgeError::no_cartridge()};
    case gzip::ReadStatus::Complete:
      break;
  }
  // The text (the largest buffer by far) is given back before the ROM is assembled.
  auto records = fasta::read_decisive_records(text.view());
  text.release();
  if (!records) return Failure{std::move(records).error()};
  return assemble_rom(records.value());
}

}  // namespace quilm::reference
