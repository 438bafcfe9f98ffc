// Frame cost of the bonus roulette offscreen (dummy video driver, software renderer) at 640 × 1136,
// with the pictures the build draws: the charge screen's background, the black filter at 0.8, the
// popup, the 500 × 500 wheel turning on the physics world as a spin turns it, the pointer and the
// stop button. BM_RouletteStill is the same screen with the wheel at rest.
//   SDL_AUDIODRIVER=dummy build/bin/velmora_roulette_bench --benchmark_min_time=2
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "offscreen_desktop.h"
#include "sdl/desktop.h"

namespace velmora::engine::sdl {
namespace {

struct RouletteScreen {
  std::unique_ptr<Desktop> desktop;
  std::shared_ptr<PhysicsBody> wheel;

  explicit RouletteScreen(bool spinning) {
    desktop = offscreenDesktop();
    Platform& platform = desktop->platform();
    Display& display = platform.display();
    const std::string images = std::string(VELMORA_RESOURCE_DIR) + "/";
    auto picture = [&](const std::string& path, double x, double y) {
      auto image = display.newImage(nullptr, images + path, 0, 0);
      image->x = x;
      image->y = y;
      return image;
    };
    picture("Images/charge/bg/1.jpg", 320, 568);
    auto filter = display.newRect(nullptr, 320, 568, 640, 1136);
    filter->fill = Color{0, 0, 0, 255};
    filter->alpha = 0.8;
    picture("Module/roulette/Images/popup.png", 320, 568);
    auto disc = picture("Module/roulette/Images/wheel.png", 320, 558);
    picture("Module/roulette/Images/pointer.png", 320, 308);
    picture("Module/roulette/Images/stop.png", 320, 916);
    picture("Module/roulette/Images/close.png", 320, 1056);
    Physics& physics = platform.physics();
    physics.setScale(27);
    physics.setGravity(0, 0);
    physics.start();
    wheel = physics.addBody(disc, BodyDef{.density = 1, .friction = 0.3, .bounce = 1});
    if (spinning) wheel->applyTorque(-10800000);
    desktop->advance(100);
  }
};

void run(benchmark::State& state, bool spinning) {
  RouletteScreen screen(spinning);
  for (auto _ : state) screen.desktop->advance(17);
  state.counters["degrees_per_frame"] = std::abs(screen.wheel->angularVelocity()) / 60;
}

void BM_RouletteSpinning(benchmark::State& state) { run(state, true); }
BENCHMARK(BM_RouletteSpinning)->Unit(benchmark::kMillisecond);

void BM_RouletteStill(benchmark::State& state) { run(state, false); }
BENCHMARK(BM_RouletteStill)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace velmora::engine::sdl

BENCHMARK_MAIN();
