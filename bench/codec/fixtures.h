#pragma once
// Benchmark cartridges: ROMs of real machine code (this machine's shared libraries, in
// name order) written as version 1 stored cartridges with 60-letter lines, plain and
// gzip.
#include <cstddef>

#include "quilm/codec/codec.h"

namespace quilm::bench {

struct CartridgeFixture {
  Bytes rom;
  Bytes text;  // the plain cartridge file
  Bytes gz;    // the same text as one gzip member
};

// The first `size` bytes of the concatenated shared libraries.
Bytes machine_code(std::size_t size);
CartridgeFixture make_fixture(std::size_t rom_size);

}  // namespace quilm::bench
