/*
 * Passes slots to the local ad service under its own kind names and dispatches each response again
 * as an event. prepare and show share one listener, and both need init to have run first.
 */
#include "game/plugin/ads/chartboost.h"

#include "game/module/platform.h"
#include "game/module/print.h"
#include "game/plugin/ads/ad_service.h"

#include <velmora/engine/alert.h>
#include <velmora/engine/fatal.h>

namespace velmora::game {

void Chartboost::init(const Json& config) {
  // A missing or non-string entry becomes "" instead of failing the start.
  id_ = field(config, "ID").is_string() ? field(config, "ID").get<std::string>() : "";
  signature_ = field(config, "signature").is_string() ? field(config, "signature").get<std::string>() : "";
  // The local service needs no credentials; a session starts with the service.
  started_ = true;
  VPRINT("chartboost : start", id_);
}

std::string Chartboost::kindOf(const std::string& slot) const {
  if (!started_) engine::fatal("ERROR : ads.init() をして下さい");
  if (slot.empty()) engine::fatal("ERROR : ads_typeが指定されていません");
  // Only "wall" is renamed; "interstitial" and "rewardedVideo" already match the service's kinds,
  // and other slots end in the fatal error below.
  std::string kind = slot == "wall" ? "moreApps" : slot;
  if (kind != "interstitial" && kind != "rewardedVideo" && kind != "moreApps") {
    engine::fatal("ERROR : 存在しないads_typeです");
  }
  return kind;
}

void Chartboost::prepare(const std::string& slot) {
  std::string kind = kindOf(slot);
  adService().cache(kind, [this](const Json& response) { listener(response); });
}

void Chartboost::show(const std::string& slot) {
  std::string kind = kindOf(slot);
  VPRINT("chartboost : " + kind);
  adService().show(kind, [this](const Json& response) { listener(response); });
}

// The service clears its listener along with the panel, so no "closed" event follows.
void Chartboost::remove() { adService().closeImpression(); }

void Chartboost::listener(const Json& response) {
  std::string name = toText(field(response, "name"));
  if (name == "failed") {
    VPRINT("chartboost : 失敗しました。", field(response, "info"));
    if (field(response, "info") == "NO_AD_FOUND") {
      alerts().showAlert(
          engine::AlertDef{.title = "", .message = "现在没有可以看的动画。请稍后再次尝试。", .buttons = {"OK"}});
    }
  }
  // The event carries the response's name alone, without kind or info. A failure is dispatched
  // too, after its alert has been requested.
  dispatchEvent(Event{name});
}

}  // namespace velmora::game
