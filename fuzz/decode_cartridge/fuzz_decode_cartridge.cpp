// Any bytes at all: decode_cartridge returns a ROM within the size limit or exactly one
// error with a message, and never crashes, hangs or overruns memory.
#include <cstdint>
#include <cstdlib>

#include "quilm/codec/codec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto result = quilm::decode_cartridge({data, size});
  if (result.ok()) {
    if (result.value().size() > quilm::MAX_ROM_BYTES) std::abort();
  } else if (result.error().message().empty()) {
    std::abort();
  }
  return 0;
}
