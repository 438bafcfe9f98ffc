// The house-ad adapter (Plugin.ads.tavikAds): the maker's own ads for every slot whose service is
// "tavik". Each is a page of the configuration's URL for its kind, in a web view inside a frame
// drawn by the game: "interstitial" (a framed popup, preloaded off screen at init and after every
// close), "wall" (a full-screen page sliding in from `direction`), "affiliate" (a panel scaled in
// over a dark background) and "pellow" (a small framed view on the home screen). Links follow the
// house pages' conventions: "html#…close" closes, "store" and "product" leave for the browser,
// any other page but an anchor leaves for the browser from the interstitial and the pellow.
// Every ad that appears or goes away is announced as {type = "tavikAds", phase = "showed" or
// "closed", name = kind}. The back key closes the interstitial, the wall and the affiliate panel
// in front as their close controls do.
#pragma once

#include "game/module/json.h"
#include "game/module/object.h"

#include <velmora/engine/display.h>
#include <velmora/engine/timer.h>
#include <velmora/engine/web_view.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace velmora::game {

class TavikAds : public EventObject {
 public:
  static constexpr int interstitialGrowMs = 100;
  static constexpr int interstitialFadeMs = 230;
  static constexpr int wallSlideMs = 200;
  static constexpr int affiliateGrowMs = 230;

  TavikAds();
  ~TavikAds() override;

  /// Replaces the kind → URL table; preloads the interstitial when the table has one.
  void init(const std::map<std::string, std::string>& urls);
  /// "wall", "affiliate", "interstitial", "pellow"; no kind is fatal ("ads_typeを指定して下さい"),
  /// another kind too ("ads_typeが対応していません").
  void show(const std::string& kind, const Json& options = Json::object());
  /// Takes the interstitial or the pellow down; the wall and the affiliate panel close only
  /// through their own links and close icon.
  void remove(const std::string& kind);

  // The interstitial's centre and size (show options replace them for every later show).
  double x, y, width = 600, height = 500;
  bool prepared = false;
  bool is_shown_interstitial = false;
  // The pellow's web view centre and size, and its background picture's centre.
  double pellow_x = 100, pellow_y = 190, bg_x = 145, bg_y = 190, pellow_width = 180, pellow_height = 150;
  bool is_shown_pellow = false;

  /// The web view of a kind on show or preloaded (nullptr when none), for the runner and tests.
  std::shared_ptr<engine::WebView> viewOf(const std::string& kind) const;

 private:
  void prepareInterstitial();
  void showInterstitial(const Json& options);
  void removeInterstitial();
  void showWall(const Json& options);
  void closeWall(bool slide);
  void showAffiliate(const Json& options);
  void removeAffiliate();
  void showPellow(const Json& options);
  void removePellow();
  std::string urlOf(const std::string& kind) const;
  void announce(const std::string& phase, const std::string& kind);
  void takeBackKey(const std::string& kind, const engine::DisplayObjectPtr& ad, std::function<void()> close);
  void releaseBackKey(const std::string& kind);
  std::shared_ptr<engine::WebView> newView(const engine::GroupPtr& parent, double cx, double cy, double w, double h,
                                           bool background, const std::string& kind);

  std::map<std::string, std::string> urls_;
  engine::GroupPtr frame_;  // the interstitial's frame and close button, built at preload
  std::shared_ptr<engine::WebView> interstitialView_;
  engine::GroupPtr interstitialGroup_;
  std::shared_ptr<engine::WebView> wall_;
  double wallStartX_ = 0, wallStartY_ = 0;
  bool wallClosing_ = false;
  engine::GroupPtr affiliate_;
  std::shared_ptr<engine::WebView> affiliateView_;
  engine::GroupPtr pellow_;
  std::shared_ptr<engine::WebView> pellowView_;
  std::vector<engine::TimerHandle> timers_;
  std::map<std::string, std::uint64_t> backKeys_;  // kind → its place in the back key's order
};

}  // namespace velmora::game
