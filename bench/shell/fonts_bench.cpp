// What texts in every script cost: noting a frame's texts (every frame), and the atlas
// rebuild when a text brings new letters (a frame once in a while).
#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>

#include "console/shell/shell_internal.h"
#include "console/shell/text_fonts.h"

namespace quilm {
namespace {

std::vector<char> body_bytes() {
  std::ifstream in(body_font_file(), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// n distinct CJK letters from `first` on, as UTF-8.
std::string cjk(char32_t first, int n) {
  std::string text;
  for (int i = 0; i < n; ++i) {
    char32_t c = first + static_cast<char32_t>(i);
    text += static_cast<char>(0xE0 | (c >> 12));
    text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (c & 0x3F));
  }
  return text;
}

struct Context {
  Context() {
    ImGui::CreateContext();
    atlas = ImGui::GetIO().Fonts;
  }
  ~Context() { ImGui::DestroyContext(); }
  ImFontAtlas* atlas;
};

// The toolbar's texts of one frame, all letters already in the atlas.
void BM_NoteFrameTexts(benchmark::State& state, std::string line) {
  Context context;
  TextFonts fonts(body_bytes(), open_font_fallback());
  fonts.build(*context.atlas, 1.0f);
  fonts.note_text(line);
  fonts.grow(*context.atlas);
  for (auto _ : state) {
    for (const char* label : {"Open cartridge", "Controls", "Close", "Save state", "Load state"}) fonts.note_text(label);
    fonts.note_text(line);
    benchmark::DoNotOptimize(fonts.has_new_letters());
  }
}
BENCHMARK_CAPTURE(BM_NoteFrameTexts, latin, std::string("Could not read games/a.fa: No such file or directory (os error 2)"));
BENCHMARK_CAPTURE(BM_NoteFrameTexts, cjk, "Could not read games/" + cjk(0x6E00, 20) + ".fa: No such file or directory (os error 2)");

// The start-up atlas, Latin only: the floor of every rebuild.
void BM_LatinAtlas(benchmark::State& state) {
  Context context;
  TextFonts fonts(body_bytes(), open_font_fallback());
  for (auto _ : state) fonts.build(*context.atlas, 1.0f);
}
BENCHMARK(BM_LatinAtlas)->Unit(benchmark::kMillisecond);

// The first CJK letters: fontconfig's font list, the fallback font's file and the rebuild.
void BM_FirstCjkLetters(benchmark::State& state) {
  const std::vector<char> body = body_bytes();
  for (auto _ : state) {
    Context context;
    TextFonts fonts(body, open_font_fallback());
    fonts.build(*context.atlas, 1.0f);
    fonts.note_text(cjk(0x6E00, 20));
    auto start = std::chrono::steady_clock::now();
    fonts.grow(*context.atlas);
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
}
BENCHMARK(BM_FirstCjkLetters)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

// A rebuild once the atlas holds n CJK letters (what each further new letter costs), at
// 1x and 2x raster scale.
void BM_RebuildWithCjk(benchmark::State& state) {
  Context context;
  TextFonts fonts(body_bytes(), open_font_fallback());
  const float scale = static_cast<float>(state.range(1));
  fonts.build(*context.atlas, scale);
  fonts.note_text(cjk(0x4E00, static_cast<int>(state.range(0))));
  fonts.grow(*context.atlas);
  for (auto _ : state) fonts.build(*context.atlas, scale);
  int w = 0, h = 0;
  unsigned char* pixels = nullptr;
  context.atlas->GetTexDataAsAlpha8(&pixels, &w, &h);
  state.counters["atlas_kib"] = static_cast<double>(w) * h / 1024.0;
}
BENCHMARK(BM_RebuildWithCjk)->Args({20, 1})->Args({100, 1})->Args({100, 2})->Args({1000, 1})->Unit(benchmark::kMillisecond);

// A rebuild once texts have brought 20,000 CJK letters, 200 a frame, at 1x and 3x raster
// scale: the atlas holds what its cap allows (the letters drawn longest ago left it), so
// this stays near the 50 ms budget beyond the base atlas whatever the texts bring.
void BM_RebuildAtTheCap(benchmark::State& state) {
  Context context;
  TextFonts fonts(body_bytes(), open_font_fallback());
  const float scale = static_cast<float>(state.range(0));
  fonts.build(*context.atlas, scale);
  for (int page = 0; page < 100; ++page) {
    fonts.note_text(cjk(static_cast<char32_t>(0x4E00 + 200 * page), 200));
    fonts.grow(*context.atlas);
  }
  for (auto _ : state) fonts.build(*context.atlas, scale);
  state.counters["letters"] = static_cast<double>(fonts.added_letters());
  state.counters["atlas_kib"] = static_cast<double>(context.atlas->TexWidth) * context.atlas->TexHeight / 1024.0;
}
BENCHMARK(BM_RebuildAtTheCap)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quilm

BENCHMARK_MAIN();
