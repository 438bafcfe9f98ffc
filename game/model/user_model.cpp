#include "game/model/user_model.h"

#include "game/controller/playerInfo.h"
#include "game/module/library.h"
#include "game/module/main_config.h"
#include "game/module/network.h"
#include "game/module/package.h"
#include "game/module/platform.h"
#include "game/module/print.h"

#include <velmora/engine/alert.h>
#include <velmora/engine/device.h>
#include <velmora/engine/fatal.h>

#include <algorithm>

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

bool wellFormedUid(const Json& uid) {
  if (uid.is_number_unsigned()) return uid.get<std::uint64_t>() > 0;
  if (uid.is_number_integer()) return uid.get<std::int64_t>() > 0;
  if (!uid.is_string()) return false;
  const std::string& text = uid.get_ref<const std::string&>();
  // Up to 18 digits fits any id store and a 64-bit integer; "0" and "-1" are no ids.
  if (text.empty() || text.size() > 18) return false;
  if (text.find_first_not_of("0123456789") != std::string::npos) return false;
  return text.find_first_not_of('0') != std::string::npos;
}

bool wellFormedToken(const Json& token) {
  if (!token.is_string()) return false;
  const std::string& text = token.get_ref<const std::string&>();
  if (text.empty() || text.size() > UserModel::maxTokenLength) return false;
  return std::all_of(text.begin(), text.end(), [](char c) { return c > 0x20 && c < 0x7f; });
}

}  // namespace

UserModel& user_model() { return package::loaded<UserModel>(); }

double UserModel::number(const char* key) const {
  if (std::optional<Json> value = toNumber(field(data, key))) return value->get<double>();
  for (const ProfileRule& rule : kProfile) {
    if (std::string_view(rule.field) == key && rule.fallback.is_number()) return rule.fallback.get<double>();
  }
  return 0;
}

bool UserModel::hasCredentials(const Json& profile) {
  return wellFormedUid(field(profile, "uid")) && wellFormedToken(field(profile, "token"));
}

bool UserModel::unauthorized(const std::string& response) {
  std::optional<Json> decoded = json::decode(response);
  // The server says {"result":"error","reason":"unauthorized"}; "error" counts as a true flag, so
  // the reason and the missing profile tell.
  return decoded && decoded->is_object() && field(*decoded, "reason") == "unauthorized" &&
         !field(*decoded, "profile").is_object();
}

bool UserModel::movedAway(const std::string& response) {
  std::optional<Json> decoded = json::decode(response);
  return decoded && decoded->is_object() && field(*decoded, "reason") == "moved" &&
         !field(*decoded, "profile").is_object();
}

void UserModel::failed(const char* request, int reason) {
  dispatchEvent(Event{"user_model-failed", {{"request", request}, {"reason", reason}}});
}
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

void UserModel::registerUser() { registerInstead(nullptr); }

void UserModel::registerInstead(const Json& previous) {
  Json fields = deviceFields();
  // The register endpoint names the field with the game's two underscores.
  if (!mainConfig().device_id.empty()) fields["__device_id"] = mainConfig().device_id;
  if (previous.is_object()) {
    fields["previous_uid"] = field(previous, "uid");
    fields["previous_token"] = field(previous, "token");
  }
  fnetwork().ask(
      mainConfig().urlBase + "user/register.php", "POST",
      [this, previous](const NetworkEvent& event) {
        const Json left = field(previous, "item");
        if (!answer(event.response, event.isError)) return false;
        if (!previous.is_object()) return true;
        if (toText(field(data, "id")) == toText(field(previous, "uid"))) {
          print::notice("user_model: the server still knows the account; it carries on");
          return true;
        }
        // A new account stands in for the old one: the player hears of it, and of what stays behind.
        std::string message = newAccountMessage;
        if (std::optional<Json> items = toNumber(left); items && items->get<double>() > 0) {
          message += "原账号的" + toText(Json(static_cast<std::int64_t>(items->get<double>()))) + "个道具留在了原账号。";
        }
        alerts().showAlert(engine::AlertDef{.title = "", .message = message, .buttons = {"OK"}, .onComplete = {}});
        return true;
      },
      fields, [this](RequestFailure why) { failed("register", static_cast<int>(why)); });
}

void UserModel::init(const Json& uid, const Json& token) { askInit(uid, token, false); }

void UserModel::askInit(const Json& uid, const Json& token, bool confirming) {
  Json fields = Json{{"token", token}, {"uid", uid}};
  Json device = deviceFields();
  fields.update(device);
  if (!mainConfig().device_id.empty()) fields["device_id"] = mainConfig().device_id;
  fnetwork().ask(
      mainConfig().urlBase + "user/init.php", "POST",
      [this, uid, token, confirming](const NetworkEvent& event) {
        if (!event.isError && movedAway(event.response)) {
          // A transfer code took the player to another device: the start scene tells the player.
          print::notice("user_model: the player moved to another device");
          dispatchEvent(Event{"user_model-moved"});
          return true;
        }
        if (!event.isError && unauthorized(event.response)) {
          // One refusal may be forged or a server's slip: the account is asked for once more.
          if (!confirming) {
            print::notice("user_model: init unauthorized; asking once more before the account is given up");
            askInit(uid, token, true);
            return true;
          }
          // The server no longer knows this player (a restored database, a token changed
          // elsewhere): a new account carries on with the progress kept on this device, and the
          // old credentials stay beside it.
          print::notice("user_model: init unauthorized twice; registering anew and keeping the old credentials");
          registerInstead(keepSuperseded(uid, token));
          return true;
        }
        return answer(event.response, event.isError);
      },
      fields, [this](RequestFailure why) { failed("init", static_cast<int>(why)); });
}

Json UserModel::keepSuperseded(const Json& uid, const Json& token) {
  // The potions the server last reported for the account, from its cached profile.
  Json item = field(data, "item");
  if (std::optional<Json> cached = readDocument(mainConfig().userInfoDataFile, hasCredentials);
      cached && field(*cached, "uid") == uid) {
    item = field(*cached, "item");
  }
  Json entry{{"uid", uid}, {"token", token}, {"item", item}};
  std::optional<Json> kept = readDocument(supersededDocument, isRecordList);
  Json list = kept ? *kept : Json::array();
  for (const Json& old : list) {
    if (field(old, "uid") == uid && field(old, "token") == token) return entry;
  }
  list.push_back(entry);
  saveDocument(supersededDocument, json::encode(list), isRecordList);
  return entry;
}

bool UserModel::answer(const std::string& response, bool isError) {
  if (isError) return false;
  std::optional<Json> decoded = json::decode(response);
  if (!decoded || !decoded->is_object() || !truthy(field(*decoded, "result"))) return false;
  // A success without a profile object cannot fill the session; it is ignored like a failure
  // instead of stopping the app.
  const Json& profile = field(*decoded, "profile");
  if (!profile.is_object()) {
    VPRINT("user_model: answer without a profile ignored");
    return false;
  }
  // Bad credentials would lock the player out for good once saved: the saved ones stay.
  if (!hasCredentials(profile)) {
    print::notice("user_model: answer with a malformed uid or token ignored; the saved session stays");
    return false;
  }
  Json kept = profile;
  setCache(kept);
  getCache();
  dispatchEvent(Event{"user_model-initListener", {{"type", field(*decoded, "type")}, {"data", kept}}});
  return true;
}

void UserModel::setCache(const Json& profile) {
  if (profile.is_null()) engine::fatal("Fatal Error : not found data");
  saveDocument(mainConfig().userInfoDataFile, json::encode(profile), hasCredentials);
  dispatchEvent(Event{"user_model-setCache", {{"data", profile}}});
}

void UserModel::getCache() {
  // A damaged cache gives way to its previous good copy: the account is never given up for it.
  std::optional<Json> decoded = readDocument(mainConfig().userInfoDataFile, hasCredentials);
  if (!decoded) return;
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
