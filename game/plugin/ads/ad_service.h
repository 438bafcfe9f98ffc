// Our local ad service: the platform side that the AdMob and Chartboost adapters call on the
// desktop, where neither network exists. Full-screen ads (interstitial, rewarded video, more apps)
// are pages of velmora-server: the service fetches the page, and only when the server serves it
// puts up a full-screen panel drawn from display objects, with the page's title, a countdown and
// a close control. A rewarded video pays out ("reward") only when its countdown has run to the
// end; closing it earlier reports "closed" alone. Banners are drawn in the rectangle they are
// shown at and open our store page when tapped.
#pragma once

#include "game/module/json.h"

#include <velmora/engine/display.h>
#include <velmora/engine/http.h>
#include <velmora/engine/timer.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace velmora::game {

/// A full-screen ad as the server served it.
struct AdCreative {
  std::string kind;
  std::string url;
  std::string title;
  int seconds = 0;
};

class AdService {
 public:
  /// Responses: "cached", "willDisplay", "didDisplay", "clicked", "reward", "closed", and
  /// "failed" with `info` ("NO_AD_FOUND" when the server has no page for the kind).
  using Listener = std::function<void(const Json& response)>;

  /// Countdown of a rewarded video whose page names none.
  static constexpr int defaultVideoSeconds = 5;
  /// An interstitial can be closed at once; its countdown only marks how long it has been up.
  static constexpr int interstitialSeconds = 3;
  static constexpr int fetchTimeoutMs = 10000;

  ~AdService();

  /// The server page of a full-screen kind ("interstitial", "rewardedVideo", "moreApps").
  static std::string pageUrl(const std::string& kind);
  /// Reads the title and countdown seconds out of a served page.
  static AdCreative parsePage(const std::string& kind, const std::string& url, const std::string& html);

  /// Fetches the kind's page ahead of a show; answers "cached" or "failed".
  void cache(const std::string& kind, Listener listener);
  /// Shows the kind full screen, fetching it first unless cached.
  void show(const std::string& kind, Listener listener);
  /// Takes the full-screen ad down (no "closed": the caller asked for it).
  void closeImpression();
  bool isShowing() const { return panel_ != nullptr; }
  /// The panel on screen, for the runner and tests.
  const engine::GroupPtr& panel() const { return panel_; }
  /// Seconds left on the panel's countdown.
  int secondsLeft() const { return left_; }

  /// A banner drawn in its rectangle; showing the same id again moves it.
  void showBanner(const std::string& id, double x, double y, double width, double height);
  void hideBanner(const std::string& id);
  void hideAllBanners();
  std::vector<std::string> banners() const;

 private:
  void fetch(const std::string& kind, std::function<void(std::optional<AdCreative>)> done);
  void present(const AdCreative& creative, Listener listener);
  void tick();
  void finish(bool watched);
  void teardown();

  std::map<std::string, AdCreative> cached_;
  std::map<std::string, engine::HttpHandle> fetching_;
  engine::GroupPtr panel_;
  std::shared_ptr<engine::Text> countdown_;
  std::shared_ptr<engine::Text> closeLabel_;
  engine::TimerHandle timer_;
  Listener listener_;
  AdCreative showing_;
  int left_ = 0;
  std::map<std::string, engine::GroupPtr> banners_;
};

AdService& adService();

}  // namespace velmora::game
