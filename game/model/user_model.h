// The user session (Model.user_model): registers a new player or initialises a known one with the
// game server, caches the answer's profile in "userInfo.txt" and copies it into `userInfoData`,
// announcing "user_model-setCache", "user_model-getCache" and "user_model-initListener" in that
// order for every successful answer.
#pragma once

#include "game/module/json.h"
#include "game/module/object.h"

#include <string>

namespace velmora::game {

/// `register` is a C++ keyword, so the game's `register` is `registerUser` here.
class UserModel : public EventObject {
 public:
  /// `userInfoData`: empty until the first successful answer.
  Json data = Json::object();

  void registerUser();
  void init(const Json& uid, const Json& token);
  void setCache(const Json& profile);
  void getCache();

  /// `token` and `uid` of the session, the pair every request that names the player carries (the
  /// item service, deal restores, the story model's set_story).
  Json sessionFields() const;

  /// The answer handling shared by register and init (public for the runner's replay of answers).
  void answer(const std::string& response, bool isError);

 private:
  Json deviceFields() const;
};

UserModel& user_model();
Json& userInfoData();

}  // namespace velmora::game
