/*
 * Owns one OpenGL 2D texture that ImGui draws. The constructor checks the pixel span, then creates
 * and fills the texture. replace overwrites all of its pixels in place, and id hands ImGui the
 * name. Every call that binds the texture first saves the current 2D binding and restores it
 * afterwards, so the caller's GL state is left as it was. The shared GlLifetime flag decides
 * whether the destructor may still delete the name.
 */
#include "console/shell/gl_texture.h"

#include <GL/gl.h>
#include <GL/glext.h>  // the constants after OpenGL 1.1, which Windows' gl.h stops at

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace quilm {
namespace {

// A content of the wrong size is a fault of the caller, not of the user's input.
void check_size(std::span<const std::uint8_t> rgba, int width, int height) {
  // Example: 3 x 2 needs exactly 24 bytes. The sides are multiplied as size_t, so a large width
  // times height cannot overflow int.
  if (width <= 0 || height <= 0 ||
      rgba.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4) {
    std::fprintf(stderr, "texture content is not %d x %d RGBA pixels\n", width, height);
    std::abort();
  }
}

// Rows of width*4 bytes are always 4-aligned, and with no row length or skips set, GL reads the
// span as tightly packed rows from its first byte, whatever unpack state was current.
void set_unpack_state() {
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
}

}  // namespace

GlTexture::GlTexture(std::shared_ptr<const GlLifetime> gl, int width, int height,
                     std::span<const std::uint8_t> rgba)
    : gl_(std::move(gl)), width_(width), height_(height) {
  check_size(rgba, width, height);
  GLint previous = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
  GLuint name = 0;
  glGenTextures(1, &name);
  name_ = name;
  glBindTexture(GL_TEXTURE_2D, name);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
  // With only level 0 allowed, the texture is complete without any mipmaps.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  set_unpack_state();
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
}

GlTexture::~GlTexture() {
  // Once the context is gone, no GL call can be made, so the name is dropped instead of deleted.
  if (gl_->alive) {
    GLuint name = name_;
    glDeleteTextures(1, &name);
  }
}

void GlTexture::replace(std::span<const std::uint8_t> rgba) {
  check_size(rgba, width_, height_);
  GLint previous = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
  glBindTexture(GL_TEXTURE_2D, name_);
  set_unpack_state();
  // The sub-image reuses the storage from the constructor; the size check has just proved that the
  // span is width_ x height_.
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
}

ImTextureID GlTexture::id() const {
  // The OpenGL backend reads the texture name back from the pointer-sized id.
  return reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(name_));
}

}  // namespace quilm
