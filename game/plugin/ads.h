// Ad mediation (Plugin.ads.ads, global `ads`): screens ask for ads by slot and the game server's
// configuration ("ads/init.php") decides which service fills each slot: Chartboost and AdMob
// (here through our local ad service), web-view ads ("nend", "applipromotion") and house ads
// ("tavik"). A slot without a service is still recorded in `showing_ads` and shows nothing.
// Shows asked for before the configuration has been handled are retried every 100 ms, ten
// attempts at most per slot, counted over every show of the slot until the configuration is
// in. Every adapter event is dispatched again on `ads`; the configuration answer itself is
// announced as "hidden_wall".
#pragma once

#include "game/module/json.h"
#include "game/module/object.h"
#include "game/plugin/ads/admob.h"
#include "game/plugin/ads/chartboost.h"
#include "game/plugin/ads/tavikAds.h"
#include "game/plugin/ads/webviewAds.h"

#include <velmora/engine/timer.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace velmora::game {

class Ads : public EventObject {
 public:
  static constexpr int retryMs = 100;
  static constexpr int showAttempts = 10;
  static constexpr int houseInterstitialDelayMs = 800;
  static constexpr int admobRefreshMs = 500;

  Ads();
  ~Ads() override;

  /// slot → the options it was last shown with.
  Json showing_ads = Json::object();
  /// slot → options of the ads taken down by hide, waiting for display.
  Json hidden = Json::object();
  /// slot → service from the configuration.
  std::map<std::string, std::string> services{
      {"banner", "nend"}, {"header", "nend"}, {"footer", "nend"}, {"icon", "nend"}, {"wall", "applipromotion"}};
  /// slot → URL of the web-view slots and of the house-ad slots.
  std::map<std::string, std::string> webviewUrls;
  std::map<std::string, std::string> houseUrls;
  bool ready = false;
  double ads_stage = 0;
  double interstitial_stage = 0;
  std::string switch_ = "banner";
  Json hidden_wall = false;

  Chartboost chartboost;
  AdMob admob;
  WebviewAds webviewAds;
  TavikAds tavikAds;

  void init();
  /// A missing slot is fatal ("指定されたads_typeがありません").
  void show(const std::string& slot, const Json& options = Json::object());
  void remove(const std::string& slot);
  void prepare(const std::string& slot);
  void hide(const std::string& keep);
  void display(const std::string& skip);
  void destroy();
  void reveal(const std::string& slot);
  void unreveal(const std::string& slot);

  /// Handles the configuration answer (exposed for the request's listener and tests).
  void configure(const Json& answer);
  /// The service filling a slot ("" when none).
  std::string serviceOf(const std::string& slot) const;
  /// The slot of a house ad (not the home screen's own) whose close this event announces: the
  /// mediation has just put back every ad it took down for it.
  static std::optional<std::string> closedHouseAd(const Event& event);

 private:
  struct Pending {
    int attempts = 0;
    engine::TimerHandle retry;
  };
  void requestConfiguration();
  void startAdapters(const Json& chartboostConfig, const std::string& admobAppId, const Json& admobSlots);
  void adapterEvent(const Event& event);
  void cancelPending(const std::string& slot);

  std::map<std::string, Pending> pending_;
  engine::TimerHandle initRetry_;
  std::vector<engine::TimerHandle> delays_;
  engine::TimerHandle houseInterstitial_;
  Listener relay_;
  bool requested_ = false;
};

Ads& ads();

}  // namespace velmora::game
