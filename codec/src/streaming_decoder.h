#pragma once
// decode_cartridge with the size of its text window as a parameter (a plain text is read
// in pieces of that size too), so that tests and fuzzing can put the window's edges
// anywhere in a text.
#include "quilm/codec/codec.h"

namespace quilm::streaming {

CodecResult<Bytes> decode_cartridge(ByteView file, std::size_t window_bytes);

}  // namespace quilm::streaming
