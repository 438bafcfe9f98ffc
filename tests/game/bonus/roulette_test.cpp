// The bonus roulette's prize model and wheel on a headless platform: the sector read from the
// rotation, the prize messages and effects, the cool-down's fallbacks, the three phases of a spin
// measured on the physics body, and the agreement between the prize granted and the wheel picture
// the build draws (its source's labels and its pixels under the pointer).
#include "game/controller/playerInfo.h"
#include "game/controller/point.h"
#include "game/controller/sound.h"
#include "game/module/random.h"
#include "game/module/roulette/roulette.h"
#include "game/module/roulette/roulette_model.h"
#include "support/game_fixture.h"

#include <velmora/engine/platform.h>
#include <velmora/engine/wall_clock.h>

#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <regex>
#include <sstream>

namespace velmora::game {
namespace {

using Kind = RouletteModel::Kind;

// An absent value leaves the "value" key out altogether instead of storing null, which is how the
// tests below reach the default amounts of message() and publish().
Json entry(int key, std::optional<int> value = std::nullopt) {
  Json out{{"key", key}};
  if (value) out["value"] = *value;
  return out;
}

// Fixture for tests that drive the prize model and the wheel directly, with no scene or server.
// Alerts are not dismissed between steps, so messages() gathers what was raised since the test
// began.
class RouletteTest : public testing::GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    // The picture sizes matter: the layout test works out centres and edges from them, so a
    // changed size here can move the expected positions there.
    const std::pair<const char*, std::pair<int, int>> pictures[] = {
        {"popup.png", {620, 1000}}, {"wheel.png", {500, 500}}, {"pointer.png", {64, 84}},
        {"start.png", {260, 100}},  {"stop.png", {260, 100}},  {"close.png", {200, 72}},
    };
    for (const auto& [name, size] : pictures) {
      addPicture(std::string(Roulette::imageDir) + name, size.first, size.second);
    }
    // The spinning sound as the build makes it, so its fade-out can be followed.
    std::filesystem::create_directories(resources() / "Audio");
    std::filesystem::copy_file(std::filesystem::path(VELMORA_RESOURCE_DIR) / "Audio" / "roulette.mp3",
                               resources() / "Audio" / "roulette.mp3");
    playerInfo().init();
    strength().init();
    // A limit of 100 keeps the experience in the publishing test (20 + 15 = 35) well short of a
    // full meter, so only the addition is measured.
    strength().limit = 100;
  }

  // Lists the texts of the alerts still open, in the order they were raised, as the publishing
  // test relies on.
  std::vector<std::string> messages() const {
    std::vector<std::string> out;
    for (const engine::AlertInfo& alert : headless_->alerts()) out.push_back(alert.message);
    return out;
  }

  /// Spins a fresh wheel from the seed, asks it to stop after `stopAfterMs` and waits until it
  /// rests; `meanwhile` runs 300 ms into the stopping. The rotation it came to rest at.
  double spinOnce(std::uint64_t seed, int stopAfterMs, const std::function<void(RouletteWheel&)>& meanwhile = {}) {
    // Seeding comes before the wheel is created, so whatever delays it draws follow from the seed.
    // The same seed with the same stopAfterMs must then end at the same angle.
    random::seed(seed);
    std::unique_ptr<RouletteWheel> wheel = roulette().create();
    wheel->show();
    wheel->play();
    headless().advance(stopAfterMs);
    wheel->stop();
    headless().advance(300);
    if (meanwhile) meanwhile(*wheel);
    // Together with the 300 ms above this gives 4.3 s, more than two brake delays of at most 2 s
    // each, so the wheel has come to rest by the check below.
    headless().advance(4000);
    EXPECT_FALSE(wheel->spinning);
    // Read before remove(), which stops the physics and takes the wheel off the screen.
    double rest = wheel->rotation();
    wheel->remove();
    // Lets the fade-out of the removed view finish, so a following spin in the same test starts on
    // a clean screen.
    headless().advance(400);
    return rest;
  }
};

// The prize index grows as the rotation falls: whole turns are dropped and the rest is split into
// 30 degree sectors. For -395 the remainder is 35, which is sector 2; for -3615 it is 15, sector
// 1. A boundary belongs to the next sector, so -29.9 is still 1 while -30 is already 2.
TEST_F(RouletteTest, the_sector_is_read_from_the_rotation_clockwise_from_twelve) {
  struct Case {
    double rotation;
    int sector;
  } cases[] = {{-725, 1}, {-395, 2}, {-359.5, 12}, {0, 1}, {-29.9, 1}, {-30, 2}, {-345, 12}, {-720, 1}, {-3615, 1}};
  for (const Case& c : cases) {
    EXPECT_EQ(RouletteModel::sector(c.rotation), c.sector) << c.rotation;
    // Sectors count from 1 and the table from 0, hence the subtraction.
    EXPECT_EQ(roulette_model().get(c.rotation), roulette_model().table[static_cast<std::size_t>(c.sector - 1)]) << c.rotation;
  }
  // Attached only after the loop, because get() dispatches an event on every call and the loop's
  // events would spoil the count of one expected below.
  testing::EventRecorder recorder(roulette_model());
  Json prize = roulette_model().get(-395);
  ASSERT_EQ(recorder.names(), std::vector<std::string>{"roulette_model-get"});
  EXPECT_EQ(recorder.events()[0]["data"], prize);
  EXPECT_EQ(prize, (Json{{"key", Kind::potionItem}, {"value", 1}}));
}

// Without a value the texts fall back to 5 for experience, 1 for the experience item and 3 for the
// rare encounter. The potion text carries no number.
TEST_F(RouletteTest, each_kind_of_prize_has_its_message_and_a_missing_value_its_default) {
  struct Case {
    Json entry;
    const char* message;
  } cases[] = {
      {entry(Kind::experience, 10), "经验值10取得了。"},
      {entry(Kind::experienceItem, 2), "经验15%UP的药2个 取得了！"},
      {entry(Kind::potionItem, 1), "回复饮料取得了。"},
      {entry(Kind::rareEncounter, 5), "稀有遭遇能力5提升了。"},
      {entry(Kind::experience), "经验值5取得了。"},
      {entry(Kind::experienceItem), "经验15%UP的药1个 取得了！"},
      {entry(Kind::rareEncounter), "稀有遭遇能力3提升了。"},
  };
  for (const Case& c : cases) EXPECT_EQ(RouletteModel::message(c.entry), c.message) << c.entry.dump();
}

TEST_F(RouletteTest, publishing_grants_items_rarity_and_experience_with_the_message) {
  // Starting from non-zero amounts shows that prizes are added and not assigned: 1 + 2 = 3 items,
  // 2 + the default 3 = 5 rarity, 20 + 15 = 35 experience.
  playerInfoData()["exp_num"] = 1;
  playerInfoData()["rarity"] = 2;
  strength().point = 20;
  roulette_model().publish(entry(Kind::experienceItem, 2));
  roulette_model().publish(entry(Kind::rareEncounter));
  roulette_model().publish(entry(Kind::experience, 15));
  EXPECT_EQ(playerInfoData()["exp_num"], 3);
  EXPECT_EQ(playerInfoData()["rarity"], 5);
  EXPECT_EQ(strength().point, 35) << "no booster on a roulette prize";
  // Read back from the stored document, so the grant has to be saved as part of publishing and not
  // merely changed in memory.
  Json saved = *json::decode(document("playerInfo.txt"));
  EXPECT_EQ(saved["exp_num"], 3);
  // Compared as text because 5 and 5.0 could pass as equal numbers, while the saved form would
  // differ.
  EXPECT_EQ(saved["rarity"].dump(), "5") << "whole numbers stay whole";
  EXPECT_EQ(messages(), (std::vector<std::string>{"经验15%UP的药2个 取得了！", "稀有遭遇能力3提升了。", "经验值15取得了。"}));
  for (const engine::AlertInfo& alert : headless().alerts()) {
    EXPECT_EQ(alert.title, "");
    EXPECT_EQ(alert.buttons, std::vector<std::string>{"OK"});
  }
}

// A missing entry, a word, a negative number and a boolean all give 300 seconds, while a numeric
// string such as "60" is read as a number. Zero is a valid setting, meaning no wait, and must not
// be mistaken for a missing one.
TEST_F(RouletteTest, the_cool_down_falls_back_to_300_and_a_start_in_the_future_counts_as_now) {
  struct Case {
    Json diff;
    std::int64_t seconds;
  } cases[] = {{Json(), 300}, {"soon", 300}, {-5, 300}, {true, 300}, {"60", 60}, {120, 120}, {0, 0}};
  for (const Case& c : cases) {
    // A null case stands for a missing key, so the key is erased instead of being set to null.
    if (c.diff.is_null()) {
      playerInfoData().erase("roulette_diff");
    } else {
      playerInfoData()["roulette_diff"] = c.diff;
    }
    EXPECT_EQ(RouletteModel::diff(), c.seconds) << c.diff.dump();
  }
  playerInfoData()["roulette_diff"] = 300;
  const std::int64_t now = platform().clock().time();
  playerInfoData()["roulette_time"] = now - 100;
  // The start lies 100 s back and the cool-down is 300 s, so 200 s are left.
  EXPECT_EQ(RouletteModel::remaining(), 200);
  // The clock was set back a day: the wheel waits roulette_diff from now, not a day and more.
  playerInfoData()["roulette_time"] = now + 86400;
  // This call is more than a query: on finding a start later than now it moves the start to now
  // and saves it. The two checks below depend on it having run first. Without the mending the wait
  // would be 86400 + 300 seconds.
  EXPECT_EQ(RouletteModel::remaining(), 300);
  EXPECT_EQ(playerInfoData()["roulette_time"], now);
  EXPECT_EQ((*json::decode(document("playerInfo.txt")))["roulette_time"], now) << "the mended start is saved";
  // Exactly at the end of the cool-down nothing remains, so the wheel is free at 300 s and not one
  // second later.
  headless().setWallClock(now + 300);
  EXPECT_EQ(RouletteModel::remaining(), 0);
}

TEST_F(RouletteTest, the_wheel_is_built_as_laid_out_and_grows_in) {
  std::unique_ptr<RouletteWheel> wheel = roulette().create();
  engine::GroupPtr view = wheel->show();
  EXPECT_TRUE(platform().physics().isRunning());
  // Checked before time advances, while the group still has its starting scale; 400 ms later the
  // growth must be complete.
  EXPECT_EQ(wheel->group->xScale, 0.2);
  headless().advance(400);
  EXPECT_EQ(wheel->group->xScale, 1.0);
  EXPECT_NEAR(wheel->filter->alpha, 0.8, 1e-9);
  // Takes the centre from the bounds on screen, so the result includes the parents' positions and
  // scale. That is why it is used only once the growing in has ended.
  auto at = [](const engine::DisplayObjectPtr& object) {
    engine::Bounds b = object->contentBounds();
    return std::pair<double, double>{(b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2};
  };
  EXPECT_EQ(at(wheel->popup), (std::pair<double, double>{320, 568}));
  EXPECT_EQ(at(wheel->wheel), (std::pair<double, double>{320, 558}));
  // The wheel is 500 high and centred at 558, so its top edge is at 558 - 250 = 308, the pointer's
  // centre.
  EXPECT_EQ(at(wheel->pointer), (std::pair<double, double>{320, 308})) << "on the wheel's top edge";
  EXPECT_EQ(at(wheel->startButton), (std::pair<double, double>{320, 916}));
  EXPECT_EQ(at(wheel->closeButton), (std::pair<double, double>{320, 1056}));
  EXPECT_TRUE(wheel->startButton->isVisible);
  EXPECT_FALSE(wheel->stopButton->isVisible);

  // Buttons report through events on roulette(), so the recorder listens there and not on the
  // wheel.
  testing::EventRecorder taps(roulette());
  for (const auto& button : {wheel->startButton, wheel->closeButton}) EXPECT_TRUE(headless().tap(button));
  ASSERT_EQ(taps.events().size(), 2u);
  EXPECT_EQ(taps.events()[0]["value"], "play");
  EXPECT_EQ(taps.events()[1]["value"], "back");
  EXPECT_TRUE(headless().tap(160, 200)) << "the black filter swallows taps beside the wheel";

  wheel->remove();
  // Physics stops as soon as remove() is called, whereas the view lives on through its fade: still
  // present after 150 ms, gone after 350 ms.
  EXPECT_FALSE(platform().physics().isRunning());
  headless().advance(150);
  EXPECT_FALSE(view->isRemoved());
  EXPECT_LT(view->alpha, 1.0);
  headless().advance(200);
  EXPECT_TRUE(view->isRemoved());
}

// The spin, the brakes and the rest measured on the body: 1 : 4/9 : 0, each brake after 1-2 s,
// and the spinning sound faded over the second delay.
TEST_F(RouletteTest, the_three_phases_turn_at_one_four_ninths_and_nothing) {
  random::seed(5);
  std::unique_ptr<RouletteWheel> wheel = roulette().create();
  wheel->show();
  testing::EventRecorder prizes(roulette_model());
  // The sound is started by hand, since the fade checked below needs a playing channel to act on.
  sound().play_roulette();
  wheel->play();
  EXPECT_FALSE(wheel->startButton->isVisible);
  EXPECT_TRUE(wheel->stopButton->isVisible);
  headless().advanceFrames(1);
  const double spin = wheel->body->angularVelocity();
  EXPECT_LT(spin, 0) << "anticlockwise";
  // Angular velocity is in degrees per second, so dividing by 360 gives turns: the accepted range
  // is 360 to 720 degrees per second.
  const double turnsPerSecond = std::fabs(spin) / 360;
  EXPECT_GT(turnsPerSecond, 1.0);
  EXPECT_LT(turnsPerSecond, 2.0);
  // A quarter turn per step at 60 steps a second is 90 * 60 = 5400 degrees per second; a fifth of
  // that, 1080, is the ceiling here. Nearer the engine's limit the speed could be clipped and the
  // phase ratios would no longer hold.
  EXPECT_LT(std::fabs(spin), 0.2 * 90 * 60) << "far below the engine's quarter turn per step";
  const double before = wheel->rotation();
  headless().advance(1000);
  EXPECT_DOUBLE_EQ(wheel->body->angularVelocity(), spin) << "no damping: a steady speed";
  EXPECT_NEAR(wheel->rotation() - before, spin, std::fabs(spin) * 1e-3) << "a second turns it by its speed";
  EXPECT_DOUBLE_EQ(wheel->wheel->rotation, wheel->rotation()) << "the picture follows the body";

  wheel->stop();
  // Kept on the platform's clock, because the audio records below are compared with it.
  const double stoppedAt = platform().timeMs();
  std::vector<std::pair<double, double>> changes;  // (ms after the stop, new speed)
  double speed = spin;
  // Five seconds of single frames outlast both delays, and stepping frame by frame dates each
  // speed change to within one frame.
  for (int frame = 1; frame <= 60 * 5; ++frame) {
    headless().advanceFrames(1);
    double now = wheel->body->angularVelocity();
    // Single-precision leftovers of the brakes (gone when the body falls asleep) are no phase.
    if (std::fabs(now - speed) > std::fabs(spin) * 1e-5) changes.emplace_back(frame * 1000.0 / 60, now);
    // Updated even when the change was too small to record, so the comparison is between
    // neighbouring frames.
    speed = now;
  }
  ASSERT_EQ(changes.size(), 2u) << "two brakes";
  // The measured speeds go into the test report (--gtest_output=xml:FILE), for docs/bonus.md.
  RecordProperty("spin_degrees_per_second", std::to_string(spin));
  RecordProperty("after_first_brake", std::to_string(changes[0].second));
  RecordProperty("after_second_brake", std::to_string(changes[1].second));
  RecordProperty("ratio", std::to_string(changes[0].second / spin) + " : " + std::to_string(changes[1].second / spin));
  EXPECT_NEAR(changes[0].second / spin, 4.0 / 9.0, 1e-5);
  EXPECT_NEAR(changes[1].second / spin, 0.0, 1e-5);
  // The second delay counts from the first brake, not from the stop. With changes at 1200 and 2700
  // ms, d1 is 1200 and d2 is 1500.
  const double d1 = changes[0].first, d2 = changes[1].first - changes[0].first;
  for (double d : {d1, d2}) {
    EXPECT_GE(d, 1000);
    // The extra 17 ms is one frame at 60 Hz, since a brake shows only at the next frame.
    EXPECT_LE(d, 2000 + 17);
  }
  // The spinning sound fades out over the last 60 % of the second delay, ending with the spin.
  std::vector<engine::AudioRecord> fades;
  for (const engine::AudioRecord& record : headless().audioLog()) {
    if (record.action == engine::AudioRecord::Action::fadeOut) fades.push_back(record);
  }
  ASSERT_EQ(fades.size(), 1u);
  EXPECT_EQ(fades[0].channel, *sound().roulette_player);
  EXPECT_GT(fades[0].time, stoppedAt + d1);
  // For a second delay of 1500 ms the fade lasts 900 ms and begins 600 ms after the first brake.
  // The tolerance is 60 % of one frame plus a millisecond for rounding.
  EXPECT_NEAR(fades[0].ms, 0.6 * d2, 0.6 * 17 + 1);
  EXPECT_NEAR(fades[0].time + fades[0].ms, stoppedAt + changes[1].first, 20);
  EXPECT_FALSE(wheel->spinning);
  // At rest the buttons have swapped back, so the wheel offers another start.
  EXPECT_TRUE(wheel->stopped);
  EXPECT_TRUE(wheel->startButton->isVisible);
  EXPECT_FALSE(wheel->stopButton->isVisible);
  ASSERT_EQ(prizes.names(), std::vector<std::string>{"roulette_model-get"});
  const double rest = wheel->rotation();
  // Worked out again from the final angle, so a prize chosen before the wheel had stopped turning
  // would fail here.
  EXPECT_EQ(prizes.events()[0]["data"], roulette_model().table[static_cast<std::size_t>(RouletteModel::sector(rest) - 1)])
      << "the prize is the sector the wheel rests at";
  EXPECT_EQ(messages(), std::vector<std::string>{RouletteModel::message(prizes.events()[0]["data"])});
}

TEST_F(RouletteTest, the_same_seed_gives_the_same_prize_and_a_second_stop_or_play_changes_nothing) {
  const double plain = spinOnce(11, 700);
  EXPECT_EQ(spinOnce(11, 700), plain) << "deterministic";
  // The spin time before the stop is the same 700 ms, so only the seeded delays can move the
  // resting angle.
  EXPECT_NE(spinOnce(12, 700), plain) << "another seed, other delays";
  // Created after the three spins above, so it counts just the prize of the spin that follows.
  testing::EventRecorder prizes(roulette_model());
  double pestered = spinOnce(11, 700, [](RouletteWheel& wheel) {
    const double speed = wheel.body->angularVelocity();
    // Repeated calls still return true, so the return value does not tell whether they had an
    // effect. The unchanged speed here and the equal resting angle below do: a rescheduled brake
    // or fresh delay would shift the angle.
    EXPECT_TRUE(wheel.stop());
    EXPECT_TRUE(wheel.play());
    EXPECT_EQ(wheel.body->angularVelocity(), speed);
  });
  EXPECT_EQ(pestered, plain);
  EXPECT_EQ(prizes.names().size(), 1u);
}

TEST_F(RouletteTest, a_wheel_removed_while_stopping_grants_nothing) {
  std::unique_ptr<RouletteWheel> wheel = roulette().create();
  wheel->show();
  testing::EventRecorder prizes(roulette_model());
  wheel->play();
  headless().advance(500);
  wheel->stop();
  // The first brake may have come by now, but the second needs at least 2 s, so the wheel is
  // removed with its stopping still pending.
  headless().advance(1500);
  wheel->remove();
  // Destroys the wheel as well, so a delayed step left behind would run after its object is gone.
  // The 4 s that follow give such a step time to show itself.
  wheel.reset();
  headless().advance(4000);
  EXPECT_TRUE(prizes.names().empty());
  EXPECT_TRUE(messages().empty());
}

// --- the prize under the pointer is the prize granted

struct Rgb {
  int r, g, b;
};

// The ground the wheel picture paints each kind of prize in.
Rgb groundOf(int key) {
  // These colours are tied to the drawing of the wheel and have to change along with it; the rare
  // encounter takes the default branch.
  switch (key) {
    case Kind::experienceItem: return {0xa8, 0xe6, 0xcf};
    case Kind::experience: return {0xff, 0xe6, 0x9a};
    case Kind::potionItem: return {0xff, 0xb3, 0xc7};
    default: return {0xcd, 0xb9, 0xf5};
  }
}

// What a sector must say about its prize, in its two lines.
std::pair<std::string, std::string> linesOf(const Json& prize) {
  // The prize must carry a value, as the table's entries do; one made by entry() without a value
  // does not qualify.
  const std::string value = std::to_string(prize["value"].get<int>());
  switch (prize["key"].get<int>()) {
    case Kind::experienceItem: return {"经验药", "×" + value};
    case Kind::experience: return {"经验值", "+" + value};
    case Kind::potionItem: return {"回复", "饮料"};
    default: return {"稀有", "+" + value};
  }
}

// The texts of the sector drawn around `mid` degrees in the wheel's source, in order.
std::vector<std::string> sectorTexts(const std::string& svg, double mid) {
  // A whole number prints without decimals, so 15 searches for rotate(15)">. The caller rounds the
  // angle first, because a stray fraction would find no group.
  std::ostringstream open;
  open << "rotate(" << mid << ")\">";
  std::size_t at = svg.find(open.str());
  // An angle that is not in the drawing yields an empty list, which fails the caller's comparison
  // with two lines.
  if (at == std::string::npos) return {};
  // Cuts at the first closing tag, so a sector's group must not contain nested groups.
  std::string group = svg.substr(at, svg.find("</g>", at) - at);
  std::vector<std::string> texts;
  static const std::regex text(">([^<]+)</text>");
  for (auto it = std::sregex_iterator(group.begin(), group.end(), text); it != std::sregex_iterator(); ++it) {
    std::string content = (*it)[1];
    // Only neighbouring repeats are merged, so a text drawn twice in a row counts once while two
    // different lines both stay.
    if (texts.empty() || texts.back() != content) texts.push_back(content);  // outline and fill
  }
  return texts;
}

TEST_F(RouletteTest, a_wheel_at_rest_at_a_sectors_centre_grants_the_prize_the_picture_shows_there) {
  std::ifstream source(std::string(VELMORA_ART_SOURCES) + "/Module/roulette/Images/wheel.png.svg");
  ASSERT_TRUE(source) << "the wheel's drawing source";
  const std::string svg((std::istreambuf_iterator<char>(source)), std::istreambuf_iterator<char>());
  const std::string file = std::string(VELMORA_RESOURCE_DIR) + "/Module/roulette/Images/wheel.png";
  cairo_surface_t* surface = cairo_image_surface_create_from_png(file.c_str());
  ASSERT_EQ(cairo_surface_status(surface), CAIRO_STATUS_SUCCESS) << file;
  const int w = cairo_image_surface_get_width(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);

  std::unique_ptr<RouletteWheel> wheel = roulette().create();
  wheel->show();
  headless().advance(400);
  // With equal x the pointer sits straight above the wheel's centre, which is what makes twelve
  // o'clock the place to read.
  ASSERT_EQ(wheel->pointer->x, wheel->wheel->x);
  for (int k = 1; k <= 12; ++k) {
    // Sector centres run 15, 45 and so on up to 345 degrees.
    const double centre = 30.0 * (k - 1) + 15;
    // The angle is set on the body and negated to match the anticlockwise spin; the frame that
    // follows copies it to the picture, which is read next.
    wheel->body->setRotation(-centre);
    headless().advanceFrames(1);
    const double rotation = wheel->wheel->rotation;
    const Json prize = roulette_model().get(rotation);
    EXPECT_EQ(prize, roulette_model().table[static_cast<std::size_t>(k - 1)]) << "sector " << k;
    EXPECT_EQ(prize["key"], RouletteModel::prizes[static_cast<std::size_t>(k - 1)].key);

    // The picture turned clockwise by `rotation` puts its point at -rotation under the pointer.
    const double under = std::fmod(-rotation + 360, 360);
    auto [top, bottom] = linesOf(prize);
    EXPECT_EQ(sectorTexts(svg, std::round(under)), (std::vector<std::string>{top, bottom})) << "sector " << k;
    // Ten degrees either way stays 5 degrees clear of the sector's edges at 15.
    for (double into : {-10.0, 0.0, 10.0}) {
      const double angle = (under + into) * std::numbers::pi / 180;
      // Angles run clockwise from the top and y grows downwards, hence sine for x and minus cosine
      // for y: 90 degrees lands to the right of the centre. The radius is 43 % of the width, near
      // the rim, and using the width for both axes assumes a square picture.
      const int x = static_cast<int>(w / 2.0 + std::sin(angle) * w * 0.43);
      const int y = static_cast<int>(w / 2.0 - std::cos(angle) * w * 0.43);
      // Rows are found by the stride, which may be longer than the width times four bytes. Cairo
      // keeps each pixel as a native 32-bit word with red in bits 16 to 23, so the shifts below do
      // not depend on byte order.
      const auto p = *reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride + x * 4);
      const Rgb want = groundOf(prize["key"].get<int>());
      EXPECT_NEAR(static_cast<int>((p >> 16) & 0xff), want.r, 12) << "sector " << k << " " << into;
      EXPECT_NEAR(static_cast<int>((p >> 8) & 0xff), want.g, 12) << "sector " << k << " " << into;
      EXPECT_NEAR(static_cast<int>(p & 0xff), want.b, 12) << "sector " << k << " " << into;
    }
  }
  // The pixel pointer belongs to the surface, so this must come after the last read.
  cairo_surface_destroy(surface);
}

}  // namespace
}  // namespace velmora::game
