/*
 * Feeds JSON command lines to an in-process CommandInterpreter and checks the decoded answers
 * against controls the tests build themselves. The interpreter reaches the engine through a host
 * that forwards to the fixture's headless instance, so a command and a direct call act on the same
 * screen. Both are created by the first command and kept for the rest of the test.
 */
#include "game/driver/command_interpreter.h"

#include "game/module/btn.h"
#include "support/game_fixture.h"

#include <gtest/gtest.h>

namespace velmora::game {
namespace {

// Borrows the Headless by reference, so it must not outlive the fixture that owns it.
class FixtureHost final : public DriverHost {
 public:
  explicit FixtureHost(engine::Headless& headless) : headless_(headless) {}
  engine::Platform& platform() override { return headless_.platform(); }
  void advance(std::int64_t ms) override { headless_.advance(ms); }
  bool settleNetwork(int timeoutMs) override { return headless_.settleNetwork(timeoutMs); }
  bool tap(double x, double y) override { return headless_.tap(x, y); }
  std::vector<std::string> openedUrls() const override { return headless_.openedUrls(); }
  void setWallClock(std::int64_t epochSeconds) override { headless_.setWallClock(epochSeconds); }

 private:
  engine::Headless& headless_;
};

class CommandInterpreterTest : public testing::GameTest {
 protected:
  // Dereferences the decoded result unchecked: a line is expected to be answered with valid JSON,
  // errors included.
  Json run(const std::string& line) { return *json::decode(interpreter().run(line)); }
  CommandInterpreter& interpreter() {
    if (!interpreter_) {
      host_ = std::make_unique<FixtureHost>(headless());
      interpreter_ = std::make_unique<CommandInterpreter>(*host_);
    }
    return *interpreter_;
  }
  // Declared before the interpreter built on it: members are destroyed in reverse order, so the
  // host goes last.
  std::unique_ptr<FixtureHost> host_;
  std::unique_ptr<CommandInterpreter> interpreter_;
};

TEST_F(CommandInterpreterTest, tap_by_value_hits_the_topmost_visible_control) {
  addPicture("Images/ok.png", 100, 40);
  std::vector<std::string> tapped;
  auto button = [&](const std::string& name, double y) {
    PushImageOptions options;
    options.image = "Images/ok.png";
    options.y = y;
    options.value = "ok";
    // The name is captured by value because the parameter refers to a temporary that is gone when
    // the button is tapped; tapped outlives both buttons and can be captured by reference.
    options.action = [&tapped, name] { tapped.push_back(name); };
    return newPushImage(options);
  };
  PushImage lower = button("lower", 100);
  PushImage upper = button("upper", 400);
  Json answer = run(R"({"cmd":"tap","value":"ok"})");
  EXPECT_EQ(answer["ok"], true);
  // The answer gives the point hit, the middle of the later button: 400 plus half of the picture's
  // 40.
  EXPECT_EQ(answer["y"], 420);
  upper.group->isVisible = false;
  run(R"({"cmd":"tap","value":"ok"})");
  EXPECT_EQ(tapped, (std::vector<std::string>{"upper", "lower"}));
  lower.group->isVisible = false;
  EXPECT_EQ(run(R"({"cmd":"tap","value":"ok"})"), (Json{{"error", "no visible control with tap value 'ok'"}}));
}

TEST_F(CommandInterpreterTest, tree_names_pictures_texts_and_tap_values) {
  addPicture("Images/ok.png", 100, 40);
  PushImageOptions options;
  options.image = "Images/ok.png";
  options.x = 20;
  options.y = 30;
  options.str = "确定";
  options.value = "ok";
  newPushImage(options);
  Json tree = run(R"({"cmd":"tree"})")["tree"];
  // The button was added last, so its group is the last child of the root.
  const Json& group = tree["children"].back();
  ASSERT_EQ(group["children"].size(), 3u);
  EXPECT_EQ(group["children"][0]["image"], "Images/ok.png");
  EXPECT_EQ(group["children"][0]["x"], 20);
  EXPECT_EQ(group["children"][0]["y"], 30);
  EXPECT_EQ(group["children"][1]["text"], "确定");
  EXPECT_EQ(group["children"][2]["value"], "ok");
  EXPECT_EQ(group["children"][2]["visible"], false) << "the touch area is invisible but takes taps";
  EXPECT_EQ(run(R"({"cmd":"advance","ms":1000})")["time"], 1000);
}

}  // namespace
}  // namespace velmora::game
