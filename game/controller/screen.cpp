#include "game/controller/screen.h"

#include "game/controller/music.h"
#include "game/controller/playerInfo.h"
#include "game/controller/point.h"
#include "game/model/screen_model.h"
#include "game/model/story_model.h"
#include "game/module/main_config.h"
#include "game/module/platform.h"
#include "game/plugin/ads.h"
#include "game/view/screen_view.h"

#include <velmora/engine/alert.h>
#include <velmora/engine/platform.h>

#include <algorithm>

namespace velmora::game {

namespace {

struct ClearReward {
  std::int64_t lap;
  const char* field;
  std::int64_t value;
  const char* message;
};

const ClearReward kRewards[] = {
    {2, "iab_exp", 2, "取得了经验值之书。\n\n经验值长期2倍。"},
    {3, "iab_rare", 3, "取得了稀有香水。\n\n稀有图标出现率3倍。"},
};

Json gameParams(const engine::SceneEvent& event) {
  if (event.params.is_null()) return nullptr;
  return Json::parse(event.params.dump());
}

}  // namespace

StoryScene::StoryScene() {
  recordListener_ = makeListener([this](const Event& event) {
    // The flag drops before decide runs, because decide can write the record itself
    // (strength().init() through `set`) and that reload must not start a second decision.
    if (event.is("playerInfo-reload") && deciding_) {
      deciding_ = false;
      decide();
    }
  });
  viewListener_ = makeListener([this](const Event& event) { viewEvent(event); });
}

void StoryScene::willEnter(const engine::SceneEvent& event) {
  // The end of a lap re-enters the scene from the start, without the parameters it had.
  params = reloading_ ? Json() : gameParams(event);
  reloading_ = false;
  playerInfo().addEventListener(recordListener_);
  screen_view().addEventListener(viewListener_);

  screen_view().init(scene ? scene->view() : nullptr);
  story_model().init();
  screen_model().init();

  deciding_ = true;
  playerInfo().reload();
  deciding_ = false;

  if (hasParams() && !field(params, "id").is_null() && !truthy(field(params, "epilogue"))) {
    std::optional<Json> id = toNumber(field(params, "id"));
    // A non-numeric id falls back to episode 0; id 3 plays episode 3 with line set 4 looked up.
    int episode = id ? static_cast<int>(id->get<double>()) : 0;
    screen_model().set(episode, story_model().lineSet(episode + 1));
    const MainConfig& config = mainConfig();
    double d = device().isAndroid() ? 0 : -5;
    ads().show("screen_footer", Json{{"x", 0}, {"y", config._H - 100 + d}, {"width", config._W}, {"height", 100},
                                     {"service", "nend"}});
    ads().show("screen_icons", Json{{"x", -10}, {"y", config._H - 120}, {"width", config._W}, {"height", 100},
                                    {"service", "nend"}});
  }
}

// A prologue goes ahead of an epilogue, and both ahead of the home screen. With parameters and
// neither due, nothing happens here and the episode is left to willEnter.
void StoryScene::decide() {
  if (playerInfo().integer("prologue", 0) == 0) {
    prologue = true;
    // A prologue after an epilogue in the same run is a new lap: that epilogue is over.
    epilogue = false;
    screen_model().set(0, 1);
  } else if (playerInfo().integer("epilogue", 0) == 1) {
    StoryModel& stories = story_model();
    int e = stories.get_epilogue();
    stories.update(e + 1);
    epilogue = true;
    prologue = false;
    screen_model().set(e, stories.lineSet(e + 1));
  } else if (!hasParams()) {
    strength().init();
    sceneflow().gotoScene("Controller.play", SceneFlowOptions{nullptr, 0});
  }
}

void StoryScene::enter(const engine::SceneEvent&) { music::switchLoop("home"); }

void StoryScene::exit(const engine::SceneEvent&) {
  music::switchLoop("home");
  screen_view().destroy();
  playerInfo().removeEventListener(recordListener_);
  screen_view().removeEventListener(viewListener_);
}

void StoryScene::viewEvent(const Event& event) {
  if (event.is("screen_view-gotoStory-finished")) {
    episodeEnded();
    return;
  }
  if (!event.is("screen_view-tapEventListener")) return;
  const Json& value = event["value"];
  if (value == "popup") {
    if (screen_view().text) screen_view().text->show();
  } else if (value == "next") {
    screen_view().moveStory();
  } else if (value == "ended") {
    finishLap();
  }
}

void StoryScene::episodeEnded() {
  int lap = static_cast<int>(std::min<std::int64_t>(playerInfo().integer("lap", 1), 3));
  bool first = hasParams() && truthy(field(params, "first"));
  if (first && epilogue) {
    screen_view().showPopup(lap);
  } else if (first) {
    sceneflow().gotoScene("Controller.play", SceneFlowOptions{Json{{"evolution", true}}, 0});
  } else if (hasParams()) {
    backToAlbum();
  } else if (prologue) {
    Json& record = playerInfoData();
    record["tutorial"] = 0;
    record["prologue"] = 1;
    playerInfo().save();
    strength().init();
    sceneflow().gotoScene("Controller.play", SceneFlowOptions{nullptr, 0});
  } else if (epilogue) {
    screen_view().showPopup(lap);
  }
}

bool StoryScene::replaying() const {
  return hasParams() && !truthy(field(params, "first")) && !prologue && !epilogue;
}

void StoryScene::backToAlbum() {
  sceneflow().gotoScene("Controller.album", SceneFlowOptions{Json{{"type", "story"}}, 0});
}

bool StoryScene::back() {
  if (!replaying()) return false;
  backToAlbum();
  return true;
}

void StoryScene::finishLap() {
  screen_view().hidePopup();
  story_model().update(17);
  std::int64_t lap = playerInfo().integer("lap", 1) + 1;
  playerInfoData()["lap"] = lap;
  playerInfo().save();

  // The lap is already raised here: finishing lap 1 makes it 2 and sets iab_exp to 2. A field at
  // or above the reward's value is kept, without an alert.
  for (const ClearReward& reward : kRewards) {
    if (reward.lap != lap || playerInfo().integer(reward.field, 1) >= reward.value) continue;
    playerInfoData()[reward.field] = reward.value;
    playerInfo().save();
    alerts().showAlert(engine::AlertDef{.title = "☆通关奖励☆", .message = reward.message, .buttons = {"OK"}});
  }

  playerInfo().restart();
  // Must be set before the reload, as willEnter reads it to drop the old parameters. restart has
  // put prologue back to 0, so the new entry plays the prologue, while lap and rewards stay in the
  // record.
  reloading_ = true;
  sceneflow().reloadScene();
  epilogue = false;
}

}  // namespace velmora::game
