// The shape of a player's saved progress: one JSON object whose keys are the names of the game's
// progress documents and whose values are those documents, each held to the rule the game's own
// document reader applies to it. Anything else (another name, a cache, a deal file, a document of
// the wrong shape) is refused before it can replace a stored snapshot.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace velmora::server {

/// Longest snapshot taken, as JSON text.
inline constexpr std::size_t kSnapshotLimit = 256 * 1024;

/// Why `documents` is not a snapshot the game could restore, or nullopt when it is one.
std::optional<std::string> snapshotProblem(const nlohmann::json &documents);

}  // namespace velmora::server
