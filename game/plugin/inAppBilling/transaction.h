// Deal tokens (Plugin.inAppBilling.transaction): each pending use of an item is a file
// "deal/<token>.json" holding {transaction_id, deal_token}, written before the request leaves and
// removed when the server confirms; leftovers are settled with "deal/restore.php" at the next
// start. Only tokens of ASCII letters, digits, "-" and "_" ever become file names.
#pragma once

#include "game/module/json.h"

#include <optional>
#include <string>

namespace velmora::game::transaction {

inline constexpr const char* dir = "deal";

/// Whether a token may become a file name.
bool fileSafe(const std::string& token);

/// SHA-256 hex of time, the 9-digit consume count, the user id and a draw from 0 to 1000000;
/// nothing (the game's -1) without a session user id.
std::optional<std::string> new_(std::int64_t consumeCount);
/// 0 when written, -1 for a token that is not file-safe. Missing arguments are fatal.
int save(const std::optional<std::string>& transactionId, const std::optional<std::string>& dealToken);
void check();
void restore(const std::string& transactionId, const std::string& dealToken);
/// 0 when the file was asked to go, -1 for a token that is not file-safe.
int destroy(const std::string& dealToken);

/// The parts the digest is taken over, in order (exposed so the layout can be pinned).
std::string transactionSeed(std::int64_t time, std::int64_t consumeCount, const std::string& uid,
                            std::int64_t draw);

}  // namespace velmora::game::transaction
