#pragma once
// decode_cartridge with the size of its text window as a parameter (a plain text is read
// in pieces of that size too), so that tests and fuzzing can put the window's edges
// anywhere in a text; and with the number of windows in the ring between the inflating
// thread and the reading one (0: no ring, both on the calling thread).
#include "quilm/codec/codec.h"

namespace quilm::streaming {

CodecResult<Bytes> decode_cartridge(ByteView file, std::size_t window_bytes, std::size_t ring_windows);

}  // namespace quilm::streaming
