// The Chartboost adapter (Plugin.ads.chartboost): full-screen interstitials, rewarded videos and
// the more-apps page, started with the app ID and signature of the ad configuration. Its
// responses are dispatched as {name = response}; the mediation passes them on.
#pragma once

#include "game/module/json.h"
#include "game/module/object.h"

#include <string>

namespace velmora::game {

class Chartboost : public EventObject {
 public:
  /// `config`: {ID, signature}; either may be missing (empty text).
  void init(const Json& config);
  /// Kinds: "interstitial", "rewardedVideo", and "wall" as "moreApps"; others are fatal.
  void prepare(const std::string& slot);
  void show(const std::string& slot);
  /// Closes the current impression.
  void remove();

  bool started() const { return started_; }
  const std::string& appId() const { return id_; }
  const std::string& appSignature() const { return signature_; }

  /// The service's answer (exposed for tests).
  void listener(const Json& response);

 private:
  std::string kindOf(const std::string& slot) const;

  bool started_ = false;
  std::string id_;
  std::string signature_;
};

}  // namespace velmora::game
