#pragma once
// The application's owning handle of one emulator context.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

#include "load_error.h"
#include "quilm/codec/result.h"

struct CoreContext;

namespace quilm {

inline constexpr int SCREEN_PIXELS = 240 * 160;

class CoreHandle {
 public:
  CoreHandle(CoreHandle&& other) noexcept;
  CoreHandle& operator=(CoreHandle&& other) noexcept;
  CoreHandle(const CoreHandle&) = delete;
  CoreHandle& operator=(const CoreHandle&) = delete;
  ~CoreHandle();

  void run_frame(std::uint32_t keys);
  // Writes at most out.size() / 2 stereo frames; returns the number written.
  std::size_t read_audio(std::span<std::int16_t> out, int sample_rate);
  // 240 x 160 words, row stride 240, red in the low byte; changes with every run_frame.
  std::span<const std::uint32_t, SCREEN_PIXELS> frame_pixels() const;
  std::size_t state_size() const;
  bool load_state(std::span<const std::uint8_t> state);
  // The save path named a folder, a FIFO, a device...: the game's saves live in memory only.
  bool save_not_a_file() const;

  CoreContext* context() const { return ctx_; }

 private:
  explicit CoreHandle(CoreContext* ctx) : ctx_(ctx) {}
  friend Result<CoreHandle, LoadError> create_core(std::span<const std::uint8_t>,
                                                   const std::optional<std::filesystem::path>&);
  CoreContext* ctx_;
};

Result<CoreHandle, LoadError> create_core(std::span<const std::uint8_t> rom,
                                          const std::optional<std::filesystem::path>& save_path);
std::optional<std::vector<std::uint8_t>> capture_state(CoreHandle& handle);

}  // namespace quilm
