#include "game/driver/autoplay.h"

#include "game/plugin/ads.h"

#include "game/controller/avatar.h"
#include "game/controller/charge.h"
#include "game/controller/playerInfo.h"
#include "game/controller/review.h"
#include "game/module/library.h"
#include "game/module/main_config.h"
#include "game/module/sceneflow.h"
#include "game/view/charge_view.h"
#include "game/view/play_view.h"
#include "game/view/screen_view.h"
#include "game/view/transfer_entry_view.h"
#include "game/view/tutorial_view.h"

#include <velmora/engine/alert.h>
#include <velmora/engine/backend.h>
#include <velmora/engine/input.h>
#include <velmora/engine/platform.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iomanip>
#include <set>
#include <sstream>

namespace velmora::game {

namespace {

// The topmost visible object carrying a tap value that passes the test (drawn last = on top).
engine::DisplayObjectPtr topmost(const engine::DisplayObjectPtr& object,
                                 const std::function<bool(const std::string&)>& wanted) {
  if (!object || !object->isVisible) return nullptr;
  if (object->kind() == engine::ObjectKind::group) {
    const auto& group = static_cast<const engine::Group&>(*object);
    for (auto it = group.children().rbegin(); it != group.children().rend(); ++it) {
      if (engine::DisplayObjectPtr found = topmost(*it, wanted)) return found;
    }
  }
  if (!object->value.empty() && wanted(object->value)) return object;
  return nullptr;
}

engine::Point centre(const engine::DisplayObjectPtr& object) {
  engine::Bounds b = object->contentBounds();
  return engine::Point{(b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2};
}

// A tap on the centre of the topmost visible object carrying that tap value; false when none does.
bool tapTopmost(DriverHost& host, const std::string& value) {
  engine::DisplayObjectPtr target =
      topmost(host.platform().display().stage(), [&](const std::string& v) { return v == value; });
  if (!target) return false;
  engine::Point at = centre(target);
  host.tap(at.x, at.y);
  return true;
}

// A potion a finger can touch: on the screen's potion layer, and the first thing under its centre
// that listens to touches is the potion itself (not a button, the helper or another potion).
bool reachable(engine::Input& input, const ChargeView& view, const Potion& potion) {
  if (!potion.sprite || !view.contents) return false;
  engine::GroupPtr sprite = potion.sprite->group;
  if (!sprite || sprite->parent() != view.contents.get() || !sprite->isVisibleInTree()) return false;
  engine::Point at = centre(sprite);
  for (const engine::DisplayObjectPtr& hit : input.hitTest(at.x, at.y)) {
    if (hit->hasListener("touch") || hit->hasListener("tap")) return hit == sprite;
  }
  return false;
}

}  // namespace

Autoplay::Autoplay(DriverHost& host, AutoplayOptions options) : host_(host), options_(std::move(options)) {}

void Autoplay::say(const std::string& line) const {
  if (options_.log) options_.log(line);
}

AutoplayResult Autoplay::run() {
  while (step()) {
  }
  return result_;
}

std::string Autoplay::screenKey() const {
  std::string key = sceneflow().getCurrentSceneName();
  if (!sceneflow().overlayName().empty()) key += "+" + sceneflow().overlayName();
  if (tutorial_view().tutorial_group || tutorial_view().tutorial_charge_group) key += "+tutorial";
  if (play_view().levelUpGroup) key += "+level-up";
  if (avatar().evolutionGroup) key += "+evolution";
  if (screen_view().popupGroup) key += "+lap-end";
  if (screen_view().storyPopopGroup) key += "+short-story";
  // Every line of an episode is a screen of its own, pictured once it is typed out.
  if (key == "Controller.screen" && screen_view().text && screen_view().text->finished()) {
    key += "+line-" + std::to_string(screen_view().count - 1);
  }
  if (charge_view().popupGroup) key += "+new-icon";
  if (ChargeScene* charge = ChargeScene::current(); charge && charge->is_limited) key += "+stage-clear";
  if (review().isShown()) key += "+review";
  std::vector<engine::AlertInfo> alerts = host_.platform().alerts().pending();
  if (!alerts.empty()) key += "+alert:" + alerts.front().title;
  return key;
}

void Autoplay::noteScreen() {
  std::string key = screenKey();
  if (key == lastScreen_) return;
  lastScreen_ = key;
  screenSince_ = elapsed_;
  result_.screens.push_back(key);
  say("new screen " + key);
  shotBase_.clear();
  if (options_.shots.empty()) return;
  std::ostringstream name;
  name << std::setw(3) << std::setfill('0') << result_.screens.size() << "-";
  for (char c : key) name << (std::isalnum(static_cast<unsigned char>(c)) ? c : '_');
  shotBase_ = options_.shots / name.str();
}

void Autoplay::takeShot() {
  if (shotBase_.empty()) return;
  std::error_code ignored;
  std::filesystem::create_directories(options_.shots, ignored);
  host_.saveScreen(shotBase_);
  // The tree says what is on screen where a backend's picture cannot (the headless one is plain).
  CommandInterpreter reader(host_);
  std::ofstream(shotBase_.string() + ".json") << reader.tree().dump(1);
  shotBase_.clear();
}

bool Autoplay::tapValue(const std::string& value) { return tapTopmost(host_, value); }

int Autoplay::chooseButton(const engine::AlertInfo& alert) {
  // Offers and questions put the yes first; a plain message has its one button. A careful player
  // buys nothing and does not leave the game to pass the time: those offers get the last button.
  static const std::set<std::string> declined = {"购买", "打发时间"};
  if (alert.buttons.empty() || !declined.contains(alert.buttons.front())) return 1;
  return static_cast<int>(alert.buttons.size());
}

bool Autoplay::act() {
  engine::Platform& platform = host_.platform();
  const MainConfig& config = mainConfig();
  std::vector<engine::AlertInfo> alerts = platform.alerts().pending();
  // The player answers what is in front: a dialog waiting behind a popup is not on screen yet.
  if (!alerts.empty() && !platform.alerts().turnInFront()) {
    platform.alerts().answer(alerts.front().handle, chooseButton(alerts.front()));
    return true;
  }
  // A dialog on its way (a delay holds the front): the player waits for it rather than walk off.
  if (platform.alerts().turnInFront() && !play_view().levelUpGroup && !charge_view().popupGroup &&
      !screen_view().storyPopopGroup) {
    return true;
  }
  if (modalShown() || avatar().evolutionGroup) return true;  // waiting for the server or the animation
  // A careful player does not leave the game for the store: the review prompt is closed.
  if (review().isShown()) {
    tapValue("close");
    return true;
  }
  if (closeHouseAd(host_)) return true;

  const std::string scene = sceneflow().getCurrentSceneName();
  // A fresh install that offers a transfer code: the autoplay starts as a new player.
  if (scene == "Controller.start") {
    if (transfer_entry_view().choices) tapValue("start");
    return true;
  }
  if (scene == "Controller.screen") {
    for (const char* value : {"ended", "next", "popup"}) {
      if (tapValue(value)) return true;
    }
    return true;
  }
  if (scene == "Controller.play") {
    if (play_view().levelUpGroup) return tapValue("change");
    // The run is over on the home screen once enough stages are cleared (after the last stage of
    // a lap: the epilogue, the lap-end picture and the next lap's prologue).
    if (playerInfo().integer("level", 1) - startLevel_ >= options_.stages) {
      result_.finished = true;
      result_.stopReason = "cleared " + std::to_string(options_.stages) + " stages";
      return false;
    }
    if (tutorial_view().tutorial_group) {
      host_.tap(config._W * 3 / 8, config._H - 45);  // the footer's charge button, as the finger shows
      return true;
    }
    return tapValue("charge");
  }
  if (scene == "Controller.charge") return playCharge();
  return true;
}

bool closeHouseAd(DriverHost& host) {
  // A house ad over the screen has been looked at: closed the way a player closes it.
  auto tapValue = [&host](const std::string& value) { return tapTopmost(host, value); };
  TavikAds& house = ads().tavikAds;
  if (house.is_shown_interstitial) {
    tapValue("tavik_close");
    return true;
  }
  if (tapValue("tavik_affiliate_close")) return true;
  if (auto wall = house.viewOf("wall"); wall && !wall->isRemoved()) {
    wall->followLink(wall->url() + "#close");
    return true;
  }
  return false;
}

bool Autoplay::playCharge() {
  ChargeView& view = charge_view();
  ChargeScene* charge = ChargeScene::current();
  // A short story at a threshold: the first tap shows the typed line whole, the next closes it.
  if (screen_view().storyPopopGroup) {
    for (const char* value : {"close", "popup"}) {
      if (tapValue(value)) return true;
    }
    return true;
  }
  // A new icon's popup has been looked at (every new screen is left alone first): closed.
  if (view.popupGroup) {
    tapValue("close");
    return true;
  }
  // The stage is being cleared: the figure walks off and the episode follows.
  if (!charge || charge->is_limited) return true;
  // The tutorial: step 2 points at the potions (its finger lets taps through), step 3 is tapped
  // away; between the two the game waits a moment and so does the player.
  if (tutorial_view().tutorial_charge_group) {
    if (tapValue("tutorial3")) return true;
  } else if (playerInfo().integer("tutorial", 0) == 2) {
    return true;
  }
  // One collection at a time: the figure acts it out before the next potion is touched.
  if (view.effecter_group && !view.effecter_group->children().empty()) return true;
  // An opened potion is collected with its second tap; otherwise one is opened. Only potions a
  // finger can reach; the others wander out from under the buttons soon enough. With none on
  // screen the player waits for the next one (the game offers an item after a while).
  engine::Input& input = host_.platform().input();
  std::shared_ptr<Potion> chosen;
  for (const auto& [key, potion] : view.potions) {
    if (!reachable(input, view, *potion)) continue;
    if (!chosen || (potion->is_dead && !chosen->is_dead)) chosen = potion;
  }
  if (chosen) {
    engine::Point at = centre(chosen->sprite->group);
    host_.tap(at.x, at.y);
  }
  return true;
}

bool Autoplay::step() {
  if (elapsed_ == 0) {
    startLevel_ = playerInfo().integer("level", 1);
    missingSeen_ = sceneflow().missingScenes().size();
  }
  host_.settleNetwork(CommandInterpreter::idleLimitMs);
  host_.advance(options_.stepMs);
  elapsed_ += options_.stepMs;
  result_.virtualMs = elapsed_;
  result_.stagesCleared = static_cast<int>(playerInfo().integer("level", 1) - startLevel_);
  noteScreen();

  const std::vector<std::string>& missing = sceneflow().missingScenes();
  if (missing.size() > missingSeen_) {
    result_.stopReason = "this build has no " + missing.back() + " screen yet";
    say(result_.stopReason);
    return false;
  }
  if (elapsed_ >= options_.limitMs) {
    result_.stopReason = "time limit reached";
    return false;
  }
  // A careful player lets a screen settle (its delayed popups, the evolution) before touching it.
  if (elapsed_ - screenSince_ < settleMs) return true;
  // The picture shows the screen as the player sees it once it has settled (a screen the game
  // itself leaves sooner has none).
  takeShot();
  screenSince_ = elapsed_ - settleMs + std::max(options_.stepMs, moveMs);
  return act();
}

}  // namespace velmora::game
