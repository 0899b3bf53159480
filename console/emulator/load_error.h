#pragma once
// The failure of the whole road from a cartridge path to a running emulator.
#include <filesystem>
#include <string>
#include <variant>

#include "console/platform/io_error.h"
#include "quilm/codec/cartridge_error.h"

namespace quilm {

class LoadError {
 public:
  struct NotFasta {};
  struct Read {
    std::filesystem::path path;
    IoError io_error;
  };
  struct Codec {
    CartridgeError error;
  };
  struct NotGbaProgram {};
  struct CoreFailed {};
  using Variant = std::variant<NotFasta, Read, Codec, NotGbaProgram, CoreFailed>;

  LoadError(Variant v) : v_(std::move(v)) {}
  const Variant& variant() const { return v_; }
  template <class T>
  bool is() const { return std::holds_alternative<T>(v_); }

  // Appends the message to the sink.
  void message(std::string& sink) const;
  std::string message() const;

 private:
  Variant v_;
};

}  // namespace quilm
