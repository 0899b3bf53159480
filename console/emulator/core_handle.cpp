#include "console/emulator/core_handle.h"

#include <string>
#include <utility>

#include "console/platform/path_text.h"
#include "core_adapter.h"

namespace quilm {

static_assert(SCREEN_PIXELS == SCREEN_WIDTH * SCREEN_HEIGHT);

CoreHandle::CoreHandle(CoreHandle&& other) noexcept : ctx_(std::exchange(other.ctx_, nullptr)) {}

CoreHandle& CoreHandle::operator=(CoreHandle&& other) noexcept {
  if (this != &other) {
    if (ctx_) core_free(ctx_);
    ctx_ = std::exchange(other.ctx_, nullptr);
  }
  return *this;
}

CoreHandle::~CoreHandle() {
  // Only a moved-from handle holds no context.
  if (ctx_) core_free(ctx_);
}

void CoreHandle::run_frame(std::uint32_t keys) { core_run_frame(ctx_, keys); }

std::size_t CoreHandle::read_audio(std::span<std::int16_t> out, int sample_rate) {
  return core_read_audio(ctx_, out.data(), out.size() / 2, sample_rate);
}

std::span<const std::uint32_t, SCREEN_PIXELS> CoreHandle::frame_pixels() const {
  return std::span<const std::uint32_t, SCREEN_PIXELS>(core_frame_buffer(ctx_), SCREEN_PIXELS);
}

std::size_t CoreHandle::state_size() const { return core_state_size(ctx_); }

bool CoreHandle::load_state(std::span<const std::uint8_t> state) {
  // The core reads exactly one state's worth of bytes: anything else cannot fit.
  if (state.size() != state_size()) return false;
  return core_load_state(ctx_, state.data());
}

bool CoreHandle::save_not_a_file() const { return core_save_not_a_file(ctx_); }

Result<CoreHandle, LoadError> create_core(std::span<const std::uint8_t> rom,
                                          const std::optional<std::filesystem::path>& save_path) {
  // The core takes the save path as NUL-terminated UTF-8. A path that cannot be
  // written that way runs the game without a battery save rather than failing.
  std::optional<std::string> c_path;
  if (save_path) c_path = core_file_path(*save_path);

  int status = CORE_OK;
  CoreContext* ctx = core_new(rom.data(), rom.size(), c_path ? c_path->c_str() : nullptr, &status);
  if (ctx) return CoreHandle(ctx);
  if (status == CORE_NOT_GBA) return Failure{LoadError(LoadError::NotGbaProgram{})};
  return Failure{LoadError(LoadError::CoreFailed{})};
}

std::optional<std::vector<std::uint8_t>> capture_state(CoreHandle& handle) {
  std::vector<std::uint8_t> state(handle.state_size());
  if (!core_save_state(handle.context(), state.data())) return std::nullopt;
  return state;
}

}  // namespace quilm
