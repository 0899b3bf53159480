#pragma once
// The record pass's view of a cartridge text's records. The header record may come in
// two parts (its first 32 bytes, and the rest), as the streaming text pass keeps it, and
// a version 1 stored ROM may already stand in its own buffer with its MD5 under way.
#include <vector>

#include "md5_stream.h"
#include "quilm/codec/codec.h"

namespace quilm {

struct RecordSet {
  ByteView head;                    // the header record's first min(32, length) bytes
  ByteView body;                    // the header record from byte 32 on, when whole
  std::uint64_t header_length = 0;  // the header record's length
  const std::vector<DnaRecord>* records = nullptr;  // record 0's entry is not read
  Bytes* rom_body = nullptr;        // the body's own buffer: may become the ROM as it is
  md5::Follower* body_md5 = nullptr;       // running over rom_body on its own thread,
  md5::Stream* body_md5_here = nullptr;    // or on this one, when there is one
};

CodecResult<Bytes> assemble_records(const RecordSet& set);

}  // namespace quilm
