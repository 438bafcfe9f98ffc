// One headless frame of a busy screen: 200 display objects (groups, pictures-sized rects, texts,
// shapes) with 50 transitions running, the load of the charge screen with its wandering potions.
#include <benchmark/benchmark.h>

#include "velmora/engine/headless.h"

namespace velmora::engine {
namespace {

void buildScene(Headless& h, int objects, int transitions) {
  Display& d = h.platform().display();
  Transitions& tr = h.platform().transition();
  auto root = d.newGroup();
  std::vector<DisplayObjectPtr> movers;
  int made = 1;
  while (made < objects) {
    auto g = d.newGroup(root);
    ++made;
    for (int i = 0; i < 4 && made < objects; ++i, ++made) {
      DisplayObjectPtr o;
      switch (made % 4) {
        case 0: o = d.newRect(g, made % 640, made % 1136, 60, 60); break;
        case 1: o = d.newText({.parent = g, .text = "回复饮料x" + std::to_string(made), .x = 10, .y = 20, .fontSize = 24}); break;
        case 2: o = d.newRoundedRect(g, 100, made % 1136, 80, 40, 5); break;
        default: o = d.newCircle(g, made % 640, 50, 15); break;
      }
      o->addEventListener("tap", [](const TouchEvent&) { return true; });
      movers.push_back(o);
    }
  }
  // Endless back-and-forth legs, as the potions wander: every transition restarts on completion.
  for (int i = 0; i < transitions; ++i) {
    auto o = movers[static_cast<std::size_t>(i) % movers.size()];
    std::shared_ptr<std::function<void(const DisplayObjectPtr&)>> leg = std::make_shared<std::function<void(const DisplayObjectPtr&)>>();
    *leg = [&tr, leg, i](const DisplayObjectPtr& obj) {
      tr.to(obj, {.time = 700 + i * 13, .x = obj->x > 320 ? 40.0 : 600.0, .rotation = obj->rotation + 30,
                  .easing = Easing::inOutCubic, .onComplete = *leg});
    };
    (*leg)(o);
  }
}

void BM_HeadlessFrame(benchmark::State& state) {
  Headless h;
  buildScene(h, 200, 50);
  for (auto _ : state) h.advanceFrames(1);
  state.counters["objects"] = static_cast<double>(h.backend().lastFrameObjects());
  state.counters["transitions"] = static_cast<double>(h.platform().transition().running());
}
BENCHMARK(BM_HeadlessFrame)->Unit(benchmark::kMicrosecond);

// The same screen with a tap hit-tested through it every frame.
void BM_HeadlessFrameWithTap(benchmark::State& state) {
  Headless h;
  buildScene(h, 200, 50);
  for (auto _ : state) {
    h.tap(320, 568);
    h.advanceFrames(1);
  }
}
BENCHMARK(BM_HeadlessFrameWithTap)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace velmora::engine

BENCHMARK_MAIN();
