// The values that differ per deployment: where the game server lives, the push service's key and
// sender number, the analytics keys and the web-view ad host. They come from a JSON settings file
// and command-line flags; the defaults point at a velmora-server on this machine.
#pragma once

#include <optional>
#include <string>

namespace velmora::game {

struct Settings {
  std::string urlBase = "http://127.0.0.1:8080/side/velmora/";
  std::string one_signal_application_key = "5eb5a37e-b458-11e3-ac11-000c2940e62c";
  std::string google_product_number = "703322744261";
  std::string analytics_key_android = "VELMORAANDROID000001";
  std::string analytics_key_ios = "VELMORAIOS0000000001";
  std::string web_ad_host = "ad.applipromotion.invalid";
  /// The push service; empty: the stand-in under the game server's base URL ("push/").
  std::string push_url;
};

/// The settings of this run (the defaults until the app sets others).
const Settings& settings();
void setSettings(Settings settings);

/// Reads a settings file: a JSON object whose keys are the field names above; missing keys keep
/// their defaults. On failure returns nothing and says why in `error`.
std::optional<Settings> loadSettings(const std::string& path, std::string& error);

/// Checks what the game relies on: the base URL starts with "http://" and ends with "/".
std::optional<std::string> validateSettings(const Settings& settings);

}  // namespace velmora::game
