/*
 * Builds test cartridge files in layers. ROM bytes become little-endian records: a header record,
 * plus chromosome records in version 2. fasta_text turns those records into FASTA text at four
 * bases per byte, and to_bytes turns the text into file bytes. records_v1 and records_v2 build the
 * record list, and cartridge_v1 and cartridge_v2 chain it through fasta_text. For version 2,
 * plan_v2 first fills a V2Cartridge (header, layout, chromosomes) that a caller may change before
 * records() serialises it, so broken variants take the same path. All randomness comes from
 * std::mt19937_64 seeded by the caller, so one seed always gives the same bytes.
 */
#include "tests/support/cartridge_writer.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <random>

namespace quilm::test {

// Copies each character into a byte, while as_view below only reinterprets the characters, so that
// view lasts only as long as the storage behind `text`.
Bytes to_bytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

ByteView as_view(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::string to_string(ByteView bytes) { return std::string(bytes.begin(), bytes.end()); }

// Keeps the low 8 bits of one 64-bit draw per byte, so size and seed alone fix the output.
Bytes random_bytes(std::size_t size, std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  Bytes out(size);
  for (auto& b : out) b = static_cast<std::uint8_t>(rng());
  return out;
}

Bytes rom_like_bytes(std::size_t size, std::uint64_t seed) {
  // Runs, copies of earlier stretches and noise, roughly like code and data of a ROM.
  std::mt19937_64 rng(seed);
  Bytes out;
  // Reserving the final size up front means the appends below never reallocate while the copy case
  // reads earlier bytes of `out`.
  out.reserve(size);
  while (out.size() < size) {
    std::size_t left = size - out.size();
    // Each chunk is 1 to 64 bytes, capped by what is left, so the result is exactly `size` bytes;
    // with 10 bytes left and a draw giving 40, n is 10.
    std::size_t n = std::min<std::size_t>(left, 1 + rng() % 64);
    switch (rng() % 3) {
      case 0:
        // A run: n copies of one drawn byte.
        out.insert(out.end(), n, static_cast<std::uint8_t>(rng()));
        break;
      case 1:
        // A copy needs at least n bytes already written; `from` ranges over 0..size-n, so with 20
        // bytes written and n 8 it lies in 0..12 and reads only existing bytes. Too few bytes
        // falls through to noise.
        if (out.size() >= n) {
          std::size_t from = rng() % (out.size() - n + 1);
          for (std::size_t i = 0; i < n; ++i) out.push_back(out[from + i]);
          break;
        }
        [[fallthrough]];
      default:
        for (std::size_t i = 0; i < n; ++i) out.push_back(static_cast<std::uint8_t>(rng()));
    }
  }
  return out;
}

std::string bytes_to_bases(ByteView bytes) {
  static constexpr char LETTERS[] = "ACGT";
  // Sized to exactly four letters per byte; the fill letter is overwritten at every position.
  std::string out(bytes.size() * 4, 'A');
  char* p = out.data();
  for (std::uint8_t b : bytes) {
    *p++ = LETTERS[b >> 6];
    *p++ = LETTERS[(b >> 4) & 3];
    *p++ = LETTERS[(b >> 2) & 3];
    *p++ = LETTERS[b & 3];
  }
  return out;
}

// The first record is named >header and the i-th later one >chr followed by i; a line break
// precedes every record line but the first and every sequence line, so without final_newline the
// text ends right after the last letter.
std::string fasta_text(const std::vector<Bytes>& records, const FastaStyle& style) {
  const std::string_view eol = style.crlf ? "\r\n" : "\n";
  std::size_t total = 0;
  // Only a capacity estimate: the letters, two bytes per wrapped line for a possible CRLF, and
  // slack for the record line.
  for (const auto& r : records) total += r.size() * 4 + r.size() * 4 / std::max<std::size_t>(style.line_width, 1) * 2 + 32;
  std::string out;
  out.reserve(total);
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (i > 0) out += eol;
    out += i == 0 ? ">header" : ">chr" + std::to_string(i);
    std::string bases = bytes_to_bases(records[i]);
    if (style.lower_case) {
      // Setting bit 0x20 turns the ASCII letters A, C, G and T into their lower-case forms.
      for (char& c : bases) c = static_cast<char>(c | 0x20);
    }
    // Width 0 means one line per record; the max with 1 keeps the step positive, and an empty
    // record then writes no sequence line at all.
    std::size_t width = style.line_width == 0 ? std::max<std::size_t>(bases.size(), 1) : style.line_width;
    for (std::size_t at = 0; at < bases.size(); at += width) {
      out += eol;
      // append stops at the end of the string, so the last line may be shorter: 12 letters at
      // width 5 give lines of 5, 5 and 2.
      out.append(bases, at, width);
    }
  }
  if (style.final_newline) out += eol;
  return out;
}

namespace {

// Little-endian, low byte first: 0x0302 is written as 02 03.
void put_u16(Bytes& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void put_u32(Bytes& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

}  // namespace

// Lays out the 32 header bytes: the signature, version, compression, the reserved u16, rom_size
// and count as u32 at offsets 8 and 12, then the 16-byte MD5 at offset 16.
Bytes header_bytes(const HeaderFields& h) {
  Bytes out(h.signature.begin(), h.signature.end());
  out.push_back(h.version);
  out.push_back(h.compression);
  put_u16(out, h.reserved);
  put_u32(out, h.rom_size);
  put_u32(out, h.count);
  out.insert(out.end(), h.rom_md5.begin(), h.rom_md5.end());
  return out;
}

// count is the payload length, which differs from rom_size once the payload is compressed;
// signature and reserved keep their defaults.
HeaderFields v1_header(ByteView rom, std::uint8_t compression, std::size_t payload_size) {
  HeaderFields h;
  h.version = 1;
  h.compression = compression;
  h.rom_size = static_cast<std::uint32_t>(rom.size());
  h.count = static_cast<std::uint32_t>(payload_size);
  h.rom_md5 = reference_md5(rom);
  return h;
}

Bytes v1_header_record(const HeaderFields& header, ByteView payload) {
  Bytes out = header_bytes(header);
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

// Leaves compression at its default, since only version 1 reads it; count is the number of layout
// entries, not a byte length.
HeaderFields v2_header(ByteView rom, std::size_t layout_count) {
  HeaderFields h;
  h.version = 2;
  h.rom_size = static_cast<std::uint32_t>(rom.size());
  h.count = static_cast<std::uint32_t>(layout_count);
  h.rom_md5 = reference_md5(rom);
  return h;
}

// Each entry is five bytes: the chromosome id, then its length as a little-endian u32.
Bytes v2_header_record(const HeaderFields& header, const std::vector<LayoutItem>& layout) {
  Bytes out = header_bytes(header);
  for (const auto& e : layout) {
    out.push_back(e.chromosome);
    put_u32(out, e.length);
  }
  return out;
}

// Six bytes precede the payload; decoded_size is the length before compression, so a zstd record
// declares more bytes than it carries.
Bytes chromosome_record(std::uint8_t id, std::uint8_t compression, std::uint32_t decoded_size, ByteView payload) {
  Bytes out{id, compression};
  put_u32(out, decoded_size);
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

// The payload is either one zstd frame of the ROM or the ROM verbatim, and the header's count
// follows whichever was chosen.
std::vector<Bytes> records_v1(ByteView rom, bool zstd) {
  Bytes payload = zstd ? zstd_compress(rom) : Bytes(rom.begin(), rom.end());
  HeaderFields h = v1_header(rom, zstd ? METHOD_ZSTD : METHOD_STORED, payload.size());
  return {v1_header_record(h, payload)};
}

Bytes cartridge_v1(ByteView rom, bool zstd, const FastaStyle& style) {
  return to_bytes(fasta_text(records_v1(rom, zstd), style));
}

Bytes Chromosome::record() const {
  // decoded_size is the length of `data` in both branches, whatever form the payload takes.
  if (zstd) return chromosome_record(id, METHOD_ZSTD, static_cast<std::uint32_t>(data.size()), zstd_compress(data));
  return chromosome_record(id, METHOD_STORED, static_cast<std::uint32_t>(data.size()), data);
}

// The header record comes first, then the chromosome records in vector order, which becomes their
// order in the text.
std::vector<Bytes> V2Cartridge::records() const {
  std::vector<Bytes> out;
  out.reserve(chromosomes.size() + 1);
  out.push_back(v2_header_record(header, layout));
  for (const auto& c : chromosomes) out.push_back(c.record());
  return out;
}

namespace {

// Chosen ids are a prefix of a shuffled 0..5, so the subset used is random; a chromosome_count
// above 6 is capped at 6, and 0 or below draws 1 to 6 ids.
std::vector<LayoutItem> random_layout(std::size_t rom_size, const V2Options& o, std::mt19937_64& rng) {
  std::vector<std::uint8_t> ids(6);
  std::iota(ids.begin(), ids.end(), std::uint8_t{0});
  std::shuffle(ids.begin(), ids.end(), rng);
  std::size_t used = o.chromosome_count > 0 ? std::min<std::size_t>(static_cast<std::size_t>(o.chromosome_count), 6)
                                            : 1 + rng() % 6;
  ids.resize(used);
  // 1 to max_entries entries; a max_entries of 0 behaves as 1.
  std::size_t entries = 1 + rng() % std::max<std::size_t>(o.max_entries, 1);
  // Cut points anywhere in the ROM, repeats allowed: equal cuts make entries of length 0.
  std::vector<std::size_t> cuts{0, rom_size};
  // An empty ROM gets only zero cuts, so every entry has length 0.
  for (std::size_t i = 1; i < entries; ++i) cuts.push_back(rom_size == 0 ? 0 : rng() % (rom_size + 1));
  // Sorted with 0 and rom_size at the ends, neighbouring cuts bound spans whose lengths sum to
  // rom_size: cuts {0, 3, 3, 10} give lengths 3, 0 and 7.
  std::sort(cuts.begin(), cuts.end());
  std::vector<LayoutItem> layout;
  for (std::size_t i = 0; i + 1 < cuts.size(); ++i) {
    // Each span goes to a random id of the chosen subset, so a chosen id may get no entry while
    // another gets several.
    layout.push_back({ids[rng() % ids.size()], static_cast<std::uint32_t>(cuts[i + 1] - cuts[i])});
  }
  return layout;
}

}  // namespace

// Consumes the ROM in layout order: each entry takes the next `length` bytes and appends them to
// its chromosome, so a chromosome holds its pieces in the order the layout names them.
V2Cartridge plan_v2(ByteView rom, const V2Options& o) {
  std::mt19937_64 rng(o.seed);
  V2Cartridge c;
  // The random layout draws from the rng only when no layout is given, so the draws for tails and
  // compression below depend on that choice.
  c.layout = o.layout.empty() ? random_layout(rom.size(), o, rng) : o.layout;
  c.header = v2_header(rom, c.layout.size());

  std::array<bool, 6> named{};
  std::array<Bytes, 6> data;
  std::size_t at = 0;
  for (const auto& e : c.layout) {
    // Ids of 6 or more add no data here but stay in the layout and the header's count.
    if (e.chromosome >= 6) continue;
    named[e.chromosome] = true;
    // Clamped to what remains of the ROM, so once the lengths pass the ROM's size later entries
    // get fewer or no bytes while keeping their stated lengths.
    std::size_t n = std::min<std::size_t>(e.length, rom.size() - at);
    data[e.chromosome].insert(data[e.chromosome].end(), rom.begin() + static_cast<std::ptrdiff_t>(at),
                              rom.begin() + static_cast<std::ptrdiff_t>(at + n));
    at += n;
  }
  for (std::uint8_t id = 0; id < 6; ++id) {
    // Ids the layout never names get a record only when unused_chromosomes is set.
    if (!named[id] && !o.unused_chromosomes) continue;
    Bytes bytes = std::move(data[id]);
    // An unnamed id always takes this branch; with max_extra_bytes 0 the draw is rng() % 1 = 0, so
    // such a chromosome stays empty.
    if (o.max_extra_bytes > 0 || !named[id]) {
      // A chromosome may not be larger than its ROM.
      std::size_t extra = std::min(rng() % (o.max_extra_bytes + 1), rom.size() - bytes.size());
      Bytes tail = rom_like_bytes(extra, rng());
      bytes.insert(bytes.end(), tail.begin(), tail.end());
    }
    // Under Mixed each chromosome draws its own coin, after its tail has been drawn.
    bool zstd = o.compression == Compression::Zstd || (o.compression == Compression::Mixed && rng() % 2 == 1);
    c.chromosomes.push_back({id, std::move(bytes), zstd});
  }
  // Without shuffling, chromosomes stay in ascending id order.
  if (o.shuffle_records) std::shuffle(c.chromosomes.begin(), c.chromosomes.end(), rng);
  return c;
}

std::vector<Bytes> records_v2(ByteView rom, const V2Options& options) { return plan_v2(rom, options).records(); }

Bytes cartridge_v2(ByteView rom, const V2Options& options, const FastaStyle& style) {
  return to_bytes(fasta_text(records_v2(rom, options), style));
}

}  // namespace quilm::test
