// The decoder against the oracle on any bytes: the same ROM or the same error (variant,
// reason, base and line: the same message) from both. The input also picks the size of
// the text window, so its edges fall anywhere in the small texts a fuzzer makes, and
// whether the windows pass between two threads.
#include <cstdint>
#include <cstdlib>

#include "streaming_decoder.h"
#include "tests/support/oracle_decoder.h"

namespace {

bool same(const quilm::CodecResult<quilm::Bytes>& a, const quilm::CodecResult<quilm::Bytes>& b) {
  if (a.ok() != b.ok()) return false;
  return a.ok() ? a.value() == b.value() : a.error().message() == b.error().message();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const quilm::ByteView file(data, size);
  const auto want = quilm::oracle::decode_cartridge(file);
  if (!same(want, quilm::decode_cartridge(file))) std::abort();
  const std::size_t window = 1 + (size * 7 + (size != 0 ? data[size / 2] : 0)) % 300;
  // Every other input also through a ring of two windows on two threads.
  const std::size_t ring = size % 2 == 0 ? 0 : 2;
  if (!same(want, quilm::streaming::decode_cartridge(file, window, ring))) std::abort();
  return 0;
}
