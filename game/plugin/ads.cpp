/*
 * Shows ads by slot name, sending each slot to the adapter of the service the server assigned to
 * it. init waits for the player's id and requests the configuration; configure fills the slot
 * tables, starts the adapters in use and sets ready. Until then, show retries on a timer.
 * showing_ads keeps the options of the slots asked to show, and hide moves them to hidden, from
 * where display shows them again. Adapter events return through one listener, which passes them on
 * and uses some of them to hide or restore the other ads.
 */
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

Ads::Ads() {
  // One listener serves all four adapters. It is attached here, before any of them is started, so
  // their first events are heard too.
  relay_ = makeListener([this](const Event& event) { adapterEvent(event); });
  chartboost.addEventListener(relay_);
  admob.addEventListener(relay_);
  webviewAds.addEventListener(relay_);
  tavikAds.addEventListener(relay_);
}

// The timers' callbacks capture this object, so a timer left running would call into an object
// that is gone.
Ads::~Ads() {
  if (!hasPlatform()) return;
  timers().cancel(initRetry_);
  for (auto& [slot, pending] : pending_) timers().cancel(pending.retry);
  for (engine::TimerHandle handle : delays_) timers().cancel(handle);
  timers().cancel(houseInterstitial_);
}

void Ads::init() {
  if (requested_) return;
  if (field(userInfoData(), "id").is_null()) {
    // The configuration is per player: wait for the session's id.
    initRetry_ = timers().performWithDelay(retryMs, [this](const engine::TimerEvent&) { init(); });
    return;
  }
  // Set when the request goes out, not when the answer comes, so calling init again meanwhile
  // sends no second request.
  requested_ = true;
  requestConfiguration();
}

void Ads::requestConfiguration() {
  const engine::DeviceProfile& profile = device();
  // Without a positive login count, a random number from 1 to 100 is sent in its place.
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

// The order matters: the tables are filled, the hidden_wall event goes out, the adapters start,
// and ready is set last. A show made by a listener of that event therefore still waits for its
// retry instead of reaching an adapter that has not started.
void Ads::configure(const Json& answer) {
  if (ready) return;  // the adapters start once and are never restarted
  Json chartboostConfig{{"ID", ""}, {"signature", ""}};
  std::string admobAppId;
  Json admobSlots = Json::object();
  const Json& entries = field(answer, "ads");
  if (entries.is_array()) {
    for (const Json& entry : entries) {
      const Json& type = field(entry, "type");
      const Json& service = field(entry, "service");
      // An entry without both texts is skipped. When two entries name the same slot, the later one
      // decides its service.
      if (!type.is_string() || !service.is_string()) continue;
      std::string slot = type.get<std::string>();
      std::string name = service.get<std::string>();
      services[slot] = name;
      if (field(entry, "url").is_string()) {
        (name == "tavik" ? houseUrls : webviewUrls)[slot] = field(entry, "url").get<std::string>();
      }
      if (name == "chartboost") {
        // There is one ID and signature for the whole adapter, so the last entry that carries a
        // text wins. The admob branch treats its app ID the same way but also keeps settings per
        // slot.
        if (field(entry, "appID").is_string()) chartboostConfig["ID"] = field(entry, "appID");
        if (field(entry, "appSignature").is_string()) chartboostConfig["signature"] = field(entry, "appSignature");
      } else if (name == "admob") {
        if (field(entry, "appID").is_string()) admobAppId = field(entry, "appID").get<std::string>();
        admobSlots[slot] = Json{{"appId", field(entry, "appID")}, {"testMode", field(entry, "testMode")}};
      }
    }
  }
  ads_stage = toNumber(field(answer, "ads_stage")).value_or(Json(0)).get<double>();
  interstitial_stage = toNumber(field(answer, "interstitial_stage")).value_or(Json(0)).get<double>();
  if (field(answer, "ads_switch").is_string()) switch_ = field(answer, "ads_switch").get<std::string>();
  const Json& walls = field(answer, "hidden_wall");
  hidden_wall = walls.is_null() ? Json(false) : walls;
  dispatchEvent(Event{"hidden_wall", {{"result", hidden_wall}, {"share", field(answer, "share")}}});
  startAdapters(chartboostConfig, admobAppId, admobSlots);
  ready = true;
}

void Ads::startAdapters(const Json& chartboostConfig, const std::string& admobAppId, const Json& admobSlots) {
  bool hasChartboost = false, hasAdmob = false, hasWebview = false, hasHouse = false;
  // An adapter starts only if some slot uses its service. The web-view adapter covers two services
  // and receives one shared URL table.
  for (const auto& [slot, service] : services) {
    hasChartboost |= service == "chartboost";
    hasAdmob |= service == "admob";
    hasWebview |= service == "nend" || service == "applipromotion";
    hasHouse |= service == "tavik";
  }
  if (hasChartboost) chartboost.init(chartboostConfig);
  if (hasAdmob) admob.init(admobAppId, admobSlots);
  if (hasWebview) webviewAds.init(webviewUrls);
  if (hasHouse) tavikAds.init(houseUrls);
}

// An unlisted slot gives an empty name, which matches no adapter branch.
std::string Ads::serviceOf(const std::string& slot) const {
  auto it = services.find(slot);
  return it == services.end() ? std::string() : it->second;
}

// Erasing the entry also discards its attempt count, so a slot removed before the configuration
// arrives starts counting afresh.
void Ads::cancelPending(const std::string& slot) {
  if (auto it = pending_.find(slot); it != pending_.end()) {
    timers().cancel(it->second.retry);
    pending_.erase(it);
  }
}

// Before the configuration is in, a call counts as an attempt and sets a timer that calls show
// again. With a limit of 5, calls one to four set the timer and the fifth gives up. A newer call
// replaces the slot's timer, so the latest options are the ones retried.
void Ads::show(const std::string& slot, const Json& options) {
  if (slot.empty()) engine::fatal("指定されたads_typeがありません");
  Json shownWith = options.is_object() ? options : Json::object();
  if (!ready) {
    Pending& pending = pending_[slot];
    ++pending.attempts;
    if (pending.attempts >= showAttempts) {
      // The count stays: later shows of the slot share it until the configuration is in.
      VPRINT("ads: show dropped, no configuration", slot);
      timers().cancel(pending.retry);
      pending.retry = {};
      return;
    }
    timers().cancel(pending.retry);
    pending.retry = timers().performWithDelay(retryMs, [this, slot, shownWith](const engine::TimerEvent&) {
      show(slot, shownWith);
    });
    return;
  }
  cancelPending(slot);
  std::string service = serviceOf(slot);
  VPRINT("ads.show", slot, service.empty() ? std::string("none") : service);
  // Recorded before the adapter is called, so an event the adapter raises at once already finds
  // the slot listed. A slot without a service is recorded too, though nothing appears.
  showing_ads[slot] = shownWith;
  if (service == "chartboost") {
    chartboost.show(slot);
  } else if (service == "admob") {
    admob.show(slot, shownWith);
  } else if (service == "nend" || service == "applipromotion") {
    webviewAds.show(slot, shownWith);
  } else if (service == "tavik") {
    if (slot != "interstitial") {
      tavikAds.show(slot, shownWith);
    } else {
      // The house interstitial appears after a delay, and showing it again restarts that delay.
      // remove cancels the same timer, so a screen left in the meantime does not get the ad late.
      timers().cancel(houseInterstitial_);
      houseInterstitial_ = timers().performWithDelay(houseInterstitialDelayMs, [this, shownWith](const engine::TimerEvent&) {
        houseInterstitial_ = {};
        tavikAds.show("interstitial", shownWith);
      });
    }
  }
}

void Ads::remove(const std::string& slot) {
  cancelPending(slot);
  std::string service = serviceOf(slot);
  if (service == "chartboost") {
    // This adapter's remove takes no slot, so it is called only when the slot is listed; otherwise
    // removing an idle slot could take down another slot's ad. The admob branch has the same
    // guard.
    if (showing_ads.contains(slot)) chartboost.remove();
  } else if (service == "admob") {
    if (showing_ads.contains(slot)) admob.remove();
  } else if (service == "nend") {
    webviewAds.remove(slot);
  } else if (service == "tavik") {
    if (slot == "interstitial") {
      timers().cancel(houseInterstitial_);
      houseInterstitial_ = {};
    }
    tavikAds.remove(slot);
  }
  showing_ads.erase(slot);
}

void Ads::prepare(const std::string& slot) {
  std::string service = serviceOf(slot);
  VPRINT("ads.prepare", slot, service.empty() ? std::string("none") : service);
  // Unlike show, an early prepare is not retried; it is simply dropped.
  if (!ready) return;
  if (service == "chartboost") {
    chartboost.prepare(slot);
  } else if (service == "admob") {
    admob.prepare(slot);
  } else if (service == "nend") {
    webviewAds.prepare(slot);
  }
}

// With a header and an interstitial showing, hide("interstitial") moves the header's options to
// hidden and takes it down. The names are collected first because remove erases from showing_ads.
void Ads::hide(const std::string& keep) {
  std::vector<std::string> slots;
  for (auto it = showing_ads.begin(); it != showing_ads.end(); ++it) {
    if (it.key() != keep) slots.push_back(it.key());
  }
  for (const std::string& slot : slots) {
    // Must come before remove, which erases the options that display needs later.
    hidden[slot] = showing_ads[slot];
    remove(slot);
  }
}

void Ads::display(const std::string& skip) {
  // Works on a copy and empties hidden first, because showing an ad can raise an event that hides
  // others and fills the set again. The skipped slot and a rewarded video are forgotten, not kept
  // for a later display.
  Json again = hidden;
  hidden = Json::object();
  for (auto it = again.begin(); it != again.end(); ++it) {
    if (it.key() == skip || it.key() == "rewardedVideo") continue;
    show(it.key(), it.value());
  }
}

// Forgets the parked ads without touching those on screen, so a later display has nothing to bring
// back.
void Ads::destroy() { hidden = Json::object(); }

void Ads::reveal(const std::string& slot) {
  if (slot.empty()) engine::fatal("ERROR : ads_typeを指定して下さい");
  const std::string service = serviceOf(slot);
  if (service == "nend" || service == "applipromotion") webviewAds.reveal(slot);
}

void Ads::unreveal(const std::string& slot) {
  if (slot.empty()) engine::fatal("ERROR : ads_typeを指定して下さい");
  if (serviceOf(slot) == "nend") webviewAds.unreveal(slot);
}

// Gives the slot of a house ad that has just closed, and nothing for other events or for the
// "pellow" slot, which adapterEvent also leaves out of its hiding and restoring.
std::optional<std::string> Ads::closedHouseAd(const Event& event) {
  if (event["type"] != "tavikAds" || event["phase"] != "closed" || !event["name"].is_string()) return std::nullopt;
  std::string slot = event["name"].get<std::string>();
  if (slot == "pellow") return std::nullopt;
  return slot;
}

void Ads::adapterEvent(const Event& event) {
  // Listeners hear the event first, while showing_ads and hidden are still as they were before it.
  dispatchEvent(event);
  if (event["type"] == "tavikAds" && event["name"].is_string() && event["name"] != "pellow") {
    std::string slot = event["name"].get<std::string>();
    if (event["phase"] == "showed") {
      // A house ad that appears clears the screen of other ads, and its closing below brings them
      // back. Its own slot is then erased, which also covers an ad closed without a call to
      // remove.
      hide(slot);
    } else if (event["phase"] == "closed") {
      display(slot);
      showing_ads.erase(slot);
    }
  }
  if (event["provider"] == "admob" && event["phase"] == "shown" && !truthy(event["isError"]) && device().isIos()) {
    // Every other ad is taken down and shown again; the AdMob ad that has just appeared stays,
    // or showing it again would announce "shown" again and refresh forever.
    // A rewarded video under way stays too: taking it down would close it unpaid.
    const std::string keep = admob.lastSlot().empty() ? std::string("interstitial") : admob.lastSlot();
    Json video = showing_ads.contains("rewardedVideo") ? showing_ads["rewardedVideo"] : Json();
    // The video's entry is lifted out so that hide does not see it, then put back. With a banner,
    // an interstitial and a video listed and the interstitial kept, only the banner is parked, and
    // it is shown again after admobRefreshMs.
    if (!video.is_null()) showing_ads.erase("rewardedVideo");
    hide(keep);
    if (!video.is_null()) showing_ads["rewardedVideo"] = video;
    // The handle is kept so that the destructor can cancel a refresh still waiting.
    delays_.push_back(
        timers().performWithDelay(admobRefreshMs, [this, keep](const engine::TimerEvent&) { display(keep); }));
  }
}

}  // namespace velmora::game
