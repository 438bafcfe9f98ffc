/*
 * Shows ad slots in web views, reacts to the links followed there and checks the return from a
 * rewarded video. init() fills slots_, show() takes the slot's URL from it and replaces the slot's
 * view, and navigation() receives that view's URL events. The two share wallOpen: navigation()
 * changes it as network pages come by, and show() holds back a network page while it is false. A
 * video takes another path: startVideo() stores a session id and opens the browser, and
 * checkSession() later compares the app-opening URL with that id.
 */
#include "game/plugin/ads/webviewAds.h"

#include "game/module/library.h"
#include "game/module/main_config.h"
#include "game/module/platform.h"
#include "game/module/print.h"
#include "game/module/settings.h"
#include "game/module/stringutil.h"
#include "game/plugin/analytics.h"

#include <velmora/engine/device.h>
#include <velmora/engine/digest.h>
#include <velmora/engine/fatal.h>
#include <velmora/engine/platform.h>

#include <cctype>

namespace velmora::game {

namespace {

bool contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// The last path component of a URL, its query included ("banner.html?slot=footer").
std::string lastComponent(const std::string& url) {
  // The anchor is cut first, and the search for the slash starts at the "?" so that one inside the
  // query does not count: "a/banner.html?next=x/y#top" gives "banner.html?next=x/y".
  const std::string path = url.substr(0, url.find('#'));
  const auto query = path.find('?');
  const auto slash = path.rfind('/', query == std::string::npos ? std::string::npos : query);
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The run of letters and digits after `key` ("solt=", "hash="), if the key occurs.
std::optional<std::string> valueAfter(const std::string& url, const std::string& key) {
  const auto at = url.find(key);
  if (at == std::string::npos) return std::nullopt;
  std::size_t end = at + key.size();
  while (end < url.size() && std::isalnum(static_cast<unsigned char>(url[end]))) ++end;
  // "solt=ab12&hash=9f" with the key "solt=" gives "ab12". A key with nothing after it gives empty
  // text, not nullopt.
  return url.substr(at + key.size(), end - at - key.size());
}

Event adEvent(const std::string& phase, const std::string& slot) {
  return Event{"webviewAds", Json{{"name", "webviewAds"}, {"phase", phase}, {"ads_type", slot}}};
}

}  // namespace

WebviewAds::WebviewAds() {
  if (!hasPlatform()) return;
  systemListener_ = runtime().addSystemListener([this](const engine::SystemEvent& event) {
    if (event.type == engine::SystemEventType::applicationOpen) checkSession(event.url);
  });
}

WebviewAds::~WebviewAds() {
  if (!hasPlatform()) return;
  runtime().removeEventListener(systemListener_);
  for (auto& [slot, record] : slots_) {
    if (record.view) record.view->removeSelf();
  }
}

void WebviewAds::init(const std::map<std::string, std::string>& urls) {
  // The views are removed from the display before the records that hold them are cleared.
  for (auto& [slot, record] : slots_) {
    if (record.view) record.view->removeSelf();
  }
  slots_.clear();
  for (const auto& [slot, url] : urls) slots_[slot] = Slot{url, false, nullptr};
}

std::string WebviewAds::adHost() const { return settings().web_ad_host; }

bool WebviewAds::isNetworkPage(const std::string& url) const {
  const std::string host = adHost();
  // Empty text is found in any string, so without the first test an empty host would make every
  // URL a network page.
  return !host.empty() && contains(url, host.c_str());
}

WebviewAds::Rectangle WebviewAds::rectangleFor(const std::string& slot, const Json& options) {
  const double W = mainConfig()._W;
  const double H = mainConfig()._H;
  std::optional<Rectangle> base;
  if (slot == "icon") base = Rectangle{0, H / 2 + 10, W, 120};
  if (slot == "header") base = Rectangle{0, 0, W, 100};
  if (slot == "footer") base = Rectangle{0, H - 100, W, 100};
  if (slot == "wall" || slot == "interstitial") base = Rectangle{0, 0, W, H};
  auto given = [&](const char* key) -> std::optional<double> {
    const Json& v = field(options, key);
    return v.is_number() ? std::optional<double>(v.get<double>()) : std::nullopt;
  };
  // A slot without a default rectangle needs all four values; for the others each value given
  // replaces just its own default.
  if (!base) {
    if (!given("x") || !given("y") || !given("width") || !given("height")) {
      engine::fatal("ERROR : 座標、サイズが指定されていません");
    }
    base = Rectangle{};
  }
  Rectangle r = *base;
  r.x = given("x").value_or(r.x);
  r.y = given("y").value_or(r.y);
  r.width = given("width").value_or(r.width);
  r.height = given("height").value_or(r.height);
  return r;
}

void WebviewAds::show(const std::string& slot, const Json& options) {
  if (slot.empty()) engine::fatal("ERROR : ads_typeを指定して下さい");
  // An unknown slot gets a record with an empty URL here, which leads to the "fail" event of
  // prepare().
  Slot& record = slots_[slot];
  // The video plays in the browser: it needs no rectangle (and has none by default).
  if (slot == "rewardedVideo") {
    record.isVisible = true;
    if (record.url.empty()) return prepare(slot);
    startVideo(record.url);
    return;
  }
  const Rectangle r = rectangleFor(slot, options);
  // Stored for the repeat show in navigation(). A show without options leaves the earlier entry in
  // place.
  if (options.is_object() && !options.empty()) option[slot] = options;
  record.isVisible = true;
  if (record.url.empty()) {
    prepare(slot);
    return;
  }
  // Returns before the old view is touched, so a slot held back keeps what it was showing.
  if (isNetworkPage(record.url) && !wallOpen) return;
  if (record.view) record.view->removeSelf();
  // The rectangle is given by its top-left corner and the web view by its centre: a footer at y =
  // 860 with height 100 is centred at 910.
  auto view = display().newWebView(nullptr, r.x + r.width / 2, r.y + r.height / 2, r.width, r.height);
  view->hasBackground = false;
  view->tag = slot;
  view->name = "webviewAds:" + slot;
  // The view owns this listener, so a strong pointer in it would keep the view alive for good.
  std::weak_ptr<engine::WebView> weak = view;
  view->addUrlListener([this, slot, weak](const engine::UrlRequestEvent& event) { navigation(slot, weak, event); });
  view->request(record.url);
  record.view = view;
  analytics().logEvent("ads-show", Json{{"type", slot}, {"url", lastComponent(record.url)}});
  dispatchEvent(adEvent("showed", slot));
}

void WebviewAds::navigation(const std::string& slot, const std::weak_ptr<engine::WebView>& weak,
                            const engine::UrlRequestEvent& event) {
  if (event.type == engine::UrlRequestType::loaded) return;  // a page arrived: not a navigation
  auto view = weak.lock();
  if (!view) return;
  bool failed = false;
  if (event.errorCode != 0) {
    VPRINT("webviewAds : load error", slot, event.url, event.errorMessage);
    failed = true;
    wallOpen = false;
  }
  if (isNetworkPage(event.url)) {
    if (contains(event.url, "wall")) {
      // On iOS an event of another type than a link counts too; elsewhere it must be a link.
      if (event.errorCode == 0 && (device().isIos() || event.type == engine::UrlRequestType::link)) {
        // The first wall page raises the flag. The next one while it is up counts as the end of
        // the wall, and both full-screen slots are removed below.
        if (wallOpen) {
          failed = true;
          wallOpen = false;
        } else {
          wallOpen = true;
        }
      }
    } else if (contains(event.url, "open") && event.errorCode == 0) {
      failed = true;
      wallOpen = false;
      platform().openURL(event.url);
    }
    if (failed) {
      removeView("wall");
      removeView("interstitial");
      wallOpen = false;
    }
    return;
  }
  if (event.errorCode != 0 || event.type != engine::UrlRequestType::link || contains(event.url, "html#")) return;
  analytics().logEvent("ads-action", Json{{"type", slot}, {"url", lastComponent(event.url)}});
  platform().openURL(event.url);
  auto it = slots_.find(slot);
  // If a later show has already replaced the view, the new one is not removed here.
  if (it != slots_.end() && it->second.view == view) {
    view->removeSelf();
    it->second.view.reset();
  }
  // Must come before the flag is lowered, because show() refuses a network page once wallOpen is
  // false.
  show(slot, option.contains(slot) ? option[slot] : Json::object());
  wallOpen = false;
}

void WebviewAds::removeView(const std::string& slot) {
  auto it = slots_.find(slot);
  if (it == slots_.end() || !it->second.view) return;
  it->second.view->removeSelf();
  it->second.view.reset();
  it->second.isVisible = false;
}

void WebviewAds::startVideo(const std::string& url) {
  if (!device().isIos() && !device().isAndroid()) return;
  const std::string session = stringRandom(7, "%l%d");
  // The id is stored before the browser opens, since checkSession() reads it from the file when
  // the player returns.
  writeText(sessionFile, session);
  platform().openURL(url + "?session=" + session);
}

void WebviewAds::checkSession(const std::string& url) {
  const std::optional<std::string> solt = valueAfter(url, "solt=");
  const std::optional<std::string> hash = valueAfter(url, "hash=");
  const std::optional<std::string> session = readText(sessionFile);
  // The order matters: the optionals are tested before they are read. With session "abc1234" and
  // solt "x9", hash must be the digest of "abc1234x9".
  const bool paid = solt && hash && session && !session->empty() && engine::sha256Hex(*session + *solt) == *hash;
  if (paid) {
    // Deleting the id spends it: the same URL opened again finds no session and ends in "failed".
    deleteDocument(std::string(sessionFile));
    dispatchEvent(Event{"reward", Json{{"type", "webviewAds"}, {"name", "reward"}}});
  } else {
    dispatchEvent(Event{"failed", Json{{"type", "webviewAds"}, {"name", "failed"}}});
  }
}

void WebviewAds::prepare(const std::string& slot) {
  if (slot.empty()) engine::fatal("ERROR : ads_typeを指定してください");
  auto it = slots_.find(slot);
  // Looks the slot up without creating a record, and loads nothing: having a URL is what counts as
  // prepared.
  const bool has = it != slots_.end() && !it->second.url.empty();
  Event event = adEvent(has ? "prepared" : "fail", slot);
  event.fields["response"] = has ? "prepared" : "fail";
  dispatchEvent(event);
}

void WebviewAds::remove(const std::string& slot) {
  if (slot.empty()) engine::fatal("ERROR : ads_typeを指定して下さい");
  auto it = slots_.find(slot);
  if (it == slots_.end()) return;
  if (it->second.view) {
    try {
      it->second.view->removeSelf();
    } catch (const std::exception& e) {
      VPRINT("error", e.what());
    }
  }
  // Runs even when the removal above threw, so the record does not keep a broken view. The URL
  // stays, and the slot can be shown again.
  it->second.view.reset();
  it->second.isVisible = false;
}

void WebviewAds::reveal(const std::string& slot) {
  if (slot.empty()) engine::fatal("ERROR : ads_typeを指定して下さい");
  auto it = slots_.find(slot);
  // Changes the view alone; the record's isVisible keeps its value and no event is sent.
  if (it != slots_.end() && it->second.view) it->second.view->isVisible = true;
}

void WebviewAds::unreveal(const std::string& slot) {
  if (slot.empty()) engine::fatal("ERROR : ads_typeを指定して下さい");
  auto it = slots_.find(slot);
  if (it != slots_.end() && it->second.view) it->second.view->isVisible = false;
}

}  // namespace velmora::game
