// Frame cost of the desktop renderer offscreen (dummy video driver, software renderer) at
// 640 × 1136: 40 textured sprites, 20 texts and 10 running transitions, the charge screen's load.
//   build/bin/velmora_sdl_bench --benchmark_min_time=2
//   /usr/bin/time -v build/bin/velmora_sdl_bench      (peak RSS: "Maximum resident set size")
#include <benchmark/benchmark.h>

#include <SDL.h>
#include <SDL_image.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

#include "offscreen_desktop.h"
#include "sdl/desktop.h"

namespace velmora::engine::sdl {
namespace {

// Draws one fixed scene through the desktop backend and times it two ways: BM_Frame steps the
// whole engine, BM_Present redraws an unchanged tree. Both build a Scene, which writes its sprite
// pictures to a temporary directory, fills the display tree and starts ten transitions that
// restart themselves on completion. Only the call being measured sits in each timed loop.
std::filesystem::path writeSprite(const std::filesystem::path& dir, int i) {
  const auto file = dir / ("potion" + std::to_string(i) + ".png");
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 96, 96, 32, SDL_PIXELFORMAT_ARGB8888);
  for (int y = 0; y < 96; ++y) {
    auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(s->pixels) + y * s->pitch);
    for (int x = 0; x < 96; ++x) {
      // 47.5 is the centre of pixels 0 to 95. Pixel (0, 47) lies 47.5 away and is transparent, (2,
      // 47) lies 45.5 away and is opaque, so each sprite is a disc with clear corners.
      const double d = std::hypot(x - 47.5, y - 47.5);
      const Uint32 a = d > 46 ? 0 : 255;
      row[x] = (a << 24) | (static_cast<Uint32>(40 * i % 256) << 16) | (static_cast<Uint32>(x * 2) << 8) |
               static_cast<Uint32>(y * 2);
    }
  }
  IMG_SavePNG(s, file.string().c_str());
  SDL_FreeSurface(s);
  return file;
}

// The transition callbacks capture this, so a Scene must stay at its address for as long as its
// desktop runs.
struct Scene {
  std::filesystem::path dir = std::filesystem::temp_directory_path() / "velmora-sdl-bench";
  std::unique_ptr<Desktop> desktop;

  Scene() {
    std::filesystem::create_directories(dir);
    desktop = offscreenDesktop();
    auto& display = desktop->platform().display();
    auto bg = display.newRect(nullptr, 320, 568, 640, 1136);
    bg->fill = Color{250, 236, 240, 255};
    for (int i = 0; i < 40; ++i) {
      // Eight different pictures serve the 40 sprites in 5 rows of 8; the last, i = 39, stands at
      // (585, 800).
      auto sprite = display.newImage(nullptr, writeSprite(dir, i % 8).string(), 0, 0);
      sprite->x = 60 + (i % 8) * 75;
      sprite->y = 120 + (i / 8) * 170;
      if (i % 5 == 1) sprite->xScale = -1;
      if (i % 7 == 2) sprite->rotation = 15;
      if (i < 10) {
        // Wanders back and forth, as the charge screen's potions do.
        start(sprite, i);
      }
    }
    for (int i = 0; i < 20; ++i) {
      display.newText(TextDef{.text = i % 2 ? "回复饮料 ×" + std::to_string(i) : "这个应用很有趣！❤",
                              .x = 160 + (i % 2) * 320.0, .y = 60 + i * 52.0, .fontSize = 24 + (i % 3) * 4.0,
                              .color = {60, 60, 67, 255}});
    }
    desktop->advance(100);
  }
  ~Scene() {
    // The desktop goes before the files its sprites were loaded from. The error_code overload
    // keeps a failed removal from throwing out of the destructor.
    desktop.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  void start(const DisplayObjectPtr& sprite, int i) {
    // Each leg passes on i + 1, which flips the direction: a sprite started with i = 0 moves 60
    // left in 1500 ms, then 60 right in 1600 ms, back to where it began. Rotation keeps growing by
    // 90 a leg.
    desktop->platform().transition().to(
        sprite, TransitionDef{.time = 1500 + 100 * i, .x = sprite->x + (i % 2 ? 60 : -60), .rotation = sprite->rotation + 90,
                              .easing = Easing::inOutCubic, .onComplete = [this, i](const DisplayObjectPtr& o) {
                                start(o, i + 1);
                              }});
  }
};

// A whole frame: the engine's step (transitions, timers) and the backend drawing and presenting.
void BM_Frame(benchmark::State& state) {
  Scene scene;
  for (auto _ : state) scene.desktop->advance(17);
  state.counters["transitions"] = static_cast<double>(scene.desktop->platform().transition().running());
  state.counters["text_renders"] = static_cast<double>(scene.desktop->backend().textRenders());
}
BENCHMARK(BM_Frame)->Unit(benchmark::kMillisecond);

// Drawing and presenting alone, the tree unchanged.
void BM_Present(benchmark::State& state) {
  Scene scene;
  auto& stage = *scene.desktop->platform().display().stage();
  FrameInfo frame{1, 1000};
  for (auto _ : state) {
    // Calls the backend directly, so no transition or timer moves; the frame number and time are
    // advanced by hand at 60 frames a second.
    scene.desktop->backend().present(stage, frame);
    ++frame.frame;
    frame.time += 1000.0 / 60;
  }
}
BENCHMARK(BM_Present)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace velmora::engine::sdl

BENCHMARK_MAIN();
