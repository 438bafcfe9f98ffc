// Ad mediation (Plugin.ads.ads, global `ads`): screens ask for ads by slot and the game server's
// configuration ("ads/init.php") decides which service fills each slot. This build has no ad
// services: every slot is served as a slot without a service, which records the show in
// `showing_ads` and puts nothing on screen. Shows asked for before the configuration arrives are
// retried every 100 ms, ten times at most. The configuration answer is announced as "hidden_wall".
#pragma once

#include "game/module/json.h"
#include "game/module/object.h"

#include <velmora/engine/timer.h>

#include <map>
#include <string>

namespace velmora::game {

class Ads : public EventObject {
 public:
  static constexpr int retryMs = 100;
  static constexpr int showAttempts = 10;

  ~Ads() override;

  /// slot → the options it was last shown with.
  Json showing_ads = Json::object();
  /// slot → options of the ads taken down by hide, waiting for display.
  Json hidden = Json::object();
  /// slot → service from the configuration.
  std::map<std::string, std::string> services{
      {"banner", "nend"}, {"header", "nend"}, {"footer", "nend"}, {"icon", "nend"}, {"wall", "applipromotion"}};
  bool ready = false;
  double ads_stage = 0;
  double interstitial_stage = 0;
  std::string switch_ = "banner";
  Json hidden_wall = false;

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

 private:
  struct Pending {
    int attempts = 0;
    engine::TimerHandle retry;
  };
  void requestConfiguration();
  std::map<std::string, Pending> pending_;
  engine::TimerHandle initRetry_;
  bool requested_ = false;
};

Ads& ads();

}  // namespace velmora::game
