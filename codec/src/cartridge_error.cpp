/*
 * Each factory builds a CartridgeError of one kind and fills only the fields that kind prints.
 * message(sink) turns the kind and those fields into one line of text, and message() gathers it
 * into a fresh string. The helpers append numbers through to_chars, and append_quoted_char shows
 * an offending base readably between apostrophes.
 */
#include "quilm/codec/cartridge_error.h"

#include <charconv>

namespace quilm {

// reason is kept as the pointer it is, not copied, so its text must outlive the error. The
// defaulted equality compares this pointer, not the text.
CartridgeError CartridgeError::not_gba_rom(const char* reason) {
  CartridgeError e(Kind::NotGbaRom);
  e.reason_ = reason;
  return e;
}

CartridgeError CartridgeError::not_fasta_text() { return CartridgeError(Kind::NotFastaText); }

CartridgeError CartridgeError::no_cartridge() { return CartridgeError(Kind::NoCartridge); }

CartridgeError CartridgeError::unsupported_version(std::uint8_t version) {
  CartridgeError e(Kind::UnsupportedVersion);
  e.version_ = version;
  return e;
}

// line is stored as given and printed in decimal after "on line".
CartridgeError CartridgeError::invalid_base(char32_t base, std::uint64_t line) {
  CartridgeError e(Kind::InvalidBase);
  e.base_ = base;
  e.line_ = line;
  return e;
}

CartridgeError CartridgeError::corrupted(const char* reason) {
  CartridgeError e(Kind::Corrupted);
  e.reason_ = reason;
  return e;
}

CartridgeError CartridgeError::checksum_mismatch() { return CartridgeError(Kind::ChecksumMismatch); }

CartridgeError CartridgeError::gzip_damaged() { return CartridgeError(Kind::GzipDamaged); }

namespace {

// A 64-bit value has at most 20 decimal digits, so 24 chars always suffice and ec can be ignored.
void append_decimal(std::string& sink, std::uint64_t value) {
  char digits[24];
  auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
  (void)ec;  // 20 digits always fit
  sink.append(digits, static_cast<std::size_t>(end - digits));
}

// Lowercase hex with no prefix: 0xAD is appended as "ad". A 32-bit value needs at most 8 digits.
void append_hex(std::string& sink, std::uint32_t value) {
  char digits[16];
  auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value, 16);
  (void)ec;
  sink.append(digits, static_cast<std::size_t>(end - digits));
}

// A character as it is shown between apostrophes: named escapes for the usual control
// characters and the quote characters, \u{..} for other unprintable ones, the character
// itself (UTF-8) otherwise. The double quote needs no escape inside apostrophes.
void append_quoted_char(std::string& sink, char32_t c) {
  // Named escapes are checked first, so the apostrophe and the backslash get escaped even though
  // they are printable.
  switch (c) {
    case 0x00: sink += "\\0"; return;
    case 0x09: sink += "\\t"; return;
    case 0x0A: sink += "\\n"; return;
    case 0x0D: sink += "\\r"; return;
    case 0x27: sink += "\\'"; return;
    case 0x5C: sink += "\\\\"; return;
    default: break;
  }
  const bool unprintable = c < 0x20 || (c >= 0x7F && c <= 0xA0) || c == 0xAD;
  if (unprintable) {
    sink += "\\u{";
    append_hex(sink, static_cast<std::uint32_t>(c));
    sink += '}';
    return;
  }
  // Bases are bytes, so only one- and two-byte UTF-8 forms occur; keep the general
  // encoder anyway in case a wider character is ever passed.
  if (c < 0x80) {
    sink += static_cast<char>(c);
  } else if (c < 0x800) {
    // Two-byte form: 0xE9 becomes 0xC3 (0xC0 | 3) followed by 0xA9 (0x80 | 0x29).
    sink += static_cast<char>(0xC0 | (c >> 6));
    sink += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    sink += static_cast<char>(0xE0 | (c >> 12));
    sink += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    sink += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    sink += static_cast<char>(0xF0 | (c >> 18));
    sink += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    sink += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    sink += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

// Every case returns, and each case appends only the fields its factory set.
void CartridgeError::message(std::string& sink) const {
  switch (kind_) {
    case Kind::NotGbaRom:
      sink += "not a GBA ROM: ";
      sink += reason_;
      return;
    case Kind::NotFastaText:
      sink += "not a FASTA file";
      return;
    case Kind::NoCartridge:
      sink += "this FASTA does not contain a QUILM cartridge";
      return;
    case Kind::UnsupportedVersion:
      sink += "unsupported QUILM version ";
      // version is widened and printed in decimal: a version byte of 3 reads "unsupported QUILM
      // version 3".
      append_decimal(sink, version_);
      return;
    case Kind::InvalidBase:
      sink += "invalid base '";
      append_quoted_char(sink, base_);
      sink += "' on line ";
      append_decimal(sink, line_);
      sink += ": only A, C, G and T can be decoded";
      return;
    case Kind::Corrupted:
      sink += "sequence is corrupted: ";
      sink += reason_;
      return;
    case Kind::ChecksumMismatch:
      sink += "sequence checksum mismatch: the DNA has mutated";
      return;
    case Kind::GzipDamaged:
      sink += "the gzip compression of this file is damaged";
      return;
  }
}

std::string CartridgeError::message() const {
  std::string text;
  message(text);
  return text;
}

}  // namespace quilm
