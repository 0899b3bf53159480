#pragma once
// An oracle for the cartridge decoder: the decoding rules written out plainly and slowly,
// line by line and letter by letter, from the format's description. It shares no code
// with the codec (only its public result and error types, so that results compare): gzip
// comes from zlib, zstd from zstd's own one-shot call, MD5 from the system's crypto
// library. Tests and fuzzing hold the codec to it; nothing else uses it.
#include <vector>

#include "quilm/codec/codec.h"

namespace quilm::oracle {

// The cartridge file's bytes to ROM bytes.
CodecResult<Bytes> decode_cartridge(ByteView file);
// The text pass: FASTA text to its records, every one of them kept.
CodecResult<std::vector<Bytes>> read_dna_records(ByteView text);

}  // namespace quilm::oracle
