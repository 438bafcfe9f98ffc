#include "game/plugin/ads.h"

#include "game/model/user_model.h"
#include "game/module/main_config.h"
#include "game/module/network.h"
#include "game/module/package.h"
#include "game/module/platform.h"
#include "game/module/print.h"
#include "game/module/random.h"

#include <velmora/engine/device.h>
#include <velmora/engine/fatal.h>

namespace velmora::game {

Ads& ads() { return package::loaded<Ads>(); }

Ads::~Ads() {
  if (!hasPlatform()) return;
  timers().cancel(initRetry_);
  for (auto& [slot, pending] : pending_) timers().cancel(pending.retry);
}

void Ads::init() {
  if (requested_) return;
  if (field(userInfoData(), "id").is_null()) {
    // The configuration is per player: wait for the session's id.
    initRetry_ = timers().performWithDelay(retryMs, [this](const engine::TimerEvent&) { init(); });
    return;
  }
  requested_ = true;
  requestConfiguration();
}

void Ads::requestConfiguration() {
  const engine::DeviceProfile& profile = device();
  Json loginNum = mainConfig().login_num > 0 ? Json(mainConfig().login_num) : Json(random::between(1, 100));
  Json fields{{"platform", profile.platformName},
              {"language", profile.language},
              {"height", *toNumber(Json(mainConfig()._H))},
              {"uid", field(userInfoData(), "id")},
              {"ver", mainConfig().app_ver},
              {"login_num", loginNum}};
  fnetwork().request(mainConfig().urlBase + "ads/init.php", "POST",
                     [this](const NetworkEvent& event) {
                       std::optional<Json> answer = json::decode(event.response);
                       if (answer && answer->is_object()) configure(*answer);
                     },
                     fields);
}

void Ads::configure(const Json& answer) {
  const Json& entries = field(answer, "ads");
  if (entries.is_array()) {
    for (const Json& entry : entries) {
      const Json& type = field(entry, "type");
      const Json& service = field(entry, "service");
      if (type.is_string() && service.is_string()) services[type.get<std::string>()] = service.get<std::string>();
    }
  }
  ads_stage = toNumber(field(answer, "ads_stage")).value_or(Json(0)).get<double>();
  interstitial_stage = toNumber(field(answer, "interstitial_stage")).value_or(Json(0)).get<double>();
  if (field(answer, "ads_switch").is_string()) switch_ = field(answer, "ads_switch").get<std::string>();
  const Json& walls = field(answer, "hidden_wall");
  hidden_wall = walls.is_null() ? Json(false) : walls;
  dispatchEvent(Event{"hidden_wall", {{"result", hidden_wall}, {"share", field(answer, "share")}}});
  ready = true;
}

void Ads::show(const std::string& slot, const Json& options) {
  if (slot.empty()) engine::fatal("指定されたads_typeがありません");
  Json shownWith = options.is_object() ? options : Json::object();
  if (!ready) {
    Pending& pending = pending_[slot];
    ++pending.attempts;
    if (pending.attempts >= showAttempts) {
      VPRINT("ads: show dropped, no configuration", slot);
      pending_.erase(slot);
      return;
    }
    timers().cancel(pending.retry);
    pending.retry = timers().performWithDelay(retryMs, [this, slot, shownWith](const engine::TimerEvent&) {
      show(slot, shownWith);
    });
    return;
  }
  if (auto it = pending_.find(slot); it != pending_.end()) {
    timers().cancel(it->second.retry);
    pending_.erase(it);
  }
  auto service = services.find(slot);
  VPRINT("ads.show", slot, service == services.end() ? std::string("none") : service->second);
  showing_ads[slot] = shownWith;
}

void Ads::remove(const std::string& slot) {
  if (auto it = pending_.find(slot); it != pending_.end()) {
    timers().cancel(it->second.retry);
    pending_.erase(it);
  }
  showing_ads.erase(slot);
}

void Ads::prepare(const std::string& slot) { VPRINT("ads.prepare", slot); }

void Ads::hide(const std::string& keep) {
  std::vector<std::string> slots;
  for (auto it = showing_ads.begin(); it != showing_ads.end(); ++it) {
    if (it.key() != keep) slots.push_back(it.key());
  }
  for (const std::string& slot : slots) {
    hidden[slot] = showing_ads[slot];
    remove(slot);
  }
}

void Ads::display(const std::string& skip) {
  Json again = hidden;
  hidden = Json::object();
  for (auto it = again.begin(); it != again.end(); ++it) {
    if (it.key() == skip || it.key() == "rewardedVideo") continue;
    show(it.key(), it.value());
  }
}

void Ads::destroy() { hidden = Json::object(); }

void Ads::reveal(const std::string& slot) {
  if (slot.empty()) engine::fatal("ERROR : ads_typeを指定して下さい");
}

void Ads::unreveal(const std::string& slot) {
  if (slot.empty()) engine::fatal("ERROR : ads_typeを指定して下さい");
}

}  // namespace velmora::game
