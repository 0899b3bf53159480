#pragma once
// Whole-file reads and writes with the system's error codes.
#include <cstdint>
#include <filesystem>
#include <optional>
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

// Reads a file that should hold exactly `size` bytes. One of another size gives nothing,
// told by its size before a byte is read, so a huge file costs nothing and a pipe or
// device cannot block the caller; so does one that changed size while it was read.
Result<std::optional<Bytes>, IoError> read_state_file(const std::filesystem::path& path, std::size_t size);

}  // namespace quilm
