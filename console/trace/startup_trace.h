#pragma once
// Timestamps of the steps from process start to the first game picture, for the launch
// figures (bench/e2e/console-figures). Off unless QUILM_STARTUP_TRACE names a file; then
// each step appends one line "<step> <monotonic clock in ns>" to it. Any thread may mark.
namespace quilm {

void mark_startup(const char* step);

// The first picture of a game has been handed to the texture: the next drawn frame shows
// it. The shell asks after each frame it drew and marks that frame once.
void mark_first_game_picture();
void mark_frame_drawn();

}  // namespace quilm
