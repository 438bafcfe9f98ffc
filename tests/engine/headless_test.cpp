/*
 * Exercises the headless driver the other engine tests lean on: a virtual clock that runs whole
 * frames, object lookup and tree dumps, and injected input. A test builds scenes through
 * `platform()`, as the game would, then acts as the outside world through `Headless` itself: it
 * advances time, taps, or navigates a web view. Nothing waits for real time, so a fixed seed and
 * script can be compared by tree hash.
 */
#include <gtest/gtest.h>

#include <vector>

#include "temp_dir.h"
#include "velmora/engine/headless.h"
#include "velmora/engine/image_info.h"

namespace velmora::engine {
namespace {

TEST(HeadlessTest, sixty_frames_are_exactly_one_second) {
  Headless h;
  std::vector<double> times;
  h.platform().runtime().addEnterFrameListener([&](const EnterFrameEvent& e) { times.push_back(e.time); });
  h.advance(1000);
  ASSERT_EQ(times.size(), 60u);
  EXPECT_DOUBLE_EQ(times.back(), 1000);
  EXPECT_NEAR(times.front(), 1000.0 / 60, 1e-9);
  // Time short of a frame is carried over, not dropped: 10 + 7 = 17 ms passes the 16.67 ms of
  // frame 61.
  h.advance(10);  // less than a frame: nothing runs yet
  EXPECT_EQ(times.size(), 60u);
  h.advance(7);
  EXPECT_EQ(times.size(), 61u);
  // Brings the total to 9000 ms, which is 540 frames; the split into uneven steps must leave no
  // drift.
  h.advance(8000 - 17);
  EXPECT_EQ(h.frames(), 540);
  EXPECT_DOUBLE_EQ(h.platform().timeMs(), 9000);
}

TEST(HeadlessTest, the_wall_clock_is_settable_and_moves_with_the_virtual_clock) {
  // The start is midnight UTC, so the offset makes it 08:00 local time.
  Headless h({.wallClock = 1767225600, .utcOffsetSeconds = 8 * 3600});
  WallClock& clock = h.platform().clock();
  EXPECT_EQ(clock.time(), 1767225600);
  EXPECT_EQ(clock.date().hour, 8);
  h.advance(90 * 1000);
  EXPECT_EQ(clock.time(), 1767225690);
  // This is 86400 seconds after the start, so the local date moves on by one day whatever the
  // virtual clock has added.
  h.setWallClock(1767312000);  // the next day: the game sees a day change
  EXPECT_EQ(clock.date().yyyymmdd(), 20260102);
}

TEST(HeadlessTest, finds_objects_and_reports_their_world_state) {
  Headless h;
  Display& d = h.platform().display();
  auto g = d.newGroup();
  g->x = 100;
  g->alpha = 0.5;
  auto button = d.newRect(g, 20, 30, 40, 40);
  button->value = "play";
  auto hidden = d.newRect(nullptr, 0, 0, 1, 1);
  hidden->value = "play";
  hidden->isVisible = false;
  auto label = d.newText({.parent = g, .text = "开始", .fontSize = 30});
  label->name = "title";

  EXPECT_EQ(h.findByValue("play"), button) << "a visible match wins over a later hidden one";
  EXPECT_EQ(h.findByName("title"), label);
  EXPECT_EQ(h.findByText("开始"), label);
  EXPECT_EQ(h.findByValue("nothing"), nullptr);
  // The reported state is in stage terms: x is the group's 100 plus 20, and alpha is the group's
  // 0.5 times the button's 1.
  const ObjectInfo i = Headless::info(*button);
  EXPECT_EQ(i.position, (Point{120, 30}));
  EXPECT_DOUBLE_EQ(i.alpha, 0.5);
  EXPECT_TRUE(i.visible);
  EXPECT_FALSE(Headless::info(*hidden).visible);

  // Passing true leaves invisible objects out of the dump.
  const Json tree = h.dumpTree(true);
  EXPECT_EQ(tree["type"], "group");
  // Index 0 is the stage's own scene layer, so the first group created comes at 1.
  const Json& group = tree["children"][1];
  EXPECT_EQ(group["children"][0]["value"], "play");
  EXPECT_EQ(group["children"][0]["x"], 120);
  EXPECT_EQ(group["children"][1]["text"], "开始");
  EXPECT_EQ(tree["children"].size(), 2u) << "the hidden rect is left out";
}

TEST(HeadlessTest, the_same_script_gives_the_same_tree_hash) {
  // The seed decides each rectangle's x and the y it moves to, so it reaches the hash through both
  // creation and animation.
  auto run = [](std::uint64_t seed) {
    Headless h({.platform = {.randomSeed = seed}});
    Platform& p = h.platform();
    for (int i = 0; i < 20; ++i) {
      auto r = p.display().newRect(nullptr, static_cast<double>(p.random().next(0, 640)), 100, 10, 10);
      p.transition().to(r, {.time = 700, .y = static_cast<double>(p.random().next(0, 1136)), .easing = Easing::outBack});
    }
    // Half of the 700 ms transition, so the hash sees positions on their way and covers the easing
    // too.
    h.advance(350);
    return h.treeHash();
  };
  EXPECT_EQ(run(7), run(7));
  EXPECT_NE(run(7), run(8));
}

TEST(HeadlessTest, tap_on_an_object_hits_its_centre_and_hidden_objects_are_not_tapped) {
  Headless h;
  auto r = h.platform().display().newRect(nullptr, 200, 300, 50, 50);
  std::vector<Point> at;
  r->addEventListener("tap", [&](const TouchEvent& e) {
    at.push_back({e.x, e.y});
    return true;
  });
  EXPECT_TRUE(h.tap(r));
  // The rectangle is anchored at its centre, so the tap lands on its own position.
  EXPECT_EQ(at, (std::vector<Point>{{200, 300}}));
  r->isVisible = false;
  EXPECT_FALSE(h.tap(r));
}

TEST(HeadlessTest, opened_urls_and_web_view_navigation_are_recorded_and_injected) {
  Headless h;
  EXPECT_TRUE(h.platform().openURL("http://127.0.0.1/side/velmora/store.php"));
  EXPECT_EQ(h.openedUrls(), (std::vector<std::string>{"http://127.0.0.1/side/velmora/store.php"}));

  auto view = h.platform().display().newWebView(nullptr, 320, 568, 600, 500);
  // Requested before the listener is added, so `seen` holds only what `navigate` injects later.
  view->request("http://127.0.0.1/wall.html");
  std::vector<std::string> seen;
  view->addUrlListener([&](const UrlRequestEvent& e) { seen.push_back(std::string(urlRequestTypeName(e.type)) + " " + e.url); });
  ASSERT_EQ(h.webViews().size(), 1u);
  EXPECT_EQ(h.webViews()[0]->url(), "http://127.0.0.1/wall.html");
  h.navigate(view, "http://127.0.0.1/wall.html#close");
  EXPECT_EQ(seen, (std::vector<std::string>{"link http://127.0.0.1/wall.html#close"}));
  view->removeSelf();
  EXPECT_TRUE(h.webViews().empty());
  // The handle outlives the removal, but a removed view no longer reports navigation.
  h.navigate(view, "http://127.0.0.1/late");
  EXPECT_EQ(seen.size(), 1u);
}

TEST(HeadlessTest, capture_writes_a_jpeg_the_size_of_the_group) {
  TempDir tmp;
  Headless h;
  h.platform().storage().setRoot(BaseDir::documents, tmp.path());
  auto g = h.platform().display().newGroup();
  h.platform().display().newRect(g, 100, 100, 30, 20);
  // The picture takes the group's bounds, 30 by 20, so the offset of 100 adds no empty margin.
  ASSERT_TRUE(h.platform().capture(g, "share.jpg"));
  const auto size = readImageSize(tmp.path() / "share.jpg");
  ASSERT_TRUE(size);
  EXPECT_EQ(size->width, 30);
  EXPECT_EQ(size->height, 20);
  EXPECT_EQ(h.backend().captures().size(), 1u);
  // The resource directory is no target for captures, so this fails where documents succeeded.
  EXPECT_FALSE(h.platform().capture(g, "x.jpg", BaseDir::resource));
}

TEST(HeadlessTest, system_events_reach_listeners_in_order) {
  Headless h;
  std::vector<std::string> log;
  Runtime& rt = h.platform().runtime();
  // Keeps the returned handle, which is what removes this listener later; the second one stays for
  // good.
  const auto first = rt.addSystemListener([&](const SystemEvent& e) { log.push_back("1 " + std::string(systemEventName(e.type))); });
  rt.addSystemListener([&](const SystemEvent& e) { log.push_back("2 " + e.url); });
  h.platform().dispatchSystemEvent({.type = SystemEventType::applicationOpen, .url = "velmora://open?solt=1"});
  rt.removeEventListener(first);
  h.platform().dispatchSystemEvent({.type = SystemEventType::applicationSuspend});
  // Both listeners see the first event in the order they were added. The suspend event reaches
  // only the second and carries no URL, hence the bare "2 ".
  EXPECT_EQ(log, (std::vector<std::string>{"1 applicationOpen", "2 velmora://open?solt=1", "2 "}));
}

}  // namespace
}  // namespace velmora::engine
