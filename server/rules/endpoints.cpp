#include "server/rules/endpoints.h"

#include "server/http/auth.h"

#include <chrono>

namespace velmora::server {
namespace {

using nlohmann::ordered_json;

constexpr std::size_t kTokenBytes = 16;  // 128 random bits for session tokens, deal tokens, device ids
constexpr std::size_t kIdLimit = 128;
constexpr std::int64_t kProductIdLimit = 1'000'000'000;
constexpr std::int64_t kSeenResolutionSeconds = 300;
constexpr std::size_t kBatchEventsLimit = 100;        // events in one analytics batch
constexpr std::size_t kBatchBytesLimit = 256 * 1024;  // its JSON text

// Carries no reason, so a malformed uid, an unknown player and a wrong token all lead to the same
// answer.
struct Unauthorized {};

// The player whose session the form carries, found by `find` (the database, or memory); throws
// Unauthorized when the uid is malformed or unknown, or the token is not the player's.
struct SessionKey {
  std::int64_t id;
  std::string_view token;
};

// The uid and token the form carries; throws Unauthorized when the uid is malformed.
SessionKey sessionKey(const Form &form, std::string_view uidField = "uid", std::string_view tokenField = "token") {
  std::string_view uid = form.required(uidField, 20);
  std::string_view token = form.required(tokenField, 64);
  auto id = parseInteger(uid);
  if (!id || *id <= 0 || uid.find_first_not_of("0123456789") != std::string_view::npos) throw Unauthorized{};
  return SessionKey{*id, token};
}

template <class Find>
PlayerRecord sessionPlayer(const Form &form, Find find, std::string_view uidField = "uid",
                           std::string_view tokenField = "token") {
  SessionKey key = sessionKey(form, uidField, tokenField);
  std::optional<PlayerRecord> player = find(key.id);
  if (!player || !tokenMatches(key.token, player->tokenHash)) throw Unauthorized{};
  return std::move(*player);
}

ordered_json success() { return ordered_json{{"result", "success"}}; }

// The balance goes out with a refusal too, so the game can bring its own count in line.
ordered_json failure(std::string_view reason, std::int64_t item) {
  return ordered_json{{"result", "fail"}, {"reason", reason}, {"my_item", item}};
}

// The device id arrives under a different field name per endpoint: "__device_id" at register,
// "device_id" at init, "id" for notifications. A field that was not sent stays nullopt instead of
// becoming an empty string, and initWrites() relies on that difference.
DeviceFields deviceFields(const Form &form, std::string_view deviceIdField) {
  auto copy = [](std::optional<std::string_view> v) {
    return v ? std::optional<std::string>(std::string(*v)) : std::nullopt;
  };
  DeviceFields d;
  d.appVer = copy(form.optional("app_ver"));
  d.platform = copy(form.optional("platform"));
  d.model = copy(form.optional("model"));
  d.platformVer = copy(form.optional("platform_ver"));
  d.deviceId = copy(form.optional(deviceIdField));
  return d;
}

// The ranges are spelled out instead of using std::isalnum, so the locale has no say in what
// passes.
bool isEventName(std::string_view name) {
  if (name.empty()) return false;
  for (char ch : name) {
    bool ok = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '.' ||
              ch == '-' || ch == '_';
    if (!ok) return false;
  }
  return true;
}

}  // namespace

// Gives the local calendar day as one decimal number, with the year in front. At an offset of 540
// minutes, second 53999 is still 19700101 and second 54000 is 19700102. floor rounds down for
// times before 1970 as well, where a plain cast would round towards zero.
std::int64_t dayNumber(std::int64_t epochSeconds, std::int64_t utcOffsetMinutes) {
  using namespace std::chrono;
  auto local = sys_seconds{seconds{epochSeconds + utcOffsetMinutes * 60}};
  year_month_day ymd{floor<days>(local)};
  return static_cast<int>(ymd.year()) * 10000 + static_cast<unsigned>(ymd.month()) * 100 +
         static_cast<unsigned>(ymd.day());
}

namespace {
// As the HTTP layer writes answers.
std::string dumpJson(const ordered_json &j) { return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace); }
}  // namespace

Endpoints::Endpoints(const GameConfig &config, Store &store, std::string publicBase, Clock clock)
    : config_(config), store_(store), publicBase_(std::move(publicBase)), clock_(std::move(clock)) {
  PushLimits limits;
  limits.messageBytes = static_cast<std::size_t>(config_.pushMessageLimit);
  limits.dataBytes = static_cast<std::size_t>(config_.pushDataLimit);
  limits.tagsPerDevice = static_cast<std::size_t>(config_.pushTagsPerDevice);
  push_ = std::make_unique<Push>(store_, config_.pushAppKey, clock_, limits);
  std::string settings;
  for (const auto &[key, value] : config_.profile.items()) {
    for (const char *own : {"uid", "token", "item", "rare_item", "is_share", "is_review"}) {
      if (key == own) return;  // profile() replaces the player's value in place: no text form
    }
    settings += ',' + dumpJson(ordered_json(key)) + ':' + dumpJson(value);
  }
  profileSettingsText_ = std::move(settings);
}

const std::vector<std::pair<std::string_view, Endpoints::Handler>> &Endpoints::routes() {
  static const std::vector<std::pair<std::string_view, Handler>> table = {
      {"user/register.php", &Endpoints::registerUser},
      {"user/init.php", &Endpoints::initUser},
      {"user/set_story.php", &Endpoints::setStory},
      {"item/get_item.php", &Endpoints::getItem},
      {"item/consume_unmanaged.php", &Endpoints::consumeUnmanaged},
      {"incentive/share.php", &Endpoints::share},
      {"incentive/review.php", &Endpoints::review},
      {"incentive/reward.php", &Endpoints::reward},
      {"deal/restore.php", &Endpoints::restore},
      {"ads/init.php", &Endpoints::adsInit},
      {"notification/init.php", &Endpoints::notificationInit},
      {"store/list.php", &Endpoints::storeList},
      {"analytics/log.php", &Endpoints::analyticsLog},
      {"analytics/batch.php", &Endpoints::analyticsBatch},
      {"push/register", &Endpoints::pushRegister},
      {"push/tags", &Endpoints::pushTags},
      {"push/delete_tags", &Endpoints::pushDeleteTags},
      {"push/send_tags", &Endpoints::pushSendTags},
      {"transfer/save.php", &Endpoints::saveSnapshot},
      {"transfer/issue.php", &Endpoints::issueTransferCode},
      {"transfer/redeem.php", nullptr},  // needs the peer's address: handled in handle()
  };
  return table;
}

bool Endpoints::known(std::string_view path) {
  for (const auto &[name, handler] : routes()) {
    if (name == path) return true;
  }
  return false;
}

Answer Endpoints::handle(std::string_view path, const Form &form, std::string_view remote) {
  for (const auto &[name, handler] : routes()) {
    if (name != path) continue;
    try {
      if (!handler) return redeemTransferCode(form, remote);
      return (this->*handler)(form);
    } catch (const Unauthorized &) {
      // Status 200: the game's request layer retries anything else, and a retry cannot succeed.
      // The transfer endpoints answer every refusal with its 4xx.
      int status = refusesWithStatus(path) ? 401 : 200;
      if (status == 200 && path == "user/init.php") {
        if (std::optional<Answer> moved = movedAway(form)) return std::move(*moved);
      }
      return Answer{status, ordered_json{{"result", "error"}, {"reason", "unauthorized"}}, {}, std::nullopt, {}};
    }
  }
  throw RequestError(404, "not found");
}

// An address with a scheme is kept; anything else goes directly behind publicBase_, with no slash
// added or removed in between.
std::string Endpoints::absoluteUrl(std::string_view url) const {
  if (url.find("://") != std::string_view::npos) return std::string(url);
  return publicBase_ + std::string(url);
}

// The handlers below that leave out withRewards use no more of the record than id and item.
// initUser() asks for it, and its answer also reports shared and reviewed.
PlayerRecord Endpoints::authenticate(const Form &form, bool withRewards) {
  return sessionPlayer(form, [&](std::int64_t id) { return store_.player(id, withRewards); });
}

ordered_json Endpoints::profile(const PlayerRecord &player, std::string_view token) {
  ordered_json p{{"uid", std::to_string(player.id)}, {"token", token},             {"item", player.item},
                 {"rare_item", 0},                   {"is_share", player.shared}, {"is_review", player.reviewed}};
  // The settings come last and win. ordered_json keeps the insertion order, so a setting named
  // like a player field changes the value but not its place.
  for (const auto &[key, value] : config_.profile.items()) p[key] = value;
  return p;
}

// Writes by hand what initAnswer() would otherwise build as a tree: the same fields in the same
// order. A change to profile() has to be repeated here, or the answer will depend on which route
// produced it.
std::optional<std::string> Endpoints::initText(const PlayerRecord &player, std::string_view token) const {
  if (!profileSettingsText_) return std::nullopt;
  std::string text = R"({"result":"success","type":"init","profile":{"uid":")";
  text.reserve(160 + profileSettingsText_->size());
  text += std::to_string(player.id);
  text += R"(","token":)";
  // Goes through the JSON writer for the quotes and any escaping; the numbers and booleans around
  // it need neither.
  text += dumpJson(ordered_json(token));
  text += R"(,"item":)";
  text += std::to_string(player.item);
  text += R"(,"rare_item":0,"is_share":)";
  text += player.shared ? "true" : "false";
  text += R"(,"is_review":)";
  text += player.reviewed ? "true" : "false";
  text += *profileSettingsText_;
  text += "}}";
  return text;
}

Answer Endpoints::registerUser(const Form &form) {
  form.required("app_ver");
  form.required("platform");
  DeviceFields device = deviceFields(form, "__device_id");
  // A device that had to give its account up sends the old credentials along: when they are still
  // good (the refusal it saw was forged or a slip), the same account comes back, never a new one.
  const auto previousUid = form.optional("previous_uid");
  if (previousUid && form.optional("previous_token")) {
    try {
      PlayerRecord player = sessionPlayer(
          form, [&](std::int64_t id) { return store_.player(id, true); }, "previous_uid", "previous_token");
      std::int64_t now = clock_();
      if (initWrites(player, device, now)) store_.touchPlayer(player.id, device, now);
      return initAnswer(player, form.required("previous_token", 64));
    } catch (const Unauthorized &) {
    } catch (const RequestError &) {
    }
  }
  std::string token = randomHex(kTokenBytes);
  std::int64_t id = store_.createPlayer(sha256Hex(token), config_.startItem, device, clock_());
  PlayerRecord player{id, {}, config_.startItem, 0, device, 0};
  ordered_json body = success();
  body["type"] = "register";
  body["profile"] = profile(player, token);
  // The old account this one stands in for: the game tells the player it was not recovered.
  if (previousUid) body["superseded"] = std::string(*previousUid);
  if (onLaunch_) onLaunch_(id);  // a first launch registers instead of sending init
  return Answer{200, std::move(body), {}, id, {}};
}

// Every launch sends init; it writes only when the device changed or the last sighting is old, so
// that the common case stays a read. A field the request sends replaces the stored one; nothing
// changes when each sent one is stored.
bool Endpoints::initWrites(const PlayerRecord &player, const DeviceFields &device, std::int64_t now) {
  for (auto field : {&DeviceFields::appVer, &DeviceFields::platform, &DeviceFields::model, &DeviceFields::platformVer,
                     &DeviceFields::deviceId}) {
    // A field that was not sent never counts as a change. One sent for the first time does,
    // because a value differs from an empty optional.
    if (device.*field && device.*field != player.device.*field) return true;
  }
  // For a player last seen at 1000, an init at 1299 stays a read and one at 1300 writes.
  return now - player.seenAt >= kSeenResolutionSeconds;
}

Answer Endpoints::initAnswer(const PlayerRecord &player, std::string_view token) {
  if (auto text = initText(player, token)) return Answer{200, {}, std::move(*text), player.id, {}};
  ordered_json body = success();
  body["type"] = "init";
  body["profile"] = profile(player, token);
  return Answer{200, std::move(body), {}, player.id, {}};
}

Answer Endpoints::initUser(const Form &form) {
  DeviceFields device = deviceFields(form, "device_id");
  PlayerRecord player = authenticate(form, true);
  std::int64_t now = clock_();
  if (initWrites(player, device, now)) store_.touchPlayer(player.id, device, now);
  Answer answer = initAnswer(player, form.required("token", 64));
  if (onLaunch_) onLaunch_(player.id);
  return answer;
}

std::optional<Answer> Endpoints::answerFromMemory(std::string_view path, const Form &form) {
  if (!answersFromMemory(path)) return std::nullopt;
  auto id = sessionPlayerId(form);
  if (!id) return std::nullopt;
  // A player not in memory is not known here: a worker reads it.
  return answerWithPlayer(path, form, store_.knownPlayer(*id));
}

std::optional<Answer> Endpoints::answerWithPlayer(std::string_view path, const Form &form,
                                                  std::optional<PlayerRecord> known) {
  if (!answersFromMemory(path)) return std::nullopt;
  try {
    DeviceFields device = deviceFields(form, "device_id");
    PlayerRecord player = sessionPlayer(form, [&](std::int64_t) { return std::move(known); });
    if (initWrites(player, device, clock_())) return std::nullopt;
    Answer answer = initAnswer(player, form.required("token", 64));
    if (onLaunch_) onLaunch_(player.id);
    return answer;
  } catch (...) {
    return std::nullopt;  // a worker answers it, errors included
  }
}

std::optional<std::int64_t> Endpoints::sessionPlayerId(const Form &form) {
  try {
    return sessionKey(form).id;
  } catch (...) {
    return std::nullopt;
  }
}

Answer Endpoints::setStory(const Form &form) {
  // Fields are read ahead of authenticate(), here and in the handlers below, so a form that fails
  // its checks costs no player lookup.
  std::int64_t storyId = form.requiredInteger("story_id", 0, 999);
  PlayerRecord player = authenticate(form);
  store_.unlockStory(player.id, storyId, clock_());
  ordered_json body = success();
  body["story_id"] = storyId;
  return Answer{200, std::move(body), {}, player.id, {}};
}

Answer Endpoints::getItem(const Form &form) {
  form.requiredInteger("product_id", -kProductIdLimit, kProductIdLimit);
  // The session and its deal in one query; a player without an unused token gets one made.
  std::optional<DealState> known;
  PlayerRecord player = sessionPlayer(form, [&](std::int64_t id) -> std::optional<PlayerRecord> {
    auto found = store_.sessionDeal(id);
    if (!found) return std::nullopt;
    known = std::move(found->deal);
    PlayerRecord record;
    record.id = id;
    record.tokenHash = std::move(found->tokenHash);
    return record;
  });
  DealState deal = known && !known->dealToken.empty()
                       ? std::move(*known)
                       : store_.currentDeal(player.id, randomHex(kTokenBytes), clock_());
  ordered_json body = success();
  body["my_item"] = deal.item;
  body["consume_count"] = deal.consumeCount;
  body["deal_token"] = deal.dealToken;
  return Answer{200, std::move(body), {}, player.id, {}};
}

Answer Endpoints::consumeUnmanaged(const Form &form) {
  form.requiredInteger("product_id", -kProductIdLimit, kProductIdLimit);
  std::string_view transactionId = form.requiredToken("transaction_id", kIdLimit);
  std::string_view dealToken = form.requiredToken("deal_token", kIdLimit);
  SessionKey key = sessionKey(form);
  std::string freshToken = randomHex(kTokenBytes);
  std::int64_t now = clock_();
  // The common case in one statement where the store can; anything else (a wrong token, a replay,
  // a refusal) the long way, which changes nothing the first attempt did not.
  std::optional<ConsumeResult> atOnce =
      store_.consumeAtOnce(key.id, sha256Hex(key.token), dealToken, transactionId, freshToken, now);
  std::int64_t playerId = key.id;
  if (!atOnce) playerId = authenticate(form).id;
  ConsumeResult r = atOnce ? std::move(*atOnce) : store_.consume(playerId, dealToken, transactionId, freshToken, now);
  ordered_json body;
  switch (r.kind) {
    case ConsumeResult::Kind::success:
    case ConsumeResult::Kind::replay:
      body = success();
      body["my_item"] = r.item;
      body["consume_count"] = r.consumeCount;
      body["next_deal_token"] = r.nextDealToken;
      break;
    case ConsumeResult::Kind::alreadyUsed:
      body = failure("Fatal error already purchased", r.item);
      break;
    case ConsumeResult::Kind::notEnough:
      body = failure("Fatal error item is not enough", r.item);
      break;
    case ConsumeResult::Kind::unknownToken:
      body = failure("Fatal error unknown deal token", r.item);
      break;
  }
  return Answer{200, std::move(body), {}, playerId, {}};
}

GrantResult Endpoints::grantForSession(const Form &form, const std::string &key, std::int64_t amount, std::int64_t now,
                                       std::int64_t &playerId) {
  SessionKey session = sessionKey(form);
  if (auto g = store_.grantAtOnce(session.id, sha256Hex(session.token), key, amount, now)) {
    playerId = session.id;
    return *g;
  }
  playerId = authenticate(form).id;
  return store_.grantOnce(playerId, key, amount, now);
}

Answer Endpoints::share(const Form &form) {
  auto type = form.optional("type", 128);
  if (!type || type->empty()) {
    PlayerRecord player = authenticate(form);
    return Answer{200, failure("no type", player.item), {}, player.id, {}};
  }
  std::int64_t playerId = 0;
  GrantResult g = grantForSession(form, "share:" + std::string(*type), config_.shareGrant, clock_(), playerId);
  ordered_json body{{"result", g.granted ? "success" : "duplicate"}, {"my_item", g.item}};
  return Answer{200, std::move(body), {}, playerId, {}};
}

Answer Endpoints::review(const Form &form) {
  std::int64_t playerId = 0;
  GrantResult g = grantForSession(form, "review", config_.reviewGrant, clock_(), playerId);
  ordered_json body{{"result", g.granted ? "success" : "duplicate"}, {"my_item", g.item}};
  return Answer{200, std::move(body), {}, playerId, {}};
}

Answer Endpoints::reward(const Form &form) {
  std::int64_t productId = form.requiredInteger("product_id", -kProductIdLimit, kProductIdLimit);
  if (productId != config_.storeReward.at("product_id").get<std::int64_t>()) {
    PlayerRecord player = authenticate(form);
    return Answer{200, failure("unknown product_id", player.item), {}, player.id, {}};
  }
  std::int64_t now = clock_();
  std::string key = "reward:" + std::to_string(productId) + ":" +
                    std::to_string(dayNumber(now, config_.rewardDayUtcOffsetMinutes));
  std::int64_t playerId = 0;
  GrantResult g = grantForSession(form, key, config_.rewardGrant, now, playerId);
  ordered_json body{{"result", g.granted ? "success" : "duplicate"}, {"my_item", g.item}};
  return Answer{200, std::move(body), {}, playerId, {}};
}

Answer Endpoints::restore(const Form &form) {
  form.requiredToken("transaction_id", kIdLimit);
  std::string_view dealToken = form.requiredToken("deal_token", kIdLimit);
  PlayerRecord player = authenticate(form);
  RestoreResult r = store_.restore(player.id, dealToken);
  ordered_json body;
  // Only a foreign token is marked as not deletable, and its answer leaves out the balance. The
  // remaining kinds count as success, with refunded telling whether this was a refund.
  if (r.kind == RestoreResult::Kind::foreign) {
    body = ordered_json{{"result", "fail"}, {"deletable", false}, {"deal_token", dealToken}};
  } else {
    body = ordered_json{{"result", "success"},
                        {"deletable", true},
                        {"deal_token", dealToken},
                        {"refunded", r.kind == RestoreResult::Kind::refunded},
                        {"my_item", r.item}};
  }
  return Answer{200, std::move(body), {}, player.id, {}};
}

Answer Endpoints::adsInit(const Form &form) {
  // The ad configuration is the same for every player and changes nothing, so it needs no token
  // (the game sends none); the fields are still checked.
  for (const char *name : {"language", "ver"}) form.optional(name);
  // A missing platform becomes an empty string, and servesPlatform() decides which slots that
  // matches.
  std::string_view platform = form.optional("platform").value_or("");
  form.optional("uid", 20);
  form.optionalInteger("height", 0, 100000);
  form.optionalInteger("login_num", 0, 1'000'000'000);
  ordered_json ads = ordered_json::array();
  for (const AdSlot &slot : config_.adSlots) {
    if (!slot.servesPlatform(platform)) continue;
    ordered_json entry{{"type", slot.type}, {"service", slot.service}};
    // A slot without an address gets no url field at all, not an empty one.
    if (!slot.url.empty()) entry["url"] = absoluteUrl(slot.url);
    ads.push_back(std::move(entry));
  }
  ordered_json body = success();
  body["hidden_wall"] = config_.hiddenWall;
  body["ads_stage"] = config_.adsStage;
  body["interstitial_stage"] = config_.interstitialStage;
  body["ads_switch"] = config_.adsSwitch;
  body["ads"] = std::move(ads);
  // A copy, because the addresses are made absolute for the answer while config_ keeps them as
  // they were loaded.
  ordered_json share = config_.share;
  for (auto &[type, entry] : share.items()) {
    // Entries of another shape pass through unchanged. The tests run in this order because the
    // later ones need an object that has the key.
    if (entry.is_object() && entry.contains("url") && entry["url"].is_string()) {
      entry["url"] = absoluteUrl(entry["url"].get<std::string>());
    }
  }
  body["share"] = std::move(share);
  return Answer{200, std::move(body), {}, std::nullopt, {}};
}

Answer Endpoints::notificationInit(const Form &form) {
  DeviceFields device = deviceFields(form, "id");
  std::string_view language = form.optional("language").value_or("");
  std::optional<std::string_view> id = form.optional("id", kIdLimit);
  // The random id goes along as a candidate for a device that sends none, so the answer takes the
  // id from the result and not from the form.
  std::string deviceId = store_.registerDevice(id, randomHex(kTokenBytes), device, language, clock_());
  ordered_json tags{{"platform", device.platform.value_or("")},
                    {"language", std::string(language)},
                    {"app_ver", device.appVer.value_or("")}};
  // Configured tags are set last, so one called "language" replaces the value from the request.
  for (const auto &[key, value] : config_.notificationTags.items()) tags[key] = value;
  ordered_json body = success();
  body["id"] = deviceId;
  body["tags"] = std::move(tags);
  body["recovery"] = config_.notificationRecovery;
  body["alert"] = config_.notificationAlert;
  return Answer{200, std::move(body), {}, std::nullopt, {}};
}

Answer Endpoints::storeList(const Form &form) {
  form.optional("platform");
  PlayerRecord player = authenticate(form);
  ordered_json reward = config_.storeReward;
  if (reward.contains("url") && reward["url"].is_string()) {
    reward["url"] = absoluteUrl(reward["url"].get<std::string>());
  }
  ordered_json body = success();
  body["reward"] = std::move(reward);
  return Answer{200, std::move(body), {}, player.id, {}};
}

Answer Endpoints::analyticsBatch(const Form &form) {
  std::string_view batchId = form.requiredToken("batch_id", 64);
  std::string_view text = form.required("events", kBatchBytesLimit);
  auto parsed = nlohmann::json::parse(text, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_array() || parsed.empty()) throw RequestError(400, "invalid field: events");
  if (parsed.size() > kBatchEventsLimit) throw RequestError(413, "too many events");
  std::vector<LoggedEvent> events;
  events.reserve(parsed.size());
  for (const auto &e : parsed) {
    if (!e.is_object() || !e.contains("name") || !e["name"].is_string()) throw RequestError(400, "invalid field: events");
    std::string name = e["name"].get<std::string>();
    if (name.size() > 64 || !isEventName(name)) throw RequestError(400, "invalid field: events");
    std::string params;
    if (e.contains("params") && !e["params"].is_null()) {
      if (!e["params"].is_object()) throw RequestError(400, "invalid field: events");
      params = e["params"].dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
      if (params.size() > 4096) throw RequestError(400, "invalid field: events");
      if (params == "{}") params.clear();
    }
    events.push_back(LoggedEvent{std::move(name), std::move(params)});
  }
  PlayerRecord player = authenticate(form);
  std::int64_t now = clock_();
  std::int64_t offset = config_.rewardDayUtcOffsetMinutes * 60;
  std::int64_t dayStart = (now + offset) / 86400 * 86400 - offset;
  const BatchResult result =
      store_.logEventBatch(player.id, batchId, events, dayStart, config_.analyticsDailyLimit, now);
  if (!result.duplicate && result.stored == 0) {
    return Answer{200, ordered_json{{"result", "fail"}, {"reason", "limit reached"}}, {}, player.id, {}};
  }
  ordered_json body = success();
  body["stored"] = static_cast<std::int64_t>(result.stored);
  if (result.duplicate) body["duplicate"] = true;
  Answer answer{200, std::move(body), {}, player.id, {}};
  for (std::size_t i = 0; i < result.stored; ++i) answer.analyticsEvents.push_back(std::move(events[i].name));
  return answer;
}

Answer Endpoints::analyticsLog(const Form &form) {
  std::string_view name = form.required("name", 64);
  if (!isEventName(name)) throw RequestError(400, "invalid field: name");
  std::string_view params = form.optional("params", 4096).value_or("");
  if (!params.empty()) {
    // With exceptions switched off, a parse error comes back as a discarded value. Only an object
    // passes: "[1]" is valid JSON and is still refused. The store receives the text as it was
    // sent, not the parsed form.
    auto parsed = nlohmann::json::parse(params, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) throw RequestError(400, "invalid field: params");
  }
  PlayerRecord player = authenticate(form);
  std::int64_t now = clock_();
  std::int64_t offset = config_.rewardDayUtcOffsetMinutes * 60;
  // Start of the local day in epoch seconds. With an offset of 32400 and now at 100000, the sum
  // 132400 is cut down to 86400, and taking the offset off again gives 54000, which is local
  // midnight.
  std::int64_t dayStart = (now + offset) / 86400 * 86400 - offset;
  // False means that the day's limit has been reached. That answer carries no event name, unlike
  // the one below, so the two can be told apart without reading the JSON.
  if (!store_.logEvent(player.id, name, params, dayStart, config_.analyticsDailyLimit, now)) {
    return Answer{200, ordered_json{{"result", "fail"}, {"reason", "limit reached"}}, {}, player.id, {}};
  }
  return Answer{200, success(), {}, player.id, std::string(name)};
}

}  // namespace velmora::server
