#pragma once
// The codec's one failure value. Its message is the only text a user sees about a
// cartridge that did not decode.
#include <cstdint>
#include <string>

namespace quilm {

class CartridgeError {
 public:
  enum class Kind : std::uint8_t {
    NotGbaRom,
    NotFastaText,
    NoCartridge,
    UnsupportedVersion,
    InvalidBase,
    Corrupted,
    ChecksumMismatch,
    GzipDamaged,
  };

  static CartridgeError not_gba_rom(const char* reason);
  static CartridgeError not_fasta_text();
  static CartridgeError no_cartridge();
  static CartridgeError unsupported_version(std::uint8_t version);
  static CartridgeError invalid_base(char32_t base, std::uint64_t line);
  static CartridgeError corrupted(const char* reason);
  static CartridgeError checksum_mismatch();
  static CartridgeError gzip_damaged();

  Kind kind() const { return kind_; }
  const char* reason() const { return reason_; }  // NotGbaRom, Corrupted
  std::uint8_t version() const { return version_; }
  char32_t base() const { return base_; }
  std::uint64_t line() const { return line_; }

  // Appends the message to the sink.
  void message(std::string& sink) const;
  std::string message() const;

  friend bool operator==(const CartridgeError&, const CartridgeError&) = default;

 private:
  explicit CartridgeError(Kind k) : kind_(k) {}
  Kind kind_;
  const char* reason_ = nullptr;
  std::uint8_t version_ = 0;
  char32_t base_ = 0;
  std::uint64_t line_ = 0;
};

}  // namespace quilm
