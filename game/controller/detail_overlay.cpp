#include "game/controller/detail_overlay.h"

#include "game/controller/director.h"
#include "game/model/user_model.h"
#include "game/module/main_config.h"
#include "game/module/platform.h"
#include "game/plugin/ads.h"

#include <velmora/engine/platform.h>

namespace velmora::game {

ShareOptions DetailOverlay::baseShareOptions(const std::string& type) {
  const MainConfig& config = mainConfig();
  ShareOptions options;
  options.type = type;
  options.service = "twitter";
  options.message = config.default_message;
  options.url = config.urlBase + "sc.php";
  options.listener = [](const Event&) {};
  return options;
}

void DetailOverlay::willEnter(const engine::SceneEvent& event) {
  params = event.params.is_null() ? Json() : Json::parse(event.params.dump());
  // Made once and reused on later entries, because removal in `exit` needs the same listener
  // object.
  if (!viewListener_) viewListener_ = makeListener([this](const Event& e) { onView(e); });
  if (!adsListener_) adsListener_ = makeListener([this](const Event& e) { onAds(e); });
  view().addEventListener(viewListener_);
  if (closesWithAds()) ads().addEventListener(adsListener_);
  build();
  shareOptions = makeShareOptions();
  ads().hide("interstitial");
}

void DetailOverlay::exit(const engine::SceneEvent&) {
  for (engine::TimerHandle handle : pending_) timers().cancel(handle);
  pending_.clear();
  destroyView();
  view().removeEventListener(viewListener_);
  ads().removeEventListener(adsListener_);
  if (closesWithAds()) {
    director().createAds(*toNumber(Json(user_model().number("page_interval"))));
    ads().display("interstitial");
  }
}

bool DetailOverlay::back() {
  // Sends the key through the tap path, so both ways of closing behave alike.
  onView(Event(tapEvent(), Json{{"value", closesWithAds() ? "close" : "back"}}));
  return true;
}

void DetailOverlay::onView(const Event& event) {
  if (!event.is(tapEvent())) return;
  std::string value = toText(event["value"]);
  if (ownTap(value)) return;
  if (value == "twitter") {
    share().twitter(shareOptions);
  } else if (value == "line") {
    share().line(shareOptions);
  } else if (value == "close") {
    sceneflow().hideOverlay();
  } else if (value == "back") {
    ads().display("interstitial");
    sceneflow().hideOverlay();
  }
}

void DetailOverlay::onAds(const Event& event) {
  auto slot = Ads::closedHouseAd(event);
  if (!slot) return;
  pending_.push_back(
      timers().performWithDelay(houseAdHideMs, [slot = *slot](const engine::TimerEvent&) { ads().hide(slot); }));
}

}  // namespace velmora::game
