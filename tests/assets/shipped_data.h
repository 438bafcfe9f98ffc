// What the asset checks know about the game: the shipped files in the built resource folder and the
// game tables that turn data into picture paths. The tables come from the game's own configuration
// when the game library is part of the build, so the checks follow the game instead of a copy.
#pragma once

#include <nlohmann/json.hpp>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace velmora::assets_test {

/// The built resource folder ("Images/", "Audio/", "Json/" …).
std::filesystem::path resourceDir();

/// Parses "Json/<name>" from the resource folder; a parse error or a missing file fails the test that
/// asked, with the reason, and returns null.
nlohmann::json loadJson(const std::string& name);

struct Tables {
  int maxStage = 0;
  /// Row s-1 is stage s: the short-story thresholds, then the meter limit.
  std::vector<std::vector<int>> storyValue;
  /// Picture paths under the resource folder; per-stage tables hold entry n at index n (0 unused).
  std::vector<std::string> avatarSrc, homeBg, chargeBg, growthBg;
  std::vector<int> avatarArray;
  int secondIconId = 0;  // confirmed at the start of stage 16 in lap 2
  int thirdIconId = 0;   // … in lap 3
  /// The character's lines as the game holds them (empty without the game library, or when the game
  /// reads them from "Json/avatar_comment.json").
  std::vector<std::string> avatarComment;
};

const Tables& tables();

/// The player's level while playing `stage` in `lap`: it starts at 1 and every cleared stage adds one,
/// including the 16th, after which the next lap begins again at stage 1.
int levelAt(int lap, int stage, int maxStage);

/// The draw pool the icon model builds for a stage and player level: icons in list order, each once
/// per matching `static` entry.
std::vector<const nlohmann::json*> drawPool(const nlohmann::json& icons, int stage, int level);

/// A JSON value the game reads as a number: a number, or text holding one.
std::optional<double> asNumber(const nlohmann::json& value);

/// Number of Unicode characters of a UTF-8 text.
size_t characters(const std::string& utf8);

}  // namespace velmora::assets_test
