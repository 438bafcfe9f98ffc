// The AdMob adapter (Plugin.ads.admob): banners and interstitials through the platform ad
// library, started with the configuration's app ID and per-slot {appId, testMode}. Every request
// event of the library is dispatched on to the mediation.
#pragma once

#include "game/module/json.h"
#include "game/module/object.h"

#include <velmora/engine/timer.h>

#include <string>

namespace velmora::game {

class AdMob : public EventObject {
 public:
  ~AdMob() override;
  void init(const std::string& appId, const Json& slots);
  void prepare(const std::string& slot);
  /// "header" and "footer" show as "banner"; only "banner" and "interstitial" are accepted.
  void show(const std::string& slot, const Json& options = Json::object());
  /// Hides the provider's ads.
  void remove();

  bool started() const { return started_; }
  const std::string& appId() const { return appId_; }
  const Json& slots() const { return slots_; }
  /// Loads asked for so far, in order (slot names), for the runner and tests.
  const std::vector<std::string>& loads() const { return loads_; }
  /// The slot shown last ("" before the first show).
  const std::string& lastSlot() const { return lastSlot_; }

  /// The library's request event (exposed for tests).
  void listener(const Json& event);

 private:
  std::string kindOf(const std::string& slot) const;
  void load(const std::string& slot);

  bool started_ = false;
  std::string appId_;
  Json slots_ = Json::object();
  std::vector<std::string> loads_;
  std::string lastSlot_;
  engine::TimerHandle shown_;
};

}  // namespace velmora::game
