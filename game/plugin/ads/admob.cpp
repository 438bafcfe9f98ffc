/*
 * Translates the local ad service's responses into "adRequest" events with a phase and an error
 * flag, and dispatches them to the adapter's listeners. init must run before prepare or show,
 * since kindOf treats an unstarted adapter as fatal. Each "shown" event also loads the slot shown
 * last again, so an interstitial's next page is cached while the current one is up.
 */
#include "game/plugin/ads/admob.h"

#include "game/module/main_config.h"
#include "game/module/platform.h"
#include "game/module/print.h"
#include "game/plugin/ads/ad_service.h"

#include <velmora/engine/fatal.h>
#include <velmora/engine/platform.h>

namespace velmora::game {

namespace {

Json requestEvent(const std::string& phase, bool isError) {
  return Json{{"name", "adRequest"}, {"phase", phase}, {"isError", isError}, {"provider", "admob"}};
}

}  // namespace

AdMob::~AdMob() {
  if (hasPlatform()) timers().cancel(shown_);
}

void AdMob::init(const std::string& appId, const Json& slots) {
  appId_ = appId;
  slots_ = slots.is_object() ? slots : Json::object();
  started_ = true;
  VPRINT("admob : init", appId_);
}

std::string AdMob::kindOf(const std::string& slot) const {
  if (!started_) engine::fatal("ERROR : ads.init() をして下さい");
  if (slot.empty()) engine::fatal("ERROR : ads_typeが指定されていません");
  std::string kind = slot == "header" || slot == "footer" ? "banner" : slot;
  if (kind != "interstitial" && kind != "banner") engine::fatal("ERROR : 存在しないads_typeです");
  return kind;
}

void AdMob::load(const std::string& slot) {
  // Recorded before the outcome is known, so failed loads are listed too.
  loads_.push_back(slot);
  if (slot != "interstitial") {
    // A banner is drawn by the service itself; it is ready at once.
    listener(requestEvent("loaded", false));
    return;
  }
  adService().cache("interstitial", [this](const Json& response) {
    std::string name = toText(field(response, "name"));
    if (name == "cached") listener(requestEvent("loaded", false));
    if (name == "failed") listener(requestEvent("failed", true));
  });
}

void AdMob::prepare(const std::string& slot) {
  // Called for its checks alone; the kind is not needed here.
  kindOf(slot);
  load(slot);
}

void AdMob::show(const std::string& slot, const Json& options) {
  std::string kind = kindOf(slot);
  // Set after kindOf has accepted the slot and before the service is called: a cached interstitial
  // reports "didDisplay" during that call, and listener then reads this field.
  lastSlot_ = slot;
  const Json& x = field(options, "x");
  const Json& y = field(options, "y");
  double left = x.is_number() ? x.get<double>() : 0;
  double top = y.is_number() ? y.get<double>() : 0;
  if (kind == "banner") {
    // Header, footer and banner share the one id, so showing the footer after the header moves the
    // same banner.
    adService().showBanner("admob", left, top, mainConfig()._W, 100);
    // The library reports the banner on the next frame, after `show` has returned, as a
    // phone's does: a listener acting on "shown" sees the show finished.
    timers().cancel(shown_);
    shown_ = timers().performWithDelay(1, [this](const engine::TimerEvent&) {
      // Drops the handle of the timer that has just fired, before listeners run and may show or
      // remove again.
      shown_ = {};
      listener(requestEvent("shown", false));
    });
    return;
  }
  adService().show("interstitial", [this](const Json& response) {
    std::string name = toText(field(response, "name"));
    if (name == "didDisplay") listener(requestEvent("shown", false));
    if (name == "closed") listener(requestEvent("closed", false));
    if (name == "failed") listener(requestEvent("failed", true));
  });
}

void AdMob::remove() {
  // Keeps a banner removed before its timer fires from still being announced as "shown".
  timers().cancel(shown_);
  shown_ = {};
  adService().hideBanner("admob");
  adService().closeImpression();
}

void AdMob::listener(const Json& event) {
  VPRINT("admob : adListener");
  dispatchEvent(Event{toText(field(event, "name")), event});
  // The next ad of the slot loads while this one is up.
  if (!truthy(field(event, "isError")) && field(event, "phase") == "shown" && !lastSlot_.empty()) {
    load(lastSlot_);
  }
}

}  // namespace velmora::game
