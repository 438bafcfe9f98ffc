#include "game/model/user_model.h"

#include "game/controller/playerInfo.h"
#include "game/module/library.h"
#include "game/module/main_config.h"
#include "game/module/network.h"
#include "game/module/package.h"
#include "game/module/platform.h"
#include "game/module/print.h"

#include <velmora/engine/device.h>
#include <velmora/engine/fatal.h>

namespace velmora::game {

namespace {

struct ProfileRule {
  const char* field;
  const char* key;
  enum Kind { asStored, number, text } kind;
  Json fallback;  // null: absent when missing
};

const ProfileRule kProfile[] = {
    {"id", "uid", ProfileRule::asStored, nullptr},
    {"token", "token", ProfileRule::asStored, nullptr},
    {"item", "item", ProfileRule::number, 0},
    {"rare_item", "rare_item", ProfileRule::number, nullptr},
    {"is_share", "is_share", ProfileRule::asStored, nullptr},
    {"is_review", "is_review", ProfileRule::asStored, nullptr},
    {"is_incentive", "is_incentive", ProfileRule::asStored, nullptr},
    {"ads_type", "ads_type", ProfileRule::text, "banner"},
    {"interstitial", "interstitial", ProfileRule::number, 1},
    {"ads_stage", "ads_stage", ProfileRule::number, 1},
    {"page_interval", "page_interval", ProfileRule::number, 3},
    {"icon_interval", "icon_interval", ProfileRule::number, 10},
    {"recovery_time", "recovery_time", ProfileRule::number, 8},
    {"recover_type", "recover_type", ProfileRule::text, "share"},
    {"is_debug", "is_debug", ProfileRule::asStored, nullptr},
    {"is_tested", "is_tested", ProfileRule::asStored, nullptr},
    {"is_block", "is_block", ProfileRule::number, nullptr},
};

}  // namespace

UserModel& user_model() { return package::loaded<UserModel>(); }
Json& userInfoData() { return user_model().data; }

Json UserModel::sessionFields() const {
  return Json{{"token", field(data, "token")}, {"uid", field(data, "id")}};
}

Json UserModel::deviceFields() const {
  const engine::DeviceProfile& profile = device();
  return Json{{"app_ver", mainConfig().app_ver},
              {"platform", profile.platformName},
              {"model", profile.model},
              {"platform_ver", profile.platformVersion}};
}

void UserModel::registerUser() {
  Json fields = deviceFields();
  // The register endpoint names the field with the game's two underscores.
  if (!mainConfig().device_id.empty()) fields["__device_id"] = mainConfig().device_id;
  fnetwork().request(mainConfig().urlBase + "user/register.php", "POST",
                     [this](const NetworkEvent& event) { answer(event.response, event.isError); }, fields);
}

void UserModel::init(const Json& uid, const Json& token) {
  Json fields = Json{{"token", token}, {"uid", uid}};
  Json device = deviceFields();
  fields.update(device);
  if (!mainConfig().device_id.empty()) fields["device_id"] = mainConfig().device_id;
  fnetwork().request(mainConfig().urlBase + "user/init.php", "POST",
                     [this](const NetworkEvent& event) { answer(event.response, event.isError); }, fields);
}

void UserModel::answer(const std::string& response, bool isError) {
  if (isError) return;
  std::optional<Json> decoded = json::decode(response);
  if (!decoded || !decoded->is_object() || !truthy(field(*decoded, "result"))) return;
  // A success without a profile object cannot fill the session; it is ignored like a failure
  // instead of stopping the app.
  const Json& profile = field(*decoded, "profile");
  if (!profile.is_object()) {
    VPRINT("user_model: answer without a profile ignored");
    return;
  }
  Json kept = profile;
  setCache(kept);
  getCache();
  dispatchEvent(Event{"user_model-initListener", {{"type", field(*decoded, "type")}, {"data", kept}}});
}

void UserModel::setCache(const Json& profile) {
  if (profile.is_null()) engine::fatal("Fatal Error : not found data");
  writeText(mainConfig().userInfoDataFile, json::encode(profile));
  dispatchEvent(Event{"user_model-setCache", {{"data", profile}}});
}

void UserModel::getCache() {
  std::optional<std::string> text = readText(mainConfig().userInfoDataFile);
  if (!text) return;
  std::optional<Json> decoded = json::decode(*text);
  if (!decoded || !decoded->is_object()) return;
  const Json& profile = *decoded;
  VPRINT(profile);
  if (!data.is_object()) data = Json::object();
  for (const ProfileRule& rule : kProfile) {
    const Json& given = field(profile, rule.key);
    std::optional<Json> value;
    switch (rule.kind) {
      case ProfileRule::asStored:
        if (!given.is_null()) value = given;
        break;
      case ProfileRule::number:
        value = toNumber(given);
        break;
      case ProfileRule::text:
        if (!given.is_null()) value = given;
        break;
    }
    if (!value && !rule.fallback.is_null()) value = rule.fallback;
    if (value) {
      data[rule.field] = *value;
    } else {
      data.erase(rule.field);
    }
  }
  if (truthy(field(profile, "is_tested"))) mainConfig().isTested = true;
  for (const char* key : {"charge_diff", "roulette_diff"}) {
    // Only a number can stand in for the record's default; anything else leaves it alone.
    if (std::optional<Json> number = toNumber(field(profile, key))) playerInfo().set(key, *number);
  }
  dispatchEvent(Event{"user_model-getCache", {{"data", profile}}});
}

}  // namespace velmora::game
