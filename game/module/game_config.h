// The game tables (Module.game_config): stage thresholds, per-stage pictures, charge screen
// constants, booster names and the character's lines. Tables indexed by stage are 1-based through
// the accessors; test mode rewrites story_value and charge_helper_interval at run time.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace velmora::game {

struct GameConfig {
  int max_stage = 16;
  /// Row s-1 holds stage s: the short-story thresholds, then the meter limit last.
  std::vector<std::vector<int>> story_value;
  /// Entries 1..17 (index 0 unused); entry 17 repeats 16.
  std::vector<std::string> avatar_src;
  std::vector<int> avatar_array;
  std::vector<std::string> home_bg;
  std::vector<std::string> charge_bg;
  std::vector<std::string> growth_bg;
  int charge_icon_num = 10;
  int charge_icon_point = 3;
  std::string charge_icon_name = "图标";
  std::string charge_potion_name = "回复饮料";
  int charge_helper_interval = 300;
  int charge_second_icon_id = 25;
  int charge_third_icon_id = 20;
  std::map<int, std::string> iab_rare_str;
  std::map<int, std::string> iab_exp_str;
  std::vector<std::string> avatar_comment;

  /// The thresholds of stage s (clamped to 1..max_stage).
  const std::vector<int>& storyRow(int stage) const;
  /// The meter limit of stage s: the last value of its row.
  int storyLimit(int stage) const;
  /// entry n of a 1-based per-stage table, clamped to the table.
  static const std::string& perStage(const std::vector<std::string>& table, int stage);
};

/// The process-wide tables, built with the shipped values on first use.
GameConfig& gameConfig();
/// Puts the shipped values back (a new launch; tests).
void resetGameConfig();

}  // namespace velmora::game
