#include "console/platform/audio_library.h"

#include <dlfcn.h>

namespace quilm {
namespace {

// alsa-lib reports every failed lookup of a card on stderr (several lines per attempt on a
// machine without sound). The console prints nothing, so its reports go nowhere. SDL may
// link or load the library itself; opening it here reaches the same instance.
void ignore_alsa_error(const char*, int, const char*, int, const char*, ...) {}

}  // namespace

void silence_audio_library() {
  static const bool done = [] {
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    using SetHandler = int (*)(Handler);
    if (void* lib = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL)) {
      if (auto set = reinterpret_cast<SetHandler>(dlsym(lib, "snd_lib_error_set_handler"))) {
        set(ignore_alsa_error);
      }
      // The library stays loaded for the life of the process, keeping the handler.
    }
    return true;
  }();
  (void)done;
}

}  // namespace quilm
