/*
 * Turns a LoadError into readable text. The sink form appends the message for whichever
 * alternative the variant holds, and the string form builds on it.
 */
#include "console/emulator/load_error.h"

#include <type_traits>

#include "console/platform/path_text.h"

namespace quilm {

void LoadError::message(std::string& sink) const {
  std::visit(
      [&sink](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, NotFasta>) {
          sink += "this console only reads FASTA genomic files (.fasta, .fa, .fna, optionally .gz)";
        } else if constexpr (std::is_same_v<T, Read>) {
          sink += "could not read ";
          append_path_text(sink, v.path);
          sink += ": ";
          sink += v.io_error.text();
        } else if constexpr (std::is_same_v<T, Codec>) {
          // Codec errors write their own message, with no prefix added here.
          v.error.message(sink);
        } else if constexpr (std::is_same_v<T, NotGbaProgram>) {
          sink += "the sequence decoded correctly, but it is not a GBA program";
        } else {
          // CoreFailed is the last alternative. Adding one to Variant without a branch here fails
          // this assertion at compile time.
          static_assert(std::is_same_v<T, CoreFailed>);
          sink += "the emulation core failed to start";
        }
      },
      v_);
}

std::string LoadError::message() const {
  std::string text;
  message(text);
  return text;
}

}  // namespace quilm
