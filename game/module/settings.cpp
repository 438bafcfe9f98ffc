/*
 * Holds the run's settings in one shared value and reads replacements from a JSON file. Loading
 * starts from the defaults, overlays the keys found and checks the result, but does not install
 * it: the caller must pass it to setSettings for settings() to return it.
 */
#include "game/module/settings.h"

#include "game/module/json.h"
#include "game/module/stringutil.h"

#include <fstream>
#include <sstream>

namespace velmora::game {

namespace {
Settings& current() {
  static Settings value;
  return value;
}
}  // namespace

// Returns a reference to the shared value, so a caller that keeps it sees later changes made by
// setSettings.
const Settings& settings() { return current(); }
void setSettings(Settings settings) { current() = std::move(settings); }

std::optional<Settings> loadSettings(const std::string& path, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "settings file '" + path + "' cannot be opened";
    return std::nullopt;
  }
  std::stringstream text;
  text << in.rdbuf();
  std::optional<Json> decoded = json::decode(text.str());
  if (!decoded || !decoded->is_object()) {
    error = "settings file '" + path + "' is not a JSON object";
    return std::nullopt;
  }
  Settings settings;
  struct Key {
    const char* name;
    std::string Settings::*member;
  };
  // Ties each JSON key to its field through a member pointer, so one loop serves them all. A new
  // text setting needs a row here, or its key in the file is ignored.
  const Key keys[] = {
      {"urlBase", &Settings::urlBase},
      {"one_signal_application_key", &Settings::one_signal_application_key},
      {"google_product_number", &Settings::google_product_number},
      {"analytics_key_android", &Settings::analytics_key_android},
      {"analytics_key_ios", &Settings::analytics_key_ios},
      {"web_ad_host", &Settings::web_ad_host},
      {"push_url", &Settings::push_url},
  };
  for (const Key& key : keys) {
    const Json& value = field(*decoded, key.name);
    // A key set to null counts as missing and keeps its default, while a number or other non-text
    // value rejects the whole file.
    if (value.is_null()) continue;
    if (!value.is_string()) {
      error = std::string("settings key '") + key.name + "' must be a text";
      return std::nullopt;
    }
    settings.*key.member = value.get<std::string>();
  }
  // The check runs on defaults and file values together, so an object with none of these keys is
  // judged by the default base URL.
  if (auto problem = validateSettings(settings)) {
    error = *problem;
    return std::nullopt;
  }
  return settings;
}

std::optional<std::string> validateSettings(const Settings& settings) {
  // The image loader tells remote pictures by this prefix, and endpoint paths are appended.
  if (!startsWith(settings.urlBase, "http://")) {
    return "base URL '" + settings.urlBase + "' must start with http://";
  }
  // Paths are joined without adding a slash: a base ending in /game joined to push/ would give
  // /gamepush/.
  if (settings.urlBase.empty() || settings.urlBase.back() != '/') {
    return "base URL '" + settings.urlBase + "' must end with /";
  }
  return std::nullopt;
}

}  // namespace velmora::game
