// gzip members are framed here and inflated by ISA-L. The member header is parsed here
// rather than by ISA-L so that every rule of RFC 1952 that matters is checked the same
// way whatever the library version: method 8, reserved flags clear, the header CRC when
// present. ISA-L then inflates the raw deflate data and verifies the CRC-32 and length
// trailer. ISA-L reports success on input that simply ends, so a member only counts as
// whole when the library says its final block is finished.
#include "gzip_reader.h"

#include "little_endian.h"

#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>

#include <algorithm>
#include <memory>
#include <new>

namespace quilm::gzip {

namespace {

constexpr std::uint8_t FTEXT = 0x01;
constexpr std::uint8_t FHCRC = 0x02;
constexpr std::uint8_t FEXTRA = 0x04;
constexpr std::uint8_t FNAME = 0x08;
constexpr std::uint8_t FCOMMENT = 0x10;
constexpr std::uint8_t KNOWN_FLAGS = FTEXT | FHCRC | FEXTRA | FNAME | FCOMMENT;
constexpr std::size_t FIXED_HEADER_BYTES = 10;
constexpr std::uint8_t METHOD_DEFLATE = 8;

// ISA-L counts input in 32 bits; larger files are fed in pieces.
constexpr std::size_t MAX_INPUT_PIECE = std::size_t{1} << 30;

// The length of the member header at the start of `in`, or 0 when it is not a valid one
// (a header is never empty, so 0 cannot be a length).
std::size_t member_header_length(ByteView in) {
  if (in.size() < FIXED_HEADER_BYTES) return 0;
  if (in[0] != 0x1F || in[1] != 0x8B || in[2] != METHOD_DEFLATE) return 0;
  const std::uint8_t flags = in[3];
  if ((flags & ~KNOWN_FLAGS) != 0) return 0;
  std::size_t at = FIXED_HEADER_BYTES;
  if (flags & FEXTRA) {
    if (in.size() - at < 2) return 0;
    const std::size_t extra = in[at] | static_cast<std::size_t>(in[at + 1]) << 8;
    at += 2;
    if (in.size() - at < extra) return 0;
    at += extra;
  }
  for (std::uint8_t text_flag : {FNAME, FCOMMENT}) {
    if (flags & text_flag) {
      const auto rest = in.subspan(at);
      const auto nul = std::find(rest.begin(), rest.end(), std::uint8_t{0});
      if (nul == rest.end()) return 0;
      at += static_cast<std::size_t>(nul - rest.begin()) + 1;
    }
  }
  if (flags & FHCRC) {
    if (in.size() - at < 2) return 0;
    const std::uint32_t crc = crc32_gzip_refl(0, in.data(), at);
    const std::uint32_t stored = in[at] | static_cast<std::uint32_t>(in[at + 1]) << 8;
    if ((crc & 0xFFFF) != stored) return 0;
    at += 2;
  }
  return at;
}

// Deflate never expands data more than about 1032 times.
constexpr std::size_t MAX_DEFLATE_RATIO = 1032;


// On a damaged block ISA-L hands over only as much as the room it was offered, and keeps
// back what it had already decoded beyond that into its own buffer. Those bytes came
// before the damage, so they count towards the limit.
std::size_t held_back(const inflate_state& state) {
  return state.tmp_out_valid > state.tmp_out_processed
             ? static_cast<std::size_t>(state.tmp_out_valid - state.tmp_out_processed)
             : 0;
}

// The member header at `at` and the inflater set up for its raw deflate data; false when
// the header is not a valid one.
bool start_member(inflate_state& state, ByteView file, std::size_t at) {
  const std::size_t header = member_header_length(file.subspan(at));
  if (header == 0) return false;
  isal_inflate_reset(&state);
  state.crc_flag = ISAL_GZIP_NO_HDR_VER;  // raw deflate, then the trailer is verified
  state.next_in = const_cast<std::uint8_t*>(file.data() + at + header);
  state.avail_in = 0;
  return true;
}

// Gives the inflater its next piece of input once it has used up the last one.
void feed_input(inflate_state& state, const std::uint8_t* input_end) {
  if (state.avail_in == 0 && state.next_in < input_end) {
    state.avail_in = static_cast<std::uint32_t>(
        std::min<std::size_t>(static_cast<std::size_t>(input_end - state.next_in), MAX_INPUT_PIECE));
  }
}

}  // namespace

std::size_t size_hint(ByteView file) {
  if (file.size() < 4) return 0;
  const std::uint8_t* p = file.data() + file.size() - 4;
  const std::size_t isize = load_le32(p);
  return std::min(isize, file.size() * MAX_DEFLATE_RATIO);
}

ReadStatus inflate_members(ByteView file, std::size_t limit, std::uint8_t* window, std::size_t window_size,
                           TextSink& sink) {
  auto state = std::make_unique<inflate_state>();
  isal_inflate_init(state.get());
  const std::uint8_t* const input_end = file.data() + file.size();
  std::size_t total = 0;   // text produced so far
  std::size_t filled = 0;  // of it, in the window and not yet handed on
  std::size_t at = 0;      // start of the member being read
  for (;;) {
    if (!start_member(*state, file, at)) return ReadStatus::Damaged;
    for (;;) {
      feed_input(*state, input_end);
      const std::size_t room = std::min(window_size - filled, limit - total);
      std::uint8_t* const out = window + filled;
      state->next_out = out;
      state->avail_out = static_cast<std::uint32_t>(room);
      const std::uint8_t* const in_before = state->next_in;

      const int result = isal_inflate(state.get());

      const std::size_t produced = static_cast<std::size_t>(state->next_out - out);
      filled += produced;
      total += produced;
      // Output up to the limit counts even if the data goes bad right after it.
      if (total >= limit) return ReadStatus::LimitReached;
      if (result != ISAL_DECOMP_OK) {
        return total + held_back(*state) >= limit ? ReadStatus::LimitReached : ReadStatus::Damaged;
      }
      if (filled == window_size) {
        window = sink.take({window, filled});
        filled = 0;
      }
      if (state->block_state == ISAL_BLOCK_FINISH) break;
      // With room for output and input left to give, the library always moves on; when
      // it cannot, the input ended inside the member.
      if (produced == 0 && state->next_in == in_before) return ReadStatus::Damaged;
    }
    at = static_cast<std::size_t>(state->next_in - file.data());
    if (at == file.size()) {
      if (filled != 0) (void)sink.take({window, filled});
      return ReadStatus::Complete;
    }
    // Anything after a member must be another member.
  }
}

}  // namespace quilm::gzip
