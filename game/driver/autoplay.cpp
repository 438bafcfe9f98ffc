#include "game/driver/autoplay.h"

#include "game/controller/avatar.h"
#include "game/controller/playerInfo.h"
#include "game/module/library.h"
#include "game/module/main_config.h"
#include "game/module/sceneflow.h"
#include "game/view/play_view.h"
#include "game/view/screen_view.h"
#include "game/view/tutorial_view.h"

#include <velmora/engine/alert.h>
#include <velmora/engine/backend.h>
#include <velmora/engine/platform.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iomanip>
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
  if (options_.shots.empty()) return;
  std::error_code ignored;
  std::filesystem::create_directories(options_.shots, ignored);
  std::ostringstream name;
  name << std::setw(3) << std::setfill('0') << result_.screens.size() << "-";
  for (char c : key) name << (std::isalnum(static_cast<unsigned char>(c)) ? c : '_');
  std::filesystem::path base = options_.shots / name.str();
  engine::Platform& platform = host_.platform();
  platform.backend().capture(*platform.display().stage(), base.string() + ".jpg", engine::CaptureOptions{});
  // The tree says what is on screen where a backend's picture cannot (the headless one is plain).
  CommandInterpreter reader(host_);
  std::ofstream(base.string() + ".json") << reader.tree().dump(1);
}

bool Autoplay::tapValue(const std::string& value) {
  engine::DisplayObjectPtr target =
      topmost(host_.platform().display().stage(), [&](const std::string& v) { return v == value; });
  if (!target) return false;
  engine::Bounds b = target->contentBounds();
  host_.tap((b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2);
  return true;
}

bool Autoplay::act() {
  engine::Platform& platform = host_.platform();
  const MainConfig& config = mainConfig();
  std::vector<engine::AlertInfo> alerts = platform.alerts().pending();
  if (!alerts.empty()) {
    // Offers and questions put the yes first; a plain message has its one button.
    platform.alerts().answer(alerts.front().handle, 1);
    return true;
  }
  if (modalShown() || avatar().evolutionGroup) return true;  // waiting for the server or the animation

  const std::string scene = sceneflow().getCurrentSceneName();
  if (scene == "Controller.screen") {
    for (const char* value : {"ended", "next", "popup"}) {
      if (tapValue(value)) return true;
    }
    return true;
  }
  if (scene == "Controller.play") {
    if (tutorial_view().tutorial_group) {
      host_.tap(config._W * 3 / 8, config._H - 45);  // the footer's charge button, as the finger shows
      return true;
    }
    if (play_view().levelUpGroup) return tapValue("change");
    if (playerInfo().integer("level", 1) - startLevel_ >= options_.stages) {
      result_.finished = true;
      result_.stopReason = "cleared " + std::to_string(options_.stages) + " stages";
      return false;
    }
    return tapValue("charge");
  }
  if (scene == "Controller.charge") {
    if (screen_view().storyPopopGroup) {
      for (const char* value : {"close", "popup"}) {
        if (tapValue(value)) return true;
      }
    }
    if (tutorial_view().tutorial_charge_group && tapValue("tutorial3")) return true;
    // Potions: every control whose value names one; the second tap collects it.
    auto isPotion = [](const std::string& v) { return v.rfind("potion", 0) == 0; };
    if (engine::DisplayObjectPtr potion = topmost(platform.display().stage(), isPotion)) {
      engine::Bounds b = potion->contentBounds();
      host_.tap((b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2);
      host_.tap((b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2);
    }
    return true;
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
  screenSince_ = elapsed_ - settleMs + std::max(options_.stepMs, moveMs);
  return act();
}

}  // namespace velmora::game
