/*
 * Fetches full-screen ad pages over HTTP, reduces each to a small creative and draws it as a modal
 * panel with a countdown; banners are kept apart, by id. A show takes the kind's cached creative
 * or fetches one, then present builds the panel, tick counts it down and finish reports how it
 * ended. The panel, its timer, its listener and the creative on show form one state: present sets
 * it and teardown clears it. Listeners are called directly from these steps, so the order of state
 * changes around each call matters.
 */
#include "game/plugin/ads/ad_service.h"

#include "game/module/main_config.h"
#include "game/module/package.h"
#include "game/module/platform.h"
#include "game/module/print.h"
#include "game/module/stringutil.h"

#include <velmora/engine/platform.h>

namespace velmora::game {

AdService& adService() { return package::loaded<AdService>(); }

namespace {

// The text between `open` and the next `close` after it, if both occur.
std::optional<std::string> between(const std::string& text, const std::string& open, const std::string& close) {
  // The search for the closing text starts behind the opening one, so an earlier match is ignored.
  // For "a[[bc]]" with "[[" and "]]", open is found at 1, start becomes 3, close is found at 5 and
  // the result is "bc".
  std::size_t start = text.find(open);
  if (start == std::string::npos) return std::nullopt;
  start += open.size();
  std::size_t end = text.find(close, start);
  if (end == std::string::npos) return std::nullopt;
  return text.substr(start, end - start);
}

// Accepts one to four decimal digits and nothing else, so the value is at most 9999 and cannot
// overflow. "12" builds up as 1, then 1 * 10 + 2; "", " 5", "-5", "5s" and "12345" all give no
// value.
std::optional<int> wholeNumber(const std::string& text) {
  if (text.empty() || text.size() > 4) return std::nullopt;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

Json response(const std::string& name, const std::string& kind) { return Json{{"name", name}, {"kind", kind}}; }

}  // namespace

AdService::~AdService() {
  // Without a platform there is no http() or timers() to call. With one, the requests and the
  // countdown must be cancelled, because their callbacks hold this object's address.
  if (!hasPlatform()) return;
  for (auto& [kind, handle] : fetching_) http().cancel(handle);
  timers().cancel(timer_);
  if (panel_) panel_->removeSelf();
  for (auto& [id, banner] : banners_) banner->removeSelf();
}

std::string AdService::pageUrl(const std::string& kind) {
  const std::string& base = mainConfig().urlBase;
  // A fresh session id per video: the page is the same one the web-based video uses.
  if (kind == "rewardedVideo") return base + "ads/video.html?session=" + stringRandom(7, "%l%d");
  if (kind == "moreApps") return base + "ads/house/wall.html";
  return base + "ads/house/interstitial.html";
}

AdCreative AdService::parsePage(const std::string& kind, const std::string& url, const std::string& html) {
  AdCreative creative{kind, url, between(html, "<title>", "</title>").value_or("广告"), 0};
  if (kind == "rewardedVideo") {
    std::optional<std::string> count = between(html, "id=\"count\">", "<");
    // Falls back to the default both when the page has no count and when its text is not a plain
    // number. A count of 0 is kept: such a video pays out on its first tick.
    creative.seconds = count ? wholeNumber(*count).value_or(defaultVideoSeconds) : defaultVideoSeconds;
  } else {
    creative.seconds = interstitialSeconds;
  }
  return creative;
}

void AdService::fetch(const std::string& kind, std::function<void(std::optional<AdCreative>)> done) {
  // There is one request per kind. A newer fetch cancels the pending one, and the fetching_ entry
  // then belongs to the newer request.
  if (auto it = fetching_.find(kind); it != fetching_.end()) http().cancel(it->second);
  std::string url = pageUrl(kind);
  engine::HttpRequest request{.method = "GET", .url = url, .timeoutMs = fetchTimeoutMs, .maxBodyBytes = 256u << 10};
  fetching_[kind] = http().request(std::move(request), [this, kind, url, done](const engine::HttpResponse& answer) {
    // The entry goes before done runs, so a callback that fetches the same kind again does not
    // cancel a request that has already been answered.
    fetching_.erase(kind);
    if (answer.status != 200) {
      VPRINT("ad service: no page for", kind, answer.status);
      done(std::nullopt);
      return;
    }
    done(parsePage(kind, url, answer.body));
  });
}

void AdService::cache(const std::string& kind, Listener listener) {
  fetch(kind, [this, kind, listener](std::optional<AdCreative> creative) {
    if (!creative) {
      if (listener) listener(Json{{"name", "failed"}, {"kind", kind}, {"info", "NO_AD_FOUND"}});
      return;
    }
    cached_[kind] = *creative;
    if (listener) listener(response("cached", kind));
  });
}

void AdService::show(const std::string& kind, Listener listener) {
  if (auto it = cached_.find(kind); it != cached_.end()) {
    // Copied out first, since the erase destroys the cached creative. A cached page serves one
    // show; the next needs a new cache call or fetches for itself.
    AdCreative creative = it->second;
    cached_.erase(it);
    present(creative, std::move(listener));
    return;
  }
  fetch(kind, [this, kind, listener](std::optional<AdCreative> creative) {
    if (!creative) {
      if (listener) listener(Json{{"name", "failed"}, {"kind", kind}, {"info", "NO_AD_FOUND"}});
      return;
    }
    present(*creative, listener);
  });
}

void AdService::present(const AdCreative& creative, Listener listener) {
  // One full-screen ad at a time: a second one replaces the first without paying it out.
  if (panel_) finish(false);
  listener_ = std::move(listener);
  showing_ = creative;
  left_ = creative.seconds;
  // At "willDisplay" the panel does not exist yet and isShowing() is still false; by "didDisplay"
  // it is up and counting.
  if (listener_) listener_(response("willDisplay", creative.kind));

  engine::Display& screen = display();
  const double W = mainConfig()._W;
  const double H = mainConfig()._H;
  panel_ = screen.newGroup();
  panel_->name = "ad_panel";
  auto backdrop = screen.newRect(panel_, W / 2, H / 2, W, H);
  backdrop->fill = engine::Color{20, 16, 24, 235};
  // The panel is modal: nothing under it hears a touch.
  backdrop->addEventListener("touch", [](const engine::TouchEvent&) { return true; });
  backdrop->addEventListener("tap", [](const engine::TouchEvent&) { return true; });

  bool video = creative.kind == "rewardedVideo";
  screen.newText(engine::TextDef{.parent = panel_, .text = video ? "视频广告" : "广告", .x = W / 2, .y = H * 0.25,
                                 .font = std::string(engine::systemFontBold), .fontSize = 30,
                                 .align = engine::TextAlign::center});
  screen.newText(engine::TextDef{.parent = panel_, .text = creative.title, .x = W / 2, .y = H * 0.33, .width = W - 80,
                                 .fontSize = 26, .align = engine::TextAlign::center});
  countdown_ = screen.newText(engine::TextDef{.parent = panel_, .text = std::to_string(left_), .x = W / 2,
                                              .y = H * 0.5, .font = std::string(engine::systemFontBold),
                                              .fontSize = 96, .align = engine::TextAlign::center});
  countdown_->name = "ad_countdown";
  screen.newText(engine::TextDef{.parent = panel_,
                                 .text = video ? "看到最后即可获得奖励。" : "感谢观看。",
                                 .x = W / 2, .y = H * 0.62, .fontSize = 22, .align = engine::TextAlign::center,
                                 .color = engine::Color{220, 210, 225, 255}});

  auto close = screen.newRoundedRect(panel_, W - 70, 70, 100, 56, 28);
  close->fill = engine::Color{255, 255, 255, 60};
  close->value = "ad_close";
  close->addEventListener("tap", [this](const engine::TouchEvent&) {
    // Closing before the end of a video forfeits its reward.
    finish(showing_.kind != "rewardedVideo" || left_ <= 0);
    return true;
  });
  closeLabel_ = screen.newText(engine::TextDef{.parent = panel_, .text = "关闭", .x = W - 70, .y = 70,
                                               .fontSize = 24, .align = engine::TextAlign::center});

  // Ticks once a second until tick or teardown cancels it. A 5 second video shows 5, then 4, and
  // ends on the fifth tick.
  timer_ = timers().performWithDelay(1000, [this](const engine::TimerEvent&) { tick(); }, 0);
  if (listener_) listener_(response("didDisplay", creative.kind));
}

void AdService::tick() {
  if (!panel_) return;
  if (left_ > 0) --left_;
  if (countdown_) countdown_->setText(std::to_string(left_));
  if (left_ > 0) return;
  timers().cancel(timer_);
  // A video that has run to the end pays out and closes itself; an interstitial waits for its
  // close control.
  if (showing_.kind == "rewardedVideo") finish(true);
}

void AdService::finish(bool watched) {
  // Listener and kind are copied because teardown resets both members.
  Listener listener = listener_;
  std::string kind = showing_.kind;
  bool video = kind == "rewardedVideo";
  // Clearing the state before reporting lets a listener start another show from its callback
  // without this call tearing the new panel down. "reward" is sent ahead of "closed", so the
  // payout is known when the close arrives.
  teardown();
  if (!listener) return;
  if (video && watched) listener(response("reward", kind));
  listener(response("closed", kind));
}

void AdService::teardown() {
  // Works with no panel up as well. Cached creatives and banners are left alone.
  timers().cancel(timer_);
  if (panel_) panel_->removeSelf();
  panel_.reset();
  countdown_.reset();
  closeLabel_.reset();
  listener_ = nullptr;
  showing_ = AdCreative{};
  left_ = 0;
}

void AdService::closeImpression() { teardown(); }

void AdService::showBanner(const std::string& id, double x, double y, double width, double height) {
  // Removing the old banner first keeps one group per id; otherwise it would stay on screen after
  // the map entry was overwritten.
  hideBanner(id);
  engine::Display& screen = display();
  engine::GroupPtr banner = screen.newGroup();
  banner->name = "ad_banner:" + id;
  banner->x = x;
  banner->y = y;
  // Shapes are placed by their centre inside the group, which makes x and y the banner's top left
  // corner. A 640 by 100 banner centres its rectangle at 320, 50.
  auto back = screen.newRect(banner, width / 2, height / 2, width, height);
  back->fill = engine::Color{255, 245, 248, 255};
  back->stroke = engine::Color{240, 98, 146, 255};
  back->strokeWidth = 2;
  back->value = "ad_banner";
  back->addEventListener("tap", [](const engine::TouchEvent&) {
    platform().openURL(mainConfig().urlBase + "store.php?from=banner");
    return true;
  });
  screen.newText(engine::TextDef{.parent = banner, .text = "广告 · 我们的其他游戏", .x = width / 2, .y = height / 2,
                                 .fontSize = 22, .align = engine::TextAlign::center,
                                 .color = engine::Color{216, 27, 96, 255}});
  banners_[id] = banner;
}

void AdService::hideBanner(const std::string& id) {
  auto it = banners_.find(id);
  if (it == banners_.end()) return;
  it->second->removeSelf();
  banners_.erase(it);
}

void AdService::hideAllBanners() {
  for (auto& [id, banner] : banners_) banner->removeSelf();
  banners_.clear();
}

std::vector<std::string> AdService::banners() const {
  std::vector<std::string> ids;
  // Ids come out in the map's sorted order, not in the order the banners were shown.
  for (const auto& [id, banner] : banners_) ids.push_back(id);
  return ids;
}

}  // namespace velmora::game
