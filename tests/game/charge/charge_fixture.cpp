/*
 * Builds a closed world in which the charge tests can run: pictures and icon data on disk, a
 * loopback server with fixed answers, a known player and session, and links that write to a log.
 * SetUp puts all of it in place before a scene opens, since the scene reads these shared
 * singletons; open() and leave() then switch between the two registered scenes. Potions are driven
 * by taps at one fixed point, so a test needs only a potion's key and not its place on screen.
 * Answers, link calls and alerts are then read back from the log, the server's effects and the
 * headless platform.
 */
#include "charge_fixture.h"

#include "game/controller/playerInfo.h"
#include "game/controller/point.h"
#include "game/model/doll_model.h"
#include "game/model/user_model.h"
#include "game/module/game_config.h"
#include "game/module/main_config.h"
#include "game/module/sceneflow.h"
#include "game/plugin/ads.h"
#include "game/view/charge_view.h"

#include <velmora/engine/scene.h>
#include <velmora/engine/transition.h>

#include <fstream>

namespace velmora::game::testing {

Json fixtureIcons() {
  Json list = Json::array();
  auto icon = [&](int id, int rarity, double rate, int stage) {
    list.push_back(Json{{"id", id}, {"name", "icon" + std::to_string(id)}, {"detail", "d"}, {"rarity", rarity},
                        {"rate", rate}, {"stage", stage}, {"static", {0}}, {"level", 1}, {"unlock", 0},
                        {"is_view", 0}, {"num", 0}, {"gacha_rate", 0}});
  };
  icon(1, 1, 10, 1);
  icon(2, 1, 10, 1);
  icon(3, 1, 10, 1);
  icon(4, 2, 5, 1);
  icon(5, 3, 0.05, 2);
  icon(6, 4, 0.02, 1);
  return list;
}

void writeChargeResources(const std::function<void(const std::string&, int, int)>& addPicture,
                          const std::filesystem::path& resources, const Json& icons) {
  const std::pair<const char*, std::pair<int, int>> pictures[] = {
      {"charge/recover.png", {170, 170}},   {"charge/roulette.png", {170, 170}},
      {"charge/limit.png", {170, 150}},     {"charge/exp.png", {150, 150}},
      {"charge/option_btn.png", {330, 90}}, {"charge/geted/header.png", {560, 200}},
      {"charge/geted/text.png", {560, 110}}, {"charge/geted/btn.png", {560, 240}},
      {"play/footer.png", {640, 90}},       {"play/option_btn.png", {230, 100}},
      {"status/status.png", {280, 110}},    {"status/left.png", {2, 16}},
      {"status/metor.png", {1, 16}},        {"status/right.png", {2, 16}},
  };
  for (const auto& [path, size] : pictures) addPicture(std::string("Images/") + path, size.first, size.second);
  for (int i = 1; i <= 8; ++i) addPicture("Images/charge/bg/" + std::to_string(i) + ".jpg", 640, 1136);
  for (int i = 1; i <= 4; ++i) addPicture("Images/charge/player/" + std::to_string(i) + ".png", 120, 160);
  for (const char* name : {"move1", "move2", "wait1", "wait2"}) {
    addPicture(std::string("Images/charge/helper/") + name + ".png", 160, 200);
  }
  for (int d = 0; d <= 9; ++d) {
    addPicture("Images/number/" + std::to_string(d) + ".png", 22, 32);
    addPicture("Images/badge/" + std::to_string(d) + ".png", 16, 24);
  }
  // Picture names come from the list passed in, so the files on disk match the ids written to
  // doll_data.json below.
  for (const Json& icon : icons) {
    std::string id = std::to_string(icon["id"].get<int>());
    addPicture("Images/doll/" + id + "/1.png", 120, 120);
    // Icon 3 ships without a second picture.
    if (id != "3") addPicture("Images/doll/" + id + "/2.png", 120, 120);
  }
  // The folder has to exist first, because an ofstream does not create directories and would fail
  // without throwing. The stream is a temporary, so the file is flushed and closed by the end of
  // the next statement.
  std::filesystem::create_directories(resources / "Json");
  std::ofstream(resources / "Json" / "doll_data.json") << json::encode(icons);
}

// The handlers keep a reference to the log, so it must outlive every call made through the links.
// Calling this again replaces the handlers, and later calls go to the new log.
void recordLinks(LinkLog& log) {
  ChargeLinks& links = chargeLinks();
  links.openShortStory = [&log](int stage, int story) { log.shortStories.emplace_back(stage, story); };
  links.showTutorial = [&log](int step, bool finger) { log.tutorialSteps.emplace_back(step, finger); };
  links.hideTutorial = [&log] { ++log.tutorialHides; };
  // Records first, then runs the callback inside the same call, so a share has already completed
  // when the caller gets control back. The check is needed because calling an empty std::function
  // throws.
  auto post = [&log](const Json& options, std::function<void()> done) {
    log.posts.push_back(options);
    if (done) done();
  };
  // One handler serves all three channels, so a logged post does not tell which of them was used.
  links.sharePost = post;
  links.shareTwitter = post;
  links.shareLine = post;
  links.setNotification = [&log](const std::string& name, std::int64_t seconds) {
    log.notifications.emplace_back(name, seconds);
  };
  links.unlockEpisode = [&log](int phase) { log.episodes.push_back(phase); };
}

namespace {

class EmptyScene : public SceneController {};

// Matches by substring, so a host prefix or a query string around the script name makes no
// difference. The potion item count is 3, as in the session set by SetUp, and a share claim
// answers one more, 4. Other paths get a bare success.
Json itemAnswer(const std::string& path) {
  if (path.find("get_item.php") != std::string::npos) {
    return Json{{"result", "success"}, {"my_item", 3}, {"consume_count", 0}, {"deal_token", "token-1"}};
  }
  if (path.find("incentive/share.php") != std::string::npos) return Json{{"result", "success"}, {"my_item", 4}};
  return Json{{"result", "success"}};
}

}  // namespace

void ChargeTest::SetUp() {
  GameTest::SetUp();
  server = std::make_unique<ScriptedServer>([](const ScriptedServer::Received& got, int) {
    return ScriptedServer::Answer{200, json::encode(itemAnswer(got.path))};
  });
  // The server must be running before this line, as its address is known only then.
  mainConfig().urlBase = server->url();
  mainConfig().isDeveloped = false;
  icons = fixtureIcons();
  writeChargeResources([this](const std::string& name, int w, int h) { addPicture(name, w, h); }, resources(), icons);

  playerInfo().init();
  playerInfoData()["tutorial"] = 3;
  // Replaces the whole session object, so no key from an earlier test survives. A recovery_time of
  // 8 gives one potion every 8 seconds.
  userInfoData() = Json{{"uid", "1"},           {"token", "t"},        {"item", 3},          {"ads_type", "banner"},
                        {"interstitial", 1},    {"ads_stage", 1},      {"page_interval", 3}, {"icon_interval", 10},
                        {"recovery_time", 8},   {"recover_type", "share"}};
  strength().init();
  // The limit is kept both in the strength object and in the player record; the two are set
  // together so that they agree.
  strength().limit = gameConfig().storyLimit(1);
  playerInfoData()["strength_limit"] = strength().limit;
  doll_model().init(1);
  recordLinks(links);
  sceneflow().registerScene<ChargeScene>(ChargeScene::name);
  sceneflow().registerScene<EmptyScene>("Controller.play");
}

void ChargeTest::TearDown() {
  // The engine goes first so its keep-alive connections close; the server then stops at once.
  GameTest::TearDown();
  server.reset();
}

void ChargeTest::open() {
  sceneflow().gotoScene(ChargeScene::name);
  settle();
  headless().advance(250);  // the busy modal fades out
}

void ChargeTest::leave() { sceneflow().gotoScene("Controller.play"); }

// Throws instead of asserting, because a fatal gtest assertion can only be used in a function
// returning void. The reference is good only while the charge scene stays on screen.
ChargeScene& ChargeTest::scene() {
  ChargeScene* current = ChargeScene::current();
  if (!current) throw std::runtime_error("the charge scene is not on screen");
  return *current;
}

// Takes the last entry in the container's own order, so the same set of keys gives the same pick.
// An empty result passed on to touchPotion fails its lookup there.
std::string anyPotion() {
  const ChargeView& view = charge_view();
  if (view.potions.empty()) return "";
  return view.potions.rbegin()->first;
}

void touchPotion(engine::Headless& headless, const std::string& key) {
  ChargeView& view = charge_view();
  auto it = view.potions.find(key);
  ASSERT_NE(it, view.potions.end()) << key;
  engine::GroupPtr sprite = it->second->sprite->group;
  // A running transition would go on moving the sprite away from the point set below, so it is
  // cancelled before the move.
  headless.platform().transition().cancel(engine::DisplayObjectPtr(sprite));
  sprite->x = 320;
  sprite->y = 620;
  // Another potion or a control may lie over that point; raising the sprite makes it the one that
  // receives the tap.
  sprite->toFront();
  headless.tap(320, 620);
}

// The first touch opens the potion and the second collects it, so the key must still be in the
// view after the first. The 1100 ms then let the collection run to its end.
void collectPotion(engine::Headless& headless, const std::string& key) {
  touchPotion(headless, key);
  touchPotion(headless, key);
  headless.advance(1100);
}

// Lists the alerts still waiting, in the platform's order. An answered alert drops out, so a test
// sees only what came after its last answer.
std::vector<std::string> ChargeTest::alertMessages() const {
  std::vector<std::string> out;
  for (const engine::AlertInfo& alert : headless_->alerts()) out.push_back(alert.message);
  return out;
}

// Buttons count from 1: with "购买" and "取消", index 1 buys.
void ChargeTest::answer(int index) { ASSERT_TRUE(headless().answerAlert(index)); }

}  // namespace velmora::game::testing
