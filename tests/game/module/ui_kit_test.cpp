// The UI building blocks: picture button, typewriter text, digit number, badge, icon row and
// progress bar.
#include "game/controller/badge.h"
#include "game/controller/icon.h"
#include "game/controller/loading.h"
#include "game/module/btn.h"
#include "game/module/display_v2.h"
#include "game/module/number.h"
#include "support/game_fixture.h"

#include <gtest/gtest.h>

namespace velmora::game {
namespace {

// Pictures get fixed sizes here, so the tests can work out widths and positions by hand: digits
// are 10 by 20, badge digits 8 by 12, the star 20 by 20 and the button 100 by 40.
class UiKitTest : public testing::GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    for (char c : std::string("0123456789")) {
      addPicture(std::string("Images/number/") + c + ".png", 10, 20);
      addPicture(std::string("Images/badge/") + c + ".png", 8, 12);
    }
    addPicture("Images/button.png", 100, 40);
    addPicture("Images/star.png", 20, 20);
    for (const char* piece : {"left", "metor", "right"}) addPicture(std::string("Images/status/") + piece + ".png", 2, 16);
  }
  // Lists image paths in child order; the cast is valid because the kind has been checked.
  std::vector<std::string> pictures(const engine::GroupPtr& group) {
    std::vector<std::string> out;
    for (const auto& child : group->children()) {
      if (child->kind() == engine::ObjectKind::image) out.push_back(static_cast<engine::Image&>(*child).path);
    }
    return out;
  }
};

TEST_F(UiKitTest, digit_number_is_centred_and_redraws_in_place) {
  auto number = newNumberImage(nullptr, 305, "Images/number", 100, 50);
  EXPECT_EQ(pictures(number->row),
            (std::vector<std::string>{"Images/number/3.png", "Images/number/0.png", "Images/number/5.png"}));
  engine::Bounds box = number->group->contentBounds();
  EXPECT_DOUBLE_EQ(box.width(), 34);  // 3 × 10 + 2 gaps of 2
  EXPECT_DOUBLE_EQ((box.xMin + box.xMax) / 2, 100);
  EXPECT_DOUBLE_EQ((box.yMin + box.yMax) / 2, 50);
  // The new row is 10 wide instead of 34 and must be centred on x = 100 again, so a redraw cannot
  // simply reuse the old left edge of 83.
  number->text(7);
  EXPECT_EQ(pictures(number->row), std::vector<std::string>{"Images/number/7.png"});
  box = number->group->contentBounds();
  EXPECT_DOUBLE_EQ((box.xMin + box.xMax) / 2, 100);
  EXPECT_EQ(number->group->numChildren(), 1u) << "the old row is gone";
}

TEST_F(UiKitTest, badge_is_a_red_circle_with_a_badge_digit) {
  BadgeOptions options;
  options.str = 5;
  auto badge = newBadgeImage(options);
  ASSERT_EQ(badge->group->numChildren(), 2u);
  const auto& circle = badge->group->child(0);
  EXPECT_EQ(circle->kind(), engine::ObjectKind::circle);
  EXPECT_EQ(circle->fill, (engine::Color{216, 40, 60, 255}));
  // The options set nothing but str, so the diameter of 30 is a default.
  EXPECT_NEAR(circle->contentBounds().width(), 30, 1e-9);
  EXPECT_EQ(pictures(badge->number->row), std::vector<std::string>{"Images/badge/5.png"});
  badge->text(12);
  EXPECT_EQ(pictures(badge->number->row).size(), 2u);
}

TEST_F(UiKitTest, icon_row_repeats_its_picture) {
  IconRowOptions options;
  options.image = "Images/star.png";
  options.num = 3;
  auto row = newIconImage(options);
  EXPECT_EQ(pictures(row->row).size(), 3u);
  EXPECT_DOUBLE_EQ(row->group->contentBounds().width(), 66);  // 3 × 20 + 2 gaps of 3
  row->text(0);
  EXPECT_EQ(pictures(row->row).size(), 0u);
}

TEST_F(UiKitTest, progress_bar_caps_at_full_and_empties_to_zero) {
  auto bar = newProgressBar();
  ProgressBarOptions options;
  options.width = 235;
  options.height = 14;
  options.leftImage = "Images/status/left.png";
  options.centerImage = "Images/status/metor.png";
  options.rightImage = "Images/status/right.png";
  options.y = 89;
  bar->createProgressBar(options);
  // The options give no x, so the bar is centred on the default 120 and its left edge is at 120 -
  // 117.5 = 2.5.
  EXPECT_DOUBLE_EQ(bar->group->x, 120 - 235 / 2.0);
  EXPECT_DOUBLE_EQ(bar->group->y, 89);
  // 150 of 100 is capped at the full 235. The right piece sits where the centre ends, so its x
  // follows the width.
  bar->reloadProgressBar(150, 100);
  EXPECT_DOUBLE_EQ(bar->center->width, 235);
  EXPECT_DOUBLE_EQ(bar->right->x, 235);
  // Numbers given as text are accepted as well.
  bar->reloadProgressBar("0", "100");
  EXPECT_DOUBLE_EQ(bar->center->width, 0);
  EXPECT_DOUBLE_EQ(bar->right->x, 0);
  bar->reloadProgressBar(50, 100);
  EXPECT_DOUBLE_EQ(bar->center->width, 117.5);
}

TEST_F(UiKitTest, sentence_lays_a_line_feed_out_as_a_blank_at_the_left_edge) {
  EXPECT_EQ(splitCharacters("a图\n😀"), (std::vector<std::string>{"a", "图", "\n", "😀"}));
  // These are the first two bytes of a three-byte UTF-8 character; the incomplete rest stays one
  // piece instead of being dropped or read past the end.
  EXPECT_EQ(splitCharacters("x\xe5\x9b"), (std::vector<std::string>{"x", "\xe5\x9b"})) << "cut short at the end";
  int heard = 0;
  SentenceOptions options;
  options.text = "你好\n世界";
  options.width = 600;
  options.listener = [&] { ++heard; };
  auto sentence = newSentence(options);
  // Four visible characters and the line feed, which is an object of its own: it starts the second
  // line at x = 0 and takes up width, so the next character begins after it.
  ASSERT_EQ(sentence->characters.size(), 5u);
  const auto& lf = sentence->characters[2];
  EXPECT_EQ(lf->x, 0);
  EXPECT_GT(lf->y, 0);
  EXPECT_EQ(sentence->characters[3]->x, lf->x + lf->width);
  EXPECT_EQ(sentence->characters[3]->y, lf->y);
  EXPECT_EQ(sentence->characters[4]->alpha, 0);
  // The chain has one step per character, the line feed included, and each advance is long enough
  // for one step. After four the listener is still waiting; it runs with the fifth.
  for (int step = 0; step < 4; ++step) {
    headless().advance(117);
    EXPECT_EQ(heard, 0) << "the chain has five steps";
  }
  headless().advance(117);
  EXPECT_EQ(heard, 1);
  headless().advance(1000);
  EXPECT_EQ(heard, 1);
  for (const auto& c : sentence->characters) EXPECT_EQ(c->alpha, 1);
}

TEST_F(UiKitTest, sentence_show_cuts_the_chain_and_calls_the_listener_once) {
  int heard = 0;
  SentenceOptions options;
  options.text = "一二三四";
  options.time = 80;
  options.listener = [&] { ++heard; };
  auto sentence = newSentence(options);
  headless().advance(100);
  // 100 ms falls inside the chain. show() makes all characters visible and calls the listener
  // before it returns; the clock then runs on to prove that the cut chain does not call it again.
  sentence->show();
  EXPECT_EQ(heard, 1);
  for (const auto& c : sentence->characters) EXPECT_EQ(c->alpha, 1);
  headless().advance(1000);
  EXPECT_EQ(heard, 1);
  // Text is required: without it, creating the sentence is fatal.
  options.text.reset();
  EXPECT_THROW(newSentence(options), testing::FatalError);
}

TEST_F(UiKitTest, sentence_wraps_past_its_width) {
  SentenceOptions options;
  options.text = "一二三四五";
  options.fontSize = 24;
  options.width = 50;
  auto sentence = newSentence(options);
  const auto& c = sentence->characters;
  EXPECT_EQ(c[1]->x, 24);
  // With characters 24 wide the pen goes 0, 24, 48, 72. The width check follows the placing, so
  // the third character still goes down at 48 and reaches to 72, and the wrap comes with the
  // fourth.
  EXPECT_EQ(c[2]->x, 48);
  EXPECT_EQ(c[3]->x, 0) << "the pen wrapped once the right edge passed 50";
  // The next line starts 5 below the bottom of the one before.
  EXPECT_EQ(c[3]->y, c[2]->y + c[2]->height + 5);
}

TEST_F(UiKitTest, push_button_darkens_while_pressed_and_acts_on_tap) {
  int taps = 0;
  PushImageOptions options;
  options.image = "Images/button.png";
  options.x = 100;
  options.y = 200;
  options.action = [&] { ++taps; };
  options.value = "ok";
  PushImage button = newPushImage(options);
  engine::Bounds area = button.touchArea->contentBounds();
  // x and y are the picture's top left corner: it covers 100 to 200 by 200 to 240, which grows to
  // 90 to 210 by 190 to 250.
  EXPECT_EQ(area, (engine::Bounds{90, 190, 210, 250})) << "the picture grown by 10";
  headless().touch(engine::TouchPhase::began, 150, 220);
  EXPECT_EQ(button.picture->fill, engine::Color::grey(180));
  // The finger is still down here; the colour comes back by time, not by the release.
  headless().advance(240);
  EXPECT_EQ(button.picture->fill, engine::Color::grey(255));
  headless().touch(engine::TouchPhase::ended, 150, 220);
  EXPECT_EQ(taps, 1);
  // value tags the touch area, not the picture or the group.
  EXPECT_EQ(headless().findByValue("ok"), button.touchArea);
}

// The two spellings are separate options. fillter wins when both are set, and filter counts once
// fillter is empty.
TEST_F(UiKitTest, push_button_touch_area_prefers_fillter) {
  PushImageOptions options;
  options.image = "Images/button.png";
  options.fillter = std::array<double, 4>{0, 0, 10, 10};
  options.filter = std::array<double, 4>{0, 0, 50, 50};
  EXPECT_EQ(newPushImage(options).touchArea->contentBounds(), (engine::Bounds{0, 0, 10, 10}));
  options.fillter.reset();
  EXPECT_EQ(newPushImage(options).touchArea->contentBounds(), (engine::Bounds{0, 0, 50, 50}));
}

TEST_F(UiKitTest, a_button_removed_before_its_restore_does_not_fail) {
  PushImageOptions options;
  options.image = "Images/button.png";
  PushImage button = newPushImage(options);
  headless().touch(engine::TouchPhase::began, 50, 20);
  // The touch has started the colour restore, which falls due within the 300 ms below, when the
  // button is already gone; it has to cope with that and not fail.
  button.group->removeSelf();
  headless().advance(300);
  SUCCEED();
}

}  // namespace
}  // namespace velmora::game
