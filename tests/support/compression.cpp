// The compression layers and the reference digest of the cartridge writer.
#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>
#include <zstd.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <stdexcept>

#include "tests/support/cartridge_writer.h"

namespace quilm::test {

// Compresses into a buffer of ZSTD_compressBound bytes, enough for any input, then trims it to the
// written length; a zstd error throws.
Bytes zstd_compress(ByteView data, int level, bool checksum) {
  std::unique_ptr<ZSTD_CCtx, decltype(&ZSTD_freeCCtx)> cctx(ZSTD_createCCtx(), ZSTD_freeCCtx);
  ZSTD_CCtx_setParameter(cctx.get(), ZSTD_c_compressionLevel, level);
  ZSTD_CCtx_setParameter(cctx.get(), ZSTD_c_checksumFlag, checksum ? 1 : 0);
  Bytes out(ZSTD_compressBound(data.size()));
  std::size_t n = ZSTD_compress2(cctx.get(), out.data(), out.size(), data.data(), data.size());
  if (ZSTD_isError(n)) throw std::runtime_error(std::string("zstd: ") + ZSTD_getErrorName(n));
  out.resize(n);
  return out;
}

namespace {

// The CRC-32 that gzip uses, through ISA-L; `crc` lets a caller continue a running value.
std::uint32_t crc32(ByteView data, std::uint32_t crc = 0) { return crc32_gzip_refl(crc, data.data(), data.size()); }

void put_u32(Bytes& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Raw deflate of the whole input with ISA-L.
Bytes deflate_raw(ByteView data, int level) {
  // Scratch buffer size ISA-L needs for each level, indexed by the clamped level.
  static constexpr std::uint32_t LEVEL_BUF[] = {ISAL_DEF_LVL0_DEFAULT, ISAL_DEF_LVL1_DEFAULT, ISAL_DEF_LVL2_DEFAULT,
                                                ISAL_DEF_LVL3_DEFAULT};
  level = std::clamp(level, 0, ISAL_DEF_MAX_LEVEL);
  // The buffer holds at least one byte so it always has storage, while level_buf_size passes the
  // table's own value.
  Bytes level_buf(std::max<std::uint32_t>(LEVEL_BUF[level], 1));
  auto stream = std::make_unique<isal_zstream>();
  isal_deflate_init(stream.get());
  stream->level = static_cast<std::uint32_t>(level);
  stream->level_buf = level_buf.data();
  stream->level_buf_size = static_cast<std::uint32_t>(LEVEL_BUF[level]);
  // A raw deflate stream with no wrapper, since gzip_member writes its own header and trailer.
  stream->gzip_flag = IGZIP_DEFLATE;
  stream->flush = NO_FLUSH;

  // Starting capacity with some room over the input; the loop doubles it whenever less than 64 KiB
  // stays free.
  Bytes out(data.size() + data.size() / 8 + 1024);
  std::size_t in_at = 0;
  std::size_t out_at = 0;
  for (;;) {
    // ISA-L takes 32-bit lengths: feed and drain in chunks.
    std::size_t in_chunk = std::min<std::size_t>(data.size() - in_at, 1u << 30);
    stream->next_in = const_cast<std::uint8_t*>(data.data() + in_at);
    stream->avail_in = static_cast<std::uint32_t>(in_chunk);
    // end_of_stream is set only once the last chunk of input is handed over.
    stream->end_of_stream = in_at + in_chunk == data.size() ? 1 : 0;
    if (out.size() - out_at < 65536) out.resize(out.size() * 2 + 65536);
    stream->next_out = out.data() + out_at;
    stream->avail_out = static_cast<std::uint32_t>(std::min<std::size_t>(out.size() - out_at, 1u << 30));
    std::uint32_t out_before = stream->avail_out;
    if (isal_deflate(stream.get()) != COMP_OK) throw std::runtime_error("ISA-L deflate failed");
    // Advances by what ISA-L consumed and produced; unconsumed input is offered again next round.
    in_at += in_chunk - stream->avail_in;
    out_at += out_before - stream->avail_out;
    // The loop ends only when ISA-L reports the stream finished, not when input runs out, so
    // buffered output is drained as well.
    if (stream->internal_state.state == ZSTATE_END) break;
  }
  out.resize(out_at);
  return out;
}

}  // namespace

// Writes the member field by field: magic, method, flags, zero MTIME, XFL, OS, then FEXTRA, FNAME
// and FCOMMENT in that order, an optional header CRC, the raw deflate body and the CRC-32 and
// ISIZE trailer.
Bytes gzip_member(ByteView data, const GzipMemberOptions& o) {
  Bytes out{0x1F, 0x8B, o.method};
  // Only the top three bits of reserved_flags are kept; the other flag bits follow from which
  // options are set.
  std::uint8_t flags = static_cast<std::uint8_t>(o.reserved_flags & 0xE0);
  if (o.header_crc) flags |= 0x02;
  if (!o.extra.empty()) flags |= 0x04;
  if (!o.name.empty()) flags |= 0x08;
  if (!o.comment.empty()) flags |= 0x10;
  out.push_back(flags);
  put_u32(out, 0);     // MTIME
  out.push_back(0);    // XFL
  out.push_back(255);  // OS: unknown
  if (!o.extra.empty()) {
    // XLEN as two little-endian bytes, ahead of the extra field.
    out.push_back(static_cast<std::uint8_t>(o.extra.size()));
    out.push_back(static_cast<std::uint8_t>(o.extra.size() >> 8));
    out.insert(out.end(), o.extra.begin(), o.extra.end());
  }
  if (!o.name.empty()) {
    out.insert(out.end(), o.name.begin(), o.name.end());
    out.push_back(0);
  }
  if (!o.comment.empty()) {
    out.insert(out.end(), o.comment.begin(), o.comment.end());
    out.push_back(0);
  }
  if (o.header_crc) {
    // The header CRC is the low 16 bits of the CRC-32 of every header byte written so far;
    // wrong_header_crc flips its lowest bit.
    std::uint32_t crc = crc32(out) ^ (o.wrong_header_crc ? 1u : 0u);
    out.push_back(static_cast<std::uint8_t>(crc));
    out.push_back(static_cast<std::uint8_t>(crc >> 8));
  }
  Bytes body = deflate_raw(data, o.level);
  out.insert(out.end(), body.begin(), body.end());
  put_u32(out, crc32(data) ^ (o.wrong_crc ? 1u : 0u));
  // ISIZE is the input length, reduced modulo 2^32 by the cast.
  put_u32(out, static_cast<std::uint32_t>(data.size() + (o.wrong_size ? 1 : 0)));
  return out;
}

// Cuts are sorted and each is clamped between the previous cut and the end, and the data size is
// appended as a last cut, so the members always cover all the data in order: cuts {700} for 500
// bytes give one full member, then an empty one.
Bytes gzip(ByteView data, std::vector<std::size_t> member_cuts) {
  std::sort(member_cuts.begin(), member_cuts.end());
  Bytes out;
  std::size_t from = 0;
  member_cuts.push_back(data.size());
  for (std::size_t cut : member_cuts) {
    cut = std::clamp(cut, from, data.size());
    Bytes member = gzip_member(data.subspan(from, cut - from));
    out.insert(out.end(), member.begin(), member.end());
    from = cut;
  }
  return out;
}

}  // namespace quilm::test
