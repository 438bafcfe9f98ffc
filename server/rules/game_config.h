// The game rules and the content the server hands out (profile settings, ad configuration, share
// texts, notification texts, the shop offer), as built-in defaults that a JSON configuration file
// may override key by key.
#pragma once

#include "server/http/address_limits.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::server {

struct AdSlot {
  std::string type;
  std::string service;
  std::string url;  // relative URLs are resolved against the public base URL
  /// The platforms ("iPhone OS", "Android", …) the entry is sent to; empty: every platform.
  std::vector<std::string> platforms{};

  bool servesPlatform(std::string_view platform) const;
};

struct GameConfig {
  std::int64_t startItem = 3;
  std::int64_t shareGrant = 1;
  std::int64_t reviewGrant = 1;
  std::int64_t rewardGrant = 1;
  std::int64_t rewardDayUtcOffsetMinutes = 480;
  std::int64_t analyticsDailyLimit = 10000;
  nlohmann::ordered_json profile;  // settings copied into every profile answer

  bool hiddenWall = false;
  std::int64_t adsStage = 1;
  std::int64_t interstitialStage = 1;
  std::string adsSwitch = "banner";
  std::vector<AdSlot> adSlots;
  nlohmann::ordered_json share;

  std::int64_t notificationRecovery = 1;
  nlohmann::ordered_json notificationTags;  // extra tags beside platform, language, app_ver
  nlohmann::ordered_json notificationAlert;

  nlohmann::ordered_json storeReward;  // name, image, price, url, product_id

  std::int64_t videoCountdownSeconds = 5;
  std::string videoReturnUrl = "velmora://open";
  std::string assetsDir;  // empty: the built-in review picture

  // The push service's stand-in: the application key its devices register with, and how long
  // an operator's message and its additional data may be.
  std::string pushAppKey;
  std::int64_t pushMessageLimit = 1024;
  std::int64_t pushDataLimit = 2048;
  /// Polls held open at once; each holds an HTTP worker thread, so the game's own requests keep
  /// the rest. Beyond it a poll is answered at once and told when to come back.
  std::int64_t pushHeldPolls = 10000;

  /// What needs no account, limited per client address ("limits" in the file); tags per device.
  AddressLimitSettings addressLimits;
  std::int64_t pushTagsPerDevice = 100;

  /// The built-in configuration with `overrides` (the configuration file) merged over it.
  /// Throws std::invalid_argument naming the key whose value has the wrong type.
  static GameConfig fromJson(const nlohmann::json &overrides);
  static GameConfig defaults() { return fromJson(nlohmann::json::object()); }
  /// The configuration file at `path` (empty: the built-in one). Throws std::runtime_error when
  /// it cannot be read or is not JSON, std::invalid_argument as fromJson.
  static GameConfig fromFile(const std::string &path);
};

/// The ad slots the built-in configuration fills, and the service and page of each: one set per
/// screen that leaves the screen's controls clear; the others have no service. The entries of one
/// slot are sent in order and the game keeps the last one it gets: the rewarded video is
/// Chartboost's everywhere but on the phones, where the web video runs in the browser ("nend").
std::vector<AdSlot> defaultAdSlots();

}  // namespace velmora::server
