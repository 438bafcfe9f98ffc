#include "game/plugin/ads/tavikAds.h"

#include "game/controller/sound.h"
#include "game/module/display.h"
#include "game/module/library.h"
#include "game/module/main_config.h"
#include "game/module/package.h"
#include "game/module/platform.h"
#include "game/module/print.h"
#include "game/module/sceneflow.h"

#include <velmora/engine/fatal.h>
#include <velmora/engine/platform.h>
#include <velmora/engine/transition.h>

namespace velmora::game {

namespace {

bool contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// A missing key and a value that is not a number, such as the text "10", both give nullopt, so a
// caller's value_or() falls back to its default.
std::optional<double> numberOption(const Json& options, const char* key) {
  const Json& v = field(options, key);
  if (v.is_number()) return v.get<double>();
  return std::nullopt;
}

// A picture centred at (cx, cy): the game's loader places pictures by their top-left corner.
engine::DisplayObjectPtr centredPicture(const engine::GroupPtr& parent, const std::string& path, double cx, double cy) {
  engine::DisplayObjectPtr picture = newImage(parent, path);
  picture->anchorX = 0.5;
  picture->anchorY = 0.5;
  picture->x = cx;
  picture->y = cy;
  return picture;
}

}  // namespace

// The page centre starts 75 below the middle of the screen: a height of 960 gives y = 555. The
// configuration must be available before the adapter is constructed.
TavikAds::TavikAds() : x(mainConfig()._W / 2), y(mainConfig()._H / 2 + 75) {}

TavikAds::~TavikAds() {
  if (!hasPlatform()) return;
  // These are the delayed panel removals queued by removeAffiliate().
  for (engine::TimerHandle handle : timers_) timers().cancel(handle);
  // A preloaded frame and page are not yet in interstitialGroup_, so they are listed beside it;
  // the affiliate and pellow views are children of their groups and need no entry.
  for (const engine::DisplayObjectPtr& o : std::initializer_list<engine::DisplayObjectPtr>{
           frame_, interstitialView_, interstitialGroup_, wall_, affiliate_, pellow_}) {
    if (o) o->removeSelf();
  }
}

void TavikAds::init(const std::map<std::string, std::string>& urls) {
  urls_ = urls;
  for (const auto& [kind, url] : urls_) VPRINT("tavikAds : " + kind, url);
  // The other kinds build their page at show time, so for them a new table takes effect at the
  // next show.
  if (urls_.contains("interstitial")) prepareInterstitial();
}

// An unconfigured kind gives empty text, which removeInterstitial() reads as "nothing to preload".
std::string TavikAds::urlOf(const std::string& kind) const {
  auto it = urls_.find(kind);
  return it == urls_.end() ? std::string() : it->second;
}

// The event is named after the kind, so listeners subscribe to "wall" or "pellow"; the adapter's
// own name travels in the type field.
void TavikAds::announce(const std::string& phase, const std::string& kind) {
  dispatchEvent(Event{kind, Json{{"type", "tavikAds"}, {"phase", phase}, {"name", kind}}});
}

std::shared_ptr<engine::WebView> TavikAds::newView(const engine::GroupPtr& parent, double cx, double cy, double w,
                                                   double h, bool background, const std::string& kind) {
  auto view = display().newWebView(parent, cx, cy, w, h);
  view->hasBackground = background;
  view->tag = kind;
  view->name = "tavikAds:" + kind;
  return view;
}

void TavikAds::show(const std::string& kind, const Json& options) {
  if (kind.empty()) engine::fatal("ads_typeを指定して下さい");
  if (kind == "wall") return showWall(options);
  if (kind == "affiliate") return showAffiliate(options);
  if (kind == "interstitial") return showInterstitial(options);
  if (kind == "pellow") return showPellow(options);
  engine::fatal("ads_typeが対応していません");
}

void TavikAds::remove(const std::string& kind) {
  if (kind.empty()) engine::fatal("ads_typeを指定して下さい");
  if (kind == "interstitial") return removeInterstitial();
  if (kind == "pellow") return removePellow();
  // Known kinds without a removal from outside are accepted and ignored; the fatal below is kept
  // for unknown kinds.
  if (kind == "wall" || kind == "affiliate") return;
  engine::fatal("ads_typeが対応していません");
}

// The interstitial has no view from the moment it closes until the next preload, and a closed kind
// gives nullptr as well.
std::shared_ptr<engine::WebView> TavikAds::viewOf(const std::string& kind) const {
  if (kind == "interstitial") return interstitialView_;
  if (kind == "wall") return wall_;
  if (kind == "affiliate") return affiliateView_;
  if (kind == "pellow") return pellowView_;
  return nullptr;
}

// --- interstitial

void TavikAds::prepareInterstitial() {
  if (frame_) frame_->removeSelf();
  // A page on show is left in place here, which is why showInterstitial() lowers the flag around
  // its own call.
  if (interstitialView_ && !is_shown_interstitial) interstitialView_->removeSelf();
  frame_ = display().newGroup();
  frame_->isVisible = false;
  const double W = mainConfig()._W;
  // The page loads out of sight: with W = 640 and width = 600 its centre is at 1280 and its left
  // edge at 980, beyond the right border.
  interstitialView_ = newView(nullptr, 2 * W, y, width, height, false, "interstitial");
  interstitialView_->addUrlListener([this, view = std::weak_ptr<engine::WebView>(interstitialView_)](
                                        const engine::UrlRequestEvent& event) {
    // The last condition keeps a preloaded page from opening the browser or closing anything
    // before it is shown.
    if (event.type != engine::UrlRequestType::link || view.lock() != interstitialView_ || !is_shown_interstitial) return;
    // "close" counts only in an anchor link: "ad.html#close" closes, "ad.html#top" does nothing,
    // and "close.html" opens in the browser.
    if (!contains(event.url, "html#")) {
      platform().openURL(event.url);
      removeInterstitial();
    } else if (contains(event.url, "close")) {
      removeInterstitial();
    }
  });
  interstitialView_->request(urlOf("interstitial"));
  // Means that frame and page exist, not that the page has finished loading.
  prepared = true;
}

void TavikAds::showInterstitial(const Json& options) {
  if (is_shown_interstitial) return;
  is_shown_interstitial = true;
  x = numberOption(options, "x").value_or(x);
  y = numberOption(options, "y").value_or(y);
  width = numberOption(options, "width").value_or(width);
  height = numberOption(options, "height").value_or(height);
  if (!prepared || !interstitialView_ || interstitialView_->isRemoved()) {
    is_shown_interstitial = false;
    prepareInterstitial();
    is_shown_interstitial = true;
  }
  const double W = mainConfig()._W;
  const double H = mainConfig()._H;
  engine::Display& screen = display();
  interstitialGroup_ = screen.newGroup();
  interstitialGroup_->name = "tavikAds:interstitial";
  auto back = createBlackFilter(0, 0, W, H, interstitialGroup_, engine::Color{0, 0, 0, 200});
  back->alpha = 0;
  interstitialView_->x = x;
  interstitialView_->y = y;
  interstitialView_->width = width;
  interstitialView_->height = height;
  interstitialGroup_->insert(interstitialView_);

  // The frame grows around the screen centre.
  interstitialGroup_->insert(frame_);
  frame_->isVisible = true;
  frame_->x = W / 2;
  frame_->y = H / 2;
  engine::DisplayObjectPtr picture = centredPicture(frame_, mainConfig().ImgDir + "ads/popup.jpg", 0, 0);
  const double frameTop = H / 2 - picture->height / 2;
  engine::DisplayObjectPtr close = centredPicture(frame_, mainConfig().ImgDir + "ads/close.png", W / 2 - 80, frameTop - 80 - H / 2);
  close->value = "tavik_close";
  close->addEventListener("tap", [this](const engine::TouchEvent&) {
    removeInterstitial();
    return true;
  });
  frame_->xScale = frame_->yScale = 0.1;
  transitions().to(back, engine::TransitionDef{.time = interstitialGrowMs, .alpha = 1});
  std::weak_ptr<engine::Group> group = interstitialGroup_;
  transitions().to(frame_, engine::TransitionDef{.time = interstitialGrowMs,
                                                 .xScale = 1,
                                                 .yScale = 1,
                                                 .easing = engine::Easing::outBack,
                                                 .onComplete = [this, group](const engine::DisplayObjectPtr&) {
                                                   if (group.lock() != interstitialGroup_ || !is_shown_interstitial) return;
                                                   sound().play("ads");
                                                   announce("showed", "interstitial");
                                                 }});
  takeBackKey("interstitial", interstitialGroup_, [this] { removeInterstitial(); });
}

// The back key closes a house ad in front as its close control does; the quit question waits
// until nothing is in front.
void TavikAds::takeBackKey(const std::string& kind, const engine::DisplayObjectPtr& ad, std::function<void()> close) {
  releaseBackKey(kind);
  backKeys_[kind] = sceneflow().pushBack(ad, std::move(close));
}

void TavikAds::releaseBackKey(const std::string& kind) {
  auto it = backKeys_.find(kind);
  if (it == backKeys_.end()) return;
  sceneflow().popBack(it->second);
  backKeys_.erase(it);
}

void TavikAds::removeInterstitial() {
  if (!is_shown_interstitial) return;
  is_shown_interstitial = false;
  releaseBackKey("interstitial");
  announce("closed", "interstitial");
  engine::GroupPtr closing = interstitialGroup_;
  if (!closing) return;
  // A new show may start while this one fades: it gets a fresh frame and page.
  frame_.reset();
  interstitialView_.reset();
  prepared = false;
  transitions().to(closing, engine::TransitionDef{.time = interstitialFadeMs,
                                                  .alpha = 0,
                                                  .easing = engine::Easing::inBack,
                                                  .onComplete = [this, closing](const engine::DisplayObjectPtr&) {
                                                    closing->removeSelf();
                                                    if (interstitialGroup_ == closing) interstitialGroup_.reset();
                                                    if (!prepared && !urlOf("interstitial").empty()) prepareInterstitial();
                                                  }});
}

// --- wall

void TavikAds::showWall(const Json& options) {
  const double W = mainConfig()._W;
  const double H = mainConfig()._H;
  const std::string direction = field(options, "direction").is_string() ? field(options, "direction").get<std::string>() : "right";
  if (wall_) wall_->removeSelf();
  wallStartX_ = 1.5 * W;
  wallStartY_ = H / 2;
  if (direction == "left") {
    wallStartX_ = -W / 2;
  } else if (direction == "top") {
    wallStartX_ = W / 2;
    wallStartY_ = -H / 2;
  } else if (direction == "bottom") {
    wallStartX_ = 1.5 * W;
    wallStartY_ = 1.5 * H;
  }
  wallClosing_ = false;
  wall_ = newView(nullptr, wallStartX_, wallStartY_, W, H, true, "wall");
  std::weak_ptr<engine::WebView> weak = wall_;
  wall_->addUrlListener([this, weak](const engine::UrlRequestEvent& event) {
    if (event.type != engine::UrlRequestType::link || weak.lock() != wall_ || wallClosing_) return;
    if (contains(event.url, "store")) {
      platform().openURL(event.url);
      closeWall(false);
    } else if (contains(event.url, "close")) {
      closeWall(true);
    }
  });
  wall_->request(urlOf("wall"));
  transitions().to(wall_, engine::TransitionDef{.time = wallSlideMs, .x = W / 2, .y = H / 2, .easing = engine::Easing::inQuad});
  takeBackKey("wall", wall_, [this] { closeWall(true); });
  announce("showed", "wall");
}

void TavikAds::closeWall(bool slide) {
  if (!wall_ || wallClosing_) return;
  releaseBackKey("wall");
  if (!slide) {
    wall_->removeSelf();
    wall_.reset();
    announce("closed", "wall");
    return;
  }
  wallClosing_ = true;
  std::shared_ptr<engine::WebView> closing = wall_;
  transitions().cancel(closing);
  transitions().to(closing, engine::TransitionDef{.time = wallSlideMs,
                                                  .x = wallStartX_,
                                                  .y = wallStartY_,
                                                  .easing = engine::Easing::inQuad,
                                                  .onComplete = [this, closing](const engine::DisplayObjectPtr&) {
                                                    closing->removeSelf();
                                                    if (wall_ == closing) wall_.reset();
                                                    wallClosing_ = false;
                                                    announce("closed", "wall");
                                                  }});
}

// --- affiliate panel

void TavikAds::showAffiliate(const Json& options) {
  const double W = mainConfig()._W;
  const double H = mainConfig()._H;
  if (affiliate_) affiliate_->removeSelf();
  const double cx = numberOption(options, "x").value_or(W / 2);
  const double cy = numberOption(options, "y").value_or(H / 2 + 50);
  const double w = numberOption(options, "width").value_or(W - 100);
  const double h = numberOption(options, "height").value_or(H - 200);
  affiliate_ = display().newGroup();
  affiliate_->name = "tavikAds:affiliate";
  auto back = createBlackFilter(0, 0, W, H, affiliate_, engine::Color{0, 0, 0, 220});
  back->alpha = 0;
  engine::DisplayObjectPtr close = centredPicture(affiliate_, "Plugin/ads/Images/closeIcon.png", W - 90, 60);
  close->value = "tavik_affiliate_close";
  close->addEventListener("tap", [this](const engine::TouchEvent&) {
    removeAffiliate();
    return true;
  });
  affiliateView_ = newView(affiliate_, cx, cy, w, h, false, "affiliate");
  std::weak_ptr<engine::WebView> weak = affiliateView_;
  affiliateView_->addUrlListener([this, weak](const engine::UrlRequestEvent& event) {
    if (event.type != engine::UrlRequestType::link || weak.lock() != affiliateView_) return;
    if (contains(event.url, "product")) {
      platform().openURL(event.url);
      removeAffiliate();
    } else if (contains(event.url, "close")) {
      removeAffiliate();
    }
  });
  affiliateView_->request(urlOf("affiliate"));
  affiliateView_->xScale = affiliateView_->yScale = 0.1;
  transitions().to(affiliateView_, engine::TransitionDef{.time = affiliateGrowMs, .xScale = 1, .yScale = 1,
                                                         .easing = engine::Easing::outBack});
  transitions().to(back, engine::TransitionDef{.time = affiliateGrowMs, .alpha = 1});
  takeBackKey("affiliate", affiliate_, [this] { removeAffiliate(); });
  announce("showed", "affiliate");
}

void TavikAds::removeAffiliate() {
  if (!affiliate_) return;
  releaseBackKey("affiliate");
  engine::GroupPtr closing = affiliate_;
  if (affiliateView_) {
    transitions().cancel(affiliateView_);
    affiliateView_->xScale = affiliateView_->yScale = 0.1;
  }
  affiliate_.reset();
  affiliateView_.reset();
  timers_.push_back(timers().performWithDelay(affiliateGrowMs, [closing](const engine::TimerEvent&) { closing->removeSelf(); }));
  announce("closed", "affiliate");
}

// --- pellow

void TavikAds::showPellow(const Json& options) {
  if (is_shown_pellow) return;
  is_shown_pellow = true;
  // Without options the position and size of the previous show are kept.
  if (options.is_object() && !options.empty()) {
    pellow_x = numberOption(options, "x").value_or(pellow_x);
    pellow_y = numberOption(options, "y").value_or(pellow_y);
    pellow_width = numberOption(options, "width").value_or(pellow_width);
    pellow_height = numberOption(options, "height").value_or(pellow_height);
    // The picture follows the view unless it is placed explicitly: {x = 200} puts it at 235, and
    // bg_y takes the value of pellow_y.
    bg_x = numberOption(options, "bg_x").value_or(pellow_x + 35);
    bg_y = numberOption(options, "bg_y").value_or(pellow_y);
  }
  pellow_ = display().newGroup();
  pellow_->name = "tavikAds:pellow";
  centredPicture(pellow_, mainConfig().ImgDir + "ads/ads.png", bg_x, bg_y);
  pellowView_ = newView(pellow_, pellow_x, pellow_y, pellow_width, pellow_height, false, "pellow");
  std::weak_ptr<engine::WebView> weak = pellowView_;
  pellowView_->addUrlListener([this, weak](const engine::UrlRequestEvent& event) {
    // Held as a strong pointer because the view is used again after the browser call.
    auto view = weak.lock();
    if (event.type != engine::UrlRequestType::link || !view || view != pellowView_) return;
    if (!contains(event.url, "html#")) {
      platform().openURL(event.url);
      view->request(urlOf("pellow"));  // the ad stays as it was
    }
  });
  pellowView_->request(urlOf("pellow"));
  announce("showed", "pellow");
}

void TavikAds::removePellow() {
  if (!is_shown_pellow) return;
  if (pellow_) pellow_->removeSelf();
  pellow_.reset();
  pellowView_.reset();
  // Members and flag are cleared before the event, so a listener may show the pellow again
  // straight away.
  is_shown_pellow = false;
  announce("closed", "pellow");
}

}  // namespace velmora::game
