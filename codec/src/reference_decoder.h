#pragma once
// The whole-text decoder: the gzip text gunzipped whole into one buffer, then the text
// pass over all of it, then the record pass. It was the decoder before the streaming one
// and stays as the reference that tests and fuzzing hold the streaming decoder to.
#include "quilm/codec/codec.h"

namespace quilm::reference {

CodecResult<Bytes> decode_cartridge(ByteView file);

}  // namespace quilm::reference
