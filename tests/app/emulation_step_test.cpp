// Frame pacing against a hand-driven clock, the keys of every frame, the picture and sound.
#include <SDL2/SDL_audio.h>

#include <cstdlib>

#include "app_harness.h"
#include "key_colours.h"

namespace quilm::app_test {
namespace {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;

constexpr nanoseconds PERIOD{16'742'706};
// About 803.6 stereo frames of sound per emulated frame at 48 kHz.
constexpr double SAMPLES_PER_FRAME = 2 * 48'000.0 * 16'742'706 / 1e9;

class EmulationStep : public ::testing::Test {
 protected:
  void SetUp() override {
    app->start_game(*h.gui, key_colours_rom(), dir / "game.fa");
    screen = h.gui->last_texture;
  }
  // An output on SDL's dummy device whose queue the test reads back instead of the device:
  // the device keeps draining the queue it was opened with, which the console no longer fills.
  void attach_queue() {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    std::optional<AudioOutput> output = start_audio_output(AudioDeviceConfig{48'000, AUDIO_S16SYS, 2});
    ASSERT_TRUE(output.has_value());
    queue = std::make_shared<SampleQueue>();
    output->queue = queue;
    app->audio = std::move(output);
  }
  std::size_t take_queued() {
    std::lock_guard guard(queue->lock);
    std::size_t n = queue->samples.size();
    queue->samples.drop_front(n);
    return n;
  }
  // The frames that ran in one update, counted by the sound they left in the queue.
  int frames_in(std::size_t samples) const { return static_cast<int>(samples / SAMPLES_PER_FRAME + 0.5); }
  void step(nanoseconds dt) {
    clock.advance(dt);
    h.frame(*app);
  }

  FakeClock clock;
  Harness h;
  TempDir dir;
  std::unique_ptr<ConsoleApp> app = h.make_app();
  FakeTexture* screen = nullptr;
  std::shared_ptr<SampleQueue> queue;
};

TEST_F(EmulationStep, TheFirstUpdateRunsAFrameAndShowsItsPicture) {
  const int focus = h.gui->focus_clears;
  h.frame(*app);
  EXPECT_EQ(screen->replacements, 1);
  EXPECT_EQ(h.gui->live_textures, 1) << "replaced in place, never recreated";
  EXPECT_EQ(app->game->next_frame, FakeClock::now + PERIOD);
  EXPECT_EQ(h.gui->focus_clears, focus + 1);
  // The frame buffer goes in as it is; the opaque texture shows every pixel fully opaque.
  ASSERT_EQ(screen->alpha, TextureAlpha::Opaque);
  const auto frame = app->game->emulator.frame_pixels();
  for (int y = 0; y < 160; ++y) {
    for (int x = 0; x < 240; ++x) ASSERT_EQ(screen->pixel(x, y), frame[y * 240 + x] | 0xFF000000u) << x << "," << y;
  }

  // A frame due exactly now runs.
  app->game->next_frame = FakeClock::now;
  h.frame(*app);
  EXPECT_EQ(screen->replacements, 2);
  // Not yet due: nothing runs, the picture stays, the next repaint is still asked for.
  const int repaints = h.gui->repaints();
  step(PERIOD / 2);
  EXPECT_EQ(screen->replacements, 2);
  EXPECT_EQ(h.gui->repaints(), repaints + 1);
}

TEST_F(EmulationStep, UpdatesEveryTenMillisecondsRunAFrameOnThreeInFive) {
  h.frame(*app);
  const TimePoint start = app->game->next_frame;
  int ran = 0;
  for (int i = 0; i < 100; ++i) {
    const int before = screen->replacements;
    const int repaints = h.gui->repaints();
    step(milliseconds(10));
    ran += screen->replacements - before;
    EXPECT_LE(screen->replacements - before, 1);
    EXPECT_EQ(h.gui->repaints(), repaints + 1);
  }
  EXPECT_NEAR(ran, 60, 1);
  EXPECT_EQ(app->game->next_frame, start + ran * PERIOD);
}

TEST_F(EmulationStep, SlowUpdatesRunThreeFramesAndResynchronise) {
  attach_queue();
  h.frame(*app);
  take_queued();
  for (int i = 0; i < 5; ++i) {
    step(milliseconds(100));
    EXPECT_EQ(frames_in(take_queued()), 3);
    EXPECT_EQ(app->game->next_frame, FakeClock::now + PERIOD);
  }
}

TEST_F(EmulationStep, AfterTheControlsPageTheGameCatchesUpThreeFramesAtMost) {
  attach_queue();
  h.frame(*app);
  take_queued();
  const TimePoint paused_at = app->game->next_frame;
  app->controls_open = true;
  const int picture = screen->replacements;
  for (int i = 0; i < 300; ++i) step(milliseconds(10));
  EXPECT_EQ(app->game->next_frame, paused_at);
  EXPECT_EQ(screen->replacements, picture);
  EXPECT_EQ(take_queued(), 0u);

  app->controls_open = false;
  step(milliseconds(10));
  EXPECT_EQ(frames_in(take_queued()), 3);
  EXPECT_EQ(app->game->next_frame, FakeClock::now + PERIOD);
}

TEST_F(EmulationStep, KeysHeldDuringAnUpdateReachEveryFrameOfIt) {
  h.frame(*app);
  step(milliseconds(100));  // three frames without keys
  const std::uint32_t none = test_roms::key_colour_rgb(0);
  EXPECT_EQ(screen->pixel(120, 80) & 0xFFFFFF, none);

  // Z and Up (A and Up with the default bindings) held through a three-frame update: the
  // program draws each frame from the keys of the one before, so the last picture shows them
  // only if they reached the later frames too, not just the first.
  h.gui->snapshot.held.set(*key_from_name("Z"));
  h.gui->snapshot.held.set(*key_from_name("Up"));
  step(milliseconds(100));
  EXPECT_EQ(screen->pixel(120, 80), 0xFF000000 | test_roms::key_colour_rgb(0x001 | 0x040));
  EXPECT_EQ(screen->pixel(0, 0), screen->pixel(239, 159));
}

TEST_F(EmulationStep, WithoutAudioTheSoundIsReadAndDiscarded) {
  // Frames without an output must still empty the core's sound, or it piles up.
  for (int i = 0; i < 10; ++i) step(milliseconds(100));
  attach_queue();
  app->game->next_frame = FakeClock::now;
  h.frame(*app);
  EXPECT_EQ(frames_in(take_queued()), 1);
}

}  // namespace
}  // namespace quilm::app_test
