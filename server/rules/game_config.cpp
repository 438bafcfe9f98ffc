#include "server/rules/game_config.h"

#include <fstream>

#include <optional>
#include <stdexcept>

namespace velmora::server {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// Player-facing texts are Chinese like the game; "@name" and friends are the game's placeholders.
const char *const kDefaults = R"json({
  "rules": {
    "start_item": 3, "share_grant": 1, "review_grant": 1, "reward_grant": 1,
    "reward_day_utc_offset_minutes": 480, "analytics_daily_limit": 10000,
    "profile": {"recovery_time": 8, "page_interval": 10, "icon_interval": 10, "ads_type": "banner",
                "interstitial": 1, "ads_stage": 1, "recover_type": "share", "charge_diff": 1800,
                "roulette_diff": 300, "is_incentive": true, "is_debug": false, "is_tested": false,
                "is_block": 0}
  },
  "ads": {"hidden_wall": false, "ads_stage": 1, "interstitial_stage": 1, "ads_switch": "banner"},
  "share": {
    "chara": {"comment": "我最喜欢@name了！大家也来看看她吧。"},
    "museum": {"comment": "我收集到了稀有度☆@rarity的「@name」！"},
    "geted": {"comment": "我得到了稀有度☆@rarity的@name！"},
    "profile": {"comment": "这是我和她的养成记录，一起来玩吧！"},
    "charge": {"comment": ["正在蓄力！帮我分享一下吧～", "她又吃醋了……快来帮帮我！", "图标收集中，一起来玩吧！"], "random": 1},
    "recover": {"comment": ["回复狂热时间开始！", "饮料喝完了，分享一下就能回复！"], "random": 1},
    "clear": {"comment": "通关了！@name又长大了一点。"},
    "login": {"comment": "今天也来看她了！每日分享。"},
    "growth": {"comment": "@name进化了！快来看看吧。"},
    "photo": {"comment": "拍了一张纪念照！"}
  },
  "notification": {"recovery": 1, "tags": {},
                   "alert": {"charge": "蓄力槽已满！", "roulette": "心全回复了。看看故事吧！"}},
  "store": {"reward": {"name": "新游戏试玩", "image": "shop/reward_icon.png", "price": "每天送1瓶回复饮料",
                       "url": "store.php?product=2", "product_id": 1}},
  "video": {"countdown_seconds": 5, "return_url": "velmora://open"},
  "push": {"app_key": "5eb5a37e-b458-11e3-ac11-000c2940e62c", "message_limit_bytes": 1024,
           "data_limit_bytes": 2048, "held_polls": 10000},
  "limits": {"registrations_per_minute": 120, "push_devices_per_minute": 120,
             "connections_per_address": 4096, "push_tags_per_device": 100}
})json";

// The last argument is the dotted path up to the key, used only in messages. A parent that is no
// object contains nothing, so {"rules": 5} is reported as a missing rules.start_item.
const json &at(const json &j, const char *key, const std::string &where) {
  if (!j.contains(key)) throw std::invalid_argument("configuration: missing " + where + key);
  return j.at(key);
}

// Takes whole JSON numbers only: 3 passes, while 3.0, true and "3" throw.
std::int64_t integer(const json &j, const char *key, const std::string &where) {
  const json &v = at(j, key, where);
  if (!v.is_number_integer()) throw std::invalid_argument("configuration: " + where + key + " must be an integer");
  return v.get<std::int64_t>();
}

std::string text(const json &j, const char *key, const std::string &where) {
  const json &v = at(j, key, where);
  if (!v.is_string()) throw std::invalid_argument("configuration: " + where + key + " must be a text");
  return v.get<std::string>();
}

// Goes through text because json sorts its keys while ordered_json keeps the order it reads. The
// result is therefore alphabetical, not in the order of the configuration file.
ordered_json object(const json &j, const char *key, const std::string &where) {
  const json &v = at(j, key, where);
  if (!v.is_object()) throw std::invalid_argument("configuration: " + where + key + " must be an object");
  return ordered_json::parse(v.dump());
}

}  // namespace

// The match is exact and case-sensitive, so "iPhone" does not match an entry for "iPhone OS".
bool AdSlot::servesPlatform(std::string_view platform) const {
  if (platforms.empty()) return true;
  for (const std::string &p : platforms) {
    if (p == platform) return true;
  }
  return false;
}

std::vector<AdSlot> defaultAdSlots() {
  std::vector<AdSlot> slots;
  // House ads: the maker's kinds, each a page of this server.
  for (const char *kind : {"interstitial", "wall", "affiliate", "pellow"}) {
    slots.push_back({kind, "tavik", std::string("ads/house/") + kind + ".html"});
  }
  // The rewarded video: the web video (this server's page in the browser, back by velmora://) on
  // the phones, Chartboost (the game's own player of the same page) elsewhere.
  slots.push_back({"rewardedVideo", "chartboost", "ads/video.html"});
  slots.push_back({"rewardedVideo", "nend", "ads/video.html", {"iPhone OS", "Android"}});
  // One clear set per screen (docs/ads.md): the charge screen's banner between the potions and the
  // footer, the story's row of icon ads under the text box, the pellow on home. Every other slot
  // the screens ask for would cover the meter, a button, the potions' field or her figure, or
  // another of these, and has no service here; an operator's configuration may still serve it.
  slots.push_back({"charge_footer", "nend", "ads/banner.html?slot=charge_footer"});
  slots.push_back({"screen_icons", "nend", "ads/icon.html?slot=screen_icons"});
  return slots;
}

GameConfig GameConfig::fromJson(const json &overrides) {
  if (!overrides.is_object()) throw std::invalid_argument("configuration: the file must hold a JSON object");
  json merged = json::parse(kDefaults);
  json patch = overrides;
  std::optional<json> slots;
  if (patch.contains("ads") && patch["ads"].is_object() && patch["ads"].contains("slots")) {
    slots = patch["ads"]["slots"];  // a list replaces the built-in one whole
    patch["ads"].erase("slots");
  }
  merged.merge_patch(patch);

  GameConfig c;
  const json &rules = at(merged, "rules", "");
  c.startItem = integer(rules, "start_item", "rules.");
  c.shareGrant = integer(rules, "share_grant", "rules.");
  c.reviewGrant = integer(rules, "review_grant", "rules.");
  c.rewardGrant = integer(rules, "reward_grant", "rules.");
  c.rewardDayUtcOffsetMinutes = integer(rules, "reward_day_utc_offset_minutes", "rules.");
  c.analyticsDailyLimit = integer(rules, "analytics_daily_limit", "rules.");
  c.profile = object(rules, "profile", "rules.");
  if (c.startItem < 0 || c.shareGrant < 0 || c.reviewGrant < 0 || c.rewardGrant < 0) {
    throw std::invalid_argument("configuration: item grants must not be negative");
  }

  const json &ads = at(merged, "ads", "");
  const json &hidden = at(ads, "hidden_wall", "ads.");
  if (!hidden.is_boolean()) throw std::invalid_argument("configuration: ads.hidden_wall must be true or false");
  c.hiddenWall = hidden.get<bool>();
  c.adsStage = integer(ads, "ads_stage", "ads.");
  c.interstitialStage = integer(ads, "interstitial_stage", "ads.");
  c.adsSwitch = text(ads, "ads_switch", "ads.");
  if (slots) {
    if (!slots->is_array()) throw std::invalid_argument("configuration: ads.slots must be a list");
    for (const json &s : *slots) {
      if (!s.is_object()) throw std::invalid_argument("configuration: ads.slots entries must be objects");
      AdSlot slot{text(s, "type", "ads.slots[]."), text(s, "service", "ads.slots[]."), "", {}};
      if (s.contains("url")) slot.url = text(s, "url", "ads.slots[].");
      if (s.contains("platforms")) {
        const json &list = s.at("platforms");
        if (!list.is_array()) throw std::invalid_argument("configuration: ads.slots[].platforms must be a list");
        for (const json &p : list) {
          if (!p.is_string()) throw std::invalid_argument("configuration: ads.slots[].platforms must be texts");
          slot.platforms.push_back(p.get<std::string>());
        }
      }
      c.adSlots.push_back(std::move(slot));
    }
  } else {
    c.adSlots = defaultAdSlots();
  }
  c.share = object(merged, "share", "");

  const json &note = at(merged, "notification", "");
  c.notificationRecovery = integer(note, "recovery", "notification.");
  c.notificationTags = object(note, "tags", "notification.");
  c.notificationAlert = object(note, "alert", "notification.");

  const json &store = at(merged, "store", "");
  c.storeReward = object(store, "reward", "store.");
  integer(at(store, "reward", "store."), "product_id", "store.reward.");

  const json &video = at(merged, "video", "");
  c.videoCountdownSeconds = integer(video, "countdown_seconds", "video.");
  c.videoReturnUrl = text(video, "return_url", "video.");
  const json &push = at(merged, "push", "");
  c.pushAppKey = text(push, "app_key", "push.");
  c.pushMessageLimit = integer(push, "message_limit_bytes", "push.");
  c.pushDataLimit = integer(push, "data_limit_bytes", "push.");
  c.pushHeldPolls = integer(push, "held_polls", "push.");
  if (c.pushAppKey.empty() || c.pushMessageLimit <= 0 || c.pushDataLimit <= 0 || c.pushHeldPolls < 0) {
    throw std::invalid_argument("configuration: push.app_key must not be empty and its limits must be positive");
  }
  const json &limits = at(merged, "limits", "");
  c.addressLimits.registrationsPerMinute = integer(limits, "registrations_per_minute", "limits.");
  c.addressLimits.pushDevicesPerMinute = integer(limits, "push_devices_per_minute", "limits.");
  c.addressLimits.connectionsPerAddress = integer(limits, "connections_per_address", "limits.");
  c.pushTagsPerDevice = integer(limits, "push_tags_per_device", "limits.");
  if (c.addressLimits.registrationsPerMinute < 0 || c.addressLimits.pushDevicesPerMinute < 0 ||
      c.addressLimits.connectionsPerAddress < 0 || c.pushTagsPerDevice <= 0) {
    throw std::invalid_argument("configuration: limits must not be negative (0: none) and push_tags_per_device positive");
  }
  if (merged.contains("assets_dir")) c.assetsDir = text(merged, "assets_dir", "");
  return c;
}

GameConfig GameConfig::fromFile(const std::string &path) {
  // Only an empty path selects the defaults; a path that cannot be opened is an error.
  if (path.empty()) return defaults();
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read configuration file " + path);
  // With exceptions turned off a syntax error gives a discarded value, which lets the message
  // below name the file. An empty file fails here as well; the smallest accepted one is {}.
  auto parsed = json::parse(in, nullptr, false);
  if (parsed.is_discarded()) throw std::runtime_error("configuration file " + path + " is not valid JSON");
  return fromJson(parsed);
}

}  // namespace velmora::server
