#pragma once
// Whole-file reads and writes with the system's error codes.
#include <cstdint>
#include <filesystem>
#include <span>

#include "console/emulator/io_error.h"
#include "quilm/codec/codec.h"
#include "quilm/codec/result.h"

namespace quilm {

// Reads the file to its end. A file too large for memory gives the out-of-memory error.
Result<Bytes, IoError> read_whole_file(const std::filesystem::path& path);

// Replaces the file's content without ever leaving it half written: the bytes go to a new
// file in the same folder, which is flushed to disk and then renamed over the old one. On
// failure the temporary file is removed and the old file is untouched. An existing file
// that may not be opened for writing is refused with that error and nothing is written.
Result<std::monostate, IoError> replace_file(const std::filesystem::path& path,
                                             std::span<const std::uint8_t> bytes);

}  // namespace quilm
