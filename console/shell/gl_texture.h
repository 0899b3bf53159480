#pragma once
// Textures the console draws with ImGui: RGBA, nearest filtering both ways, clamped,
// no mipmaps. An opaque texture's sampler gives alpha 1 whatever the fourth byte holds.
#include <cstdint>
#include <memory>
#include <span>

#include "console/shell/shell_app.h"

namespace quilm {

// Whether the GL context still exists. Textures that outlive it (the app is destroyed
// before the context, so only leaks do) forget their name instead of deleting it.
struct GlLifetime {
  bool alive = true;
};

class GlTexture final : public Texture {
 public:
  GlTexture(std::shared_ptr<const GlLifetime> gl, int width, int height,
            std::span<const std::uint8_t> rgba, TextureAlpha alpha = TextureAlpha::FromImage);
  ~GlTexture() override;
  GlTexture(const GlTexture&) = delete;
  GlTexture& operator=(const GlTexture&) = delete;

  void replace(std::span<const std::uint8_t> rgba) override;
  ImTextureID id() const override;
  int width() const override { return width_; }
  int height() const override { return height_; }

 private:
  std::shared_ptr<const GlLifetime> gl_;
  unsigned name_ = 0;
  int width_;
  int height_;
};

}  // namespace quilm
