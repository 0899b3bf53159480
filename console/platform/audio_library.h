#pragma once
// The platform's sound library below SDL, where it has its own say.

namespace quilm {

// Keeps the sound library's own error reports off standard error (alsa-lib on Linux;
// nothing to do on Windows). Safe to call any number of times.
void silence_audio_library();

}  // namespace quilm
