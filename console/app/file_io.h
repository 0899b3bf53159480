#pragma once
// Whole-file reads with the system's error codes (writes: console/emulator/atomic_replace.h).
#include <cstdint>
#include <filesystem>

#include "console/emulator/io_error.h"
#include "quilm/codec/codec.h"
#include "quilm/codec/result.h"

namespace quilm {

// Reads the file to its end. A file too large for memory gives the out-of-memory error.
Result<Bytes, IoError> read_whole_file(const std::filesystem::path& path);

}  // namespace quilm
