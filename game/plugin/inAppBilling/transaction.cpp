/*
 * Keeps pending deals on disk so that they can be settled after a restart. An id comes from new_,
 * save files it together with its token, and check later walks the directory and hands each file
 * that decodes to a deal to restore. There the server's answer decides whether destroy deletes the
 * file. No deal is held in memory: the directory itself is the record.
 */
#include "game/plugin/inAppBilling/transaction.h"

#include "game/model/user_model.h"
#include "game/module/library.h"
#include "game/module/main_config.h"
#include "game/module/network.h"
#include "game/module/platform.h"
#include "game/module/print.h"
#include "game/module/random.h"

#include <velmora/engine/digest.h>
#include <velmora/engine/fatal.h>
#include <velmora/engine/wall_clock.h>

#include <cstdio>

namespace velmora::game::transaction {

namespace {

std::string fileOf(const std::string& token) { return std::string(dir) + "/" + token + ".json"; }

void refuse(const std::string& token) {
  VPRINT("deal token '" + token + "' is not file-safe: letters, digits, - and _ only");
}

}  // namespace

// Works as an allow-list: "a/b", ".." and "a.json" fail because "/" and "." are not on it. Both
// save and destroy ask here before they build a path from a token.
bool fileSafe(const std::string& token) {
  if (token.empty()) return false;
  for (char c : token) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

// Time 1700000000, count 12, user "345" and draw 678 give "1700000000" + "000000012" + "345" +
// "678". The padding is a minimum width, so a count of more than nine digits is written in full.
std::string transactionSeed(std::int64_t time, std::int64_t consumeCount, const std::string& uid,
                            std::int64_t draw) {
  char count[32];
  std::snprintf(count, sizeof count, "%09lld", static_cast<long long>(consumeCount));
  return std::to_string(time) + count + uid + std::to_string(draw);
}

std::optional<std::string> new_(std::int64_t consumeCount) {
  const Json& uid = field(userInfoData(), "id");
  if (uid.is_null()) return std::nullopt;
  std::string seed = transactionSeed(wallClock().time(), consumeCount, toText(uid), random::between(0, 1000000));
  return engine::sha256Hex(seed);
}

int save(const std::optional<std::string>& transactionId, const std::optional<std::string>& dealToken) {
  if (!transactionId) engine::fatal("ERROR : not found transaction_id!");
  if (!dealToken) engine::fatal("ERROR : not found deal_token!");
  // A refused token returns before the write, so -1 means that no file exists for check to find
  // later.
  if (!fileSafe(*dealToken)) {
    refuse(*dealToken);
    return -1;
  }
  writeText(fileOf(*dealToken), json::encode(Json{{"transaction_id", *transactionId}, {"deal_token", *dealToken}}));
  return 0;
}

void check() {
  // A missing directory means no deal was filed, so there is nothing to restore.
  if (!existsDirectory(std::string(dir))) {
    createDirectory(std::string(dir));
    return;
  }
  for (const std::string& name : listDocuments(dir)) {
    if (name == "." || name == ".." || name == ".DS_Store") continue;
    std::optional<std::string> text = readText(std::string(dir) + "/" + name);
    if (!text) continue;
    std::optional<Json> deal = json::decode(*text);
    // A file that is not a deal (damaged, or put there by hand) stays for someone to look at.
    if (!deal || !field(*deal, "transaction_id").is_string() || !field(*deal, "deal_token").is_string()) {
      VPRINT("transaction.check: not a deal file", name);
      continue;
    }
    restore(field(*deal, "transaction_id").get<std::string>(), field(*deal, "deal_token").get<std::string>());
  }
}

void restore(const std::string& transactionId, const std::string& dealToken) {
  Json fields = user_model().sessionFields();
  fields["transaction_id"] = transactionId;
  fields["deal_token"] = dealToken;
  fnetwork().request(mainConfig().urlBase + "deal/restore.php", "POST",
                     [](const NetworkEvent& event) {
                       // An answer that does not decode, is not an object or has no truthy
                       // "deletable" leaves the file where it is, and the next check asks again.
                       std::optional<Json> answer = json::decode(event.response);
                       if (!answer || !answer->is_object()) return;
                       if (!truthy(field(*answer, "deletable"))) return;
                       // The token to delete is the one the server names, not the one that was
                       // sent, so it passes through the check in destroy before it becomes a file
                       // name.
                       const Json& token = field(*answer, "deal_token");
                       if (token.is_string()) destroy(token.get<std::string>());
                     },
                     fields);
}

int destroy(const std::string& dealToken) {
  if (!fileSafe(dealToken)) {
    refuse(dealToken);
    return -1;
  }
  deleteDocument(dealToken + ".json", std::string(dir));
  return 0;
}

}  // namespace velmora::game::transaction
