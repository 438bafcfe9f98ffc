// The user session (Model.user_model): registers a new player or initialises a known one with the
// game server, caches the answer's profile in "userInfo.txt" and copies it into `userInfoData`,
// announcing "user_model-setCache", "user_model-getCache" and "user_model-initListener" in that
// order for every successful answer.
//
// Credentials are taken only when well-formed (`uid` a positive whole number, `token` a printable
// text of sensible length); an answer with bad ones counts as a failed request and the saved
// session stays. An init answered "moved" (a transfer code took the player to another device)
// dispatches "user_model-moved" and nothing else. An account is never given up on one answer: an
// init answered "unauthorized" is asked once more, and only a second refusal registers the player
// anew. The old uid and token are kept beside the new ones ("userInfo_superseded.txt") and sent with
// the registration, so a server that still knows them hands the same account back; when it gives a
// new one instead, the player is told (with the potions left on the old account). The local
// progress stays as it is. A request that gives up dispatches "user_model-failed" with `request` =
// "register" or "init".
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
  /// False when the answer cannot fill the session (the request then counts as failed).
  bool answer(const std::string& response, bool isError);

  /// A numeric setting of the session (`ads_stage`, `page_interval`, …) by the game's text-to-number
  /// rule, or the session's default for it when the server sent none: the one place the defaults
  /// live for every screen.
  double number(const char* key) const;

  /// True when the profile carries a well-formed `uid` and `token`.
  static bool hasCredentials(const Json& profile);
  /// Longest token taken from a server.
  static constexpr std::size_t maxTokenLength = 256;
  /// The credentials of accounts given up on this device, oldest first: [{uid, token, item}].
  static constexpr const char* supersededDocument = "userInfo_superseded.txt";
  /// What the player is told when the server gave a new account in place of the old one.
  static constexpr const char* newAccountMessage = "无法恢复原来的账号，已为你创建新账号。";

 private:
  Json deviceFields() const;
  void failed(const char* request, int reason);
  void askInit(const Json& uid, const Json& token, bool confirming);
  /// `previous`: the uid and token of the account the registration stands in for (or null).
  void registerInstead(const Json& previous);
  /// Adds the account to the superseded ones; returns its entry.
  Json keepSuperseded(const Json& uid, const Json& token);
  static bool unauthorized(const std::string& response);
  static bool movedAway(const std::string& response);
};

UserModel& user_model();
Json& userInfoData();

}  // namespace velmora::game
