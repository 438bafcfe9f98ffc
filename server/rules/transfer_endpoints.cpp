// Progress that follows the player: the saved snapshot of the game's progress documents and the
// one-time transfer code that moves it, with the player's identity, to another device.
#include "server/rules/endpoints.h"
#include "server/rules/snapshot.h"

#include "server/http/auth.h"

#include <string>

namespace velmora::server {
namespace {

using nlohmann::ordered_json;

// No look-alikes: no 0/O, no 1/I/L.
constexpr std::string_view kCodeAlphabet = "23456789ABCDEFGHJKMNPQRSTUVWXYZ";
constexpr std::size_t kCodeLength = 8;
constexpr std::int64_t kCodeSeconds = 24 * 60 * 60;
constexpr std::int64_t kTryWindowSeconds = 60;
constexpr std::int64_t kTriesPerWindow = 5;
constexpr std::size_t kClaimLimit = 64;

Answer refusal(int status, std::string_view reason, std::optional<std::int64_t> uid) {
  return Answer{status, ordered_json{{"result", "error"}, {"reason", reason}}, {}, uid, {}};
}

// A code as the player may type it: lower case, with a dash or blanks between its halves.
std::optional<std::string> normalCode(std::string_view typed) {
  std::string code;
  for (char ch : typed) {
    if (ch == '-' || ch == ' ') continue;
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    if (kCodeAlphabet.find(ch) == std::string_view::npos) return std::nullopt;
    code += ch;
  }
  if (code.size() != kCodeLength) return std::nullopt;
  return code;
}

// Uniform over the alphabet: random bytes at or above the largest multiple of its size are drawn again.
std::string freshCode() {
  constexpr unsigned kCut = 256 / kCodeAlphabet.size() * kCodeAlphabet.size();
  std::string code;
  while (code.size() < kCodeLength) {
    std::string hex = randomHex(16);
    for (std::size_t i = 0; i + 1 < hex.size() && code.size() < kCodeLength; i += 2) {
      unsigned byte = static_cast<unsigned>(std::stoul(hex.substr(i, 2), nullptr, 16));
      if (byte < kCut) code += kCodeAlphabet[byte % kCodeAlphabet.size()];
    }
  }
  return code;
}

}  // namespace

bool Endpoints::refusesWithStatus(std::string_view path) { return path.substr(0, 9) == "transfer/"; }

Answer Endpoints::saveSnapshot(const Form &form) {
  std::int64_t replaces = form.requiredInteger("version", 0, std::int64_t{1} << 53);
  std::string_view text = form.required("documents", kSnapshotLimit);
  nlohmann::json documents = nlohmann::json::parse(text, nullptr, false);
  if (documents.is_discarded()) throw RequestError(400, "invalid field: documents (not JSON)");
  if (auto problem = snapshotProblem(documents)) throw RequestError(400, "invalid field: documents (" + *problem + ")");
  PlayerRecord player = authenticate(form);
  SaveSnapshotResult saved = store_.saveSnapshot(player.id, replaces, text, clock_());
  if (!saved.saved) {
    // An older snapshot (another device's, or a late retry) never replaces a newer one.
    Answer answer = refusal(409, "stale snapshot", player.id);
    answer.body["version"] = saved.version;
    return answer;
  }
  ordered_json body{{"result", "success"}, {"version", saved.version}};
  return Answer{200, std::move(body), {}, player.id, {}};
}

Answer Endpoints::issueTransferCode(const Form &form) {
  PlayerRecord player = authenticate(form);
  std::optional<SnapshotRecord> stored = store_.snapshot(player.id);
  if (!stored) return refusal(409, "no snapshot", player.id);
  std::int64_t now = clock_();
  std::string code = freshCode();
  store_.issueTransferCode(player.id, sha256Hex(code), now, now + kCodeSeconds);
  ordered_json body{{"result", "success"},
                    {"code", code},
                    {"expires_at", now + kCodeSeconds},
                    {"expires_in", kCodeSeconds},
                    {"version", stored->version}};
  return Answer{200, std::move(body), {}, player.id, {}};
}

Answer Endpoints::redeemTransferCode(const Form &form, std::string_view remote) {
  std::string_view typed = form.required("code", 64);
  std::string_view claim = form.optional("claim", kClaimLimit).value_or("");
  PlayerRecord requester = authenticate(form);
  std::optional<std::string> code = normalCode(typed);
  if (!code) throw RequestError(400, "invalid field: code");

  // Wrong tries are counted per address and per player, in the database, so that every server
  // on one database counts alike.
  std::int64_t now = clock_();
  std::int64_t since = now - kTryWindowSeconds;
  std::vector<std::string> keys{"player:" + std::to_string(requester.id)};
  if (!remote.empty()) keys.push_back("address:" + std::string(remote));
  std::int64_t wait = 0;
  for (const std::string &key : keys) {
    auto [count, oldest] = store_.transferTries(key, since, now);
    if (count >= kTriesPerWindow) wait = std::max(wait, oldest + kTryWindowSeconds - now + 1);
  }
  if (wait > 0) {
    Answer answer = refusal(429, "too many tries", requester.id);
    answer.body["retry_after"] = wait;
    return answer;
  }

  std::string token = randomHex(16);
  std::string claimHash = claim.empty() ? std::string() : sha256Hex(claim);
  RedeemResult result = store_.redeemTransferCode(sha256Hex(*code), claimHash, sha256Hex(token), requester.id, now);
  switch (result.kind) {
    case RedeemResult::Kind::redeemed: break;
    case RedeemResult::Kind::own: return refusal(409, "own code", requester.id);
    case RedeemResult::Kind::unknown:
    case RedeemResult::Kind::expired:
    case RedeemResult::Kind::used: {
      store_.countTransferTry(keys, now, since);
      if (result.kind == RedeemResult::Kind::expired) return refusal(410, "code expired", requester.id);
      if (result.kind == RedeemResult::Kind::used) return refusal(410, "code used", requester.id);
      return refusal(404, "wrong code", requester.id);
    }
  }
  std::optional<PlayerRecord> moved = store_.player(result.player, true);
  if (!moved) throw StoreError("no player " + std::to_string(result.player));
  ordered_json body{{"result", "success"}, {"type", "transfer"}, {"profile", profile(*moved, token)}};
  if (result.snapshot) {
    nlohmann::ordered_json documents = nlohmann::ordered_json::parse(result.snapshot->documents, nullptr, false);
    body["snapshot"] = ordered_json{{"version", result.snapshot->version}, {"documents", std::move(documents)}};
  }
  return Answer{200, std::move(body), {}, moved->id, {}};
}

std::optional<Answer> Endpoints::movedAway(const Form &form) {
  std::optional<std::string_view> uid = form.optional("uid", 20);
  std::optional<std::string_view> token = form.optional("token", 64);
  if (!uid || !token) return std::nullopt;
  std::optional<std::int64_t> player = store_.retiredToken(sha256Hex(*token));
  if (!player || std::to_string(*player) != *uid) return std::nullopt;
  return Answer{200, ordered_json{{"result", "error"}, {"reason", "moved"}}, {}, std::nullopt, {}};
}

}  // namespace velmora::server
