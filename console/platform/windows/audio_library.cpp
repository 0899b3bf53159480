#include "console/platform/audio_library.h"

namespace quilm {

// SDL's Windows drivers (WASAPI, DirectSound, winmm) print nothing of their own.
void silence_audio_library() {}

}  // namespace quilm
