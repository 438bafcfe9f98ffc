/*
 * Builds the game's tables in code and hands out one shared, mutable copy of them. The accessors
 * clamp the stage, so a stage outside the range reads the nearest row or entry instead of running
 * off the table. Changes made through gameConfig() are seen by all its users until
 * resetGameConfig() assigns a freshly built set.
 */
#include "game/module/game_config.h"

#include <algorithm>

namespace velmora::game {

namespace {

GameConfig shipped() {
  GameConfig c;
  const std::string img = "Images/";
  c.story_value = {
      {12, 18, 21, 27, 30},
      {3, 9, 15, 24, 36, 42, 45},
      {6, 18, 27, 36, 47, 57, 72, 84, 90},
      {9, 27, 39, 54, 63, 72, 81, 93, 120, 147, 150},
      {18, 36, 60, 80, 100, 112, 140, 150, 160, 170, 180},
      {18, 30, 45, 70, 90, 110, 130, 150, 170, 200, 210},
      {18, 35, 65, 85, 100, 130, 170, 200, 230, 260, 270},
      {10, 40, 60, 80, 100, 130, 150, 180, 200, 235, 270},
      {18, 45, 70, 100, 120, 140, 175, 200, 240, 280, 300},
      {10, 30, 60, 80, 100, 140, 180, 230, 300, 370, 390},
      {25, 50, 80, 110, 140, 160, 200, 250, 300, 390, 420},
      {30, 80, 120, 150, 200, 250, 300, 350, 400, 460, 500},
      {20, 80, 150, 200, 300, 350, 400, 450, 500, 570, 600},
      {20, 80, 150, 200, 300, 350, 400, 450, 500, 570, 600},
      {9, 75, 150, 300, 400, 475, 550, 650, 750, 880, 900},
      {9, 75, 150, 300, 400, 475, 550, 650, 750, 880, 900},
  };
  // The per-stage vectors start with a filler so that stage n sits at index n; story_value has
  // none and its first row is stage 1.
  c.avatar_src.push_back("");
  for (int n = 1; n <= 16; ++n) c.avatar_src.push_back(img + "avatar/" + std::to_string(n) + ".png");
  c.avatar_src.push_back(img + "avatar/16.png");
  const int chargeBg[16] = {2, 1, 1, 3, 4, 1, 4, 2, 2, 5, 2, 4, 2, 3, 6, 6};
  c.avatar_array.push_back(0);
  c.home_bg.push_back("");
  c.charge_bg.push_back("");
  c.growth_bg.push_back("");
  for (int n = 1; n <= 16; ++n) {
    c.avatar_array.push_back(n);
    c.home_bg.push_back(img + "play/bg/1.jpg");
    // chargeBg is 0-based, unlike the tables being filled: stage 10 reads index 9, which holds 5,
    // and gets "Images/charge/bg/5.jpg".
    c.charge_bg.push_back(img + "charge/bg/" + std::to_string(chargeBg[n - 1]) + ".jpg");
    c.growth_bg.push_back(img + "album/avatar/lock/base.png");
  }
  // The keys are 1, 3 and 5 with gaps between them; looking up 2 with operator[] would insert an
  // empty name into the shared map.
  c.iab_rare_str = {{1, "普通香水"}, {3, "稀有香水"}, {5, "超稀有香水"}};
  c.iab_exp_str = {{1, "普通DVD"}, {2, "经验值2倍DVD"}, {3, "经验值3倍DVD"}};
  // The character's lines, as the content ships them in Json/avatar_comment.json.
  c.avatar_comment = {
      "你今天又去哪儿了？老实交代！",
      "刚才那条消息是谁发的？",
      "哼，我才没有在等你呢。",
      "不许对别的女生笑得那么开心！",
      "我饿了，要吃草莓蛋糕。",
      "你是不是觉得我很烦？……不许点头！",
      "今天也要好好照顾我哦❤",
      "团子又蹭你了？它是女生吧！",
      "我长高了吗？你看清楚一点！",
      "以前的事……我才没有记得那么清楚。",
      "不许偷看手机，先看我！",
      "你的眼睛只能看着我。",
      "哼，不理你了！",
      "药水要好好收集，不许偷懒！",
      "你刚刚是不是叹气了？",
      "今天的天气，和我的心情一样好。",
      "我才不是吃醋，只是有点在意。",
      "快夸我！现在就夸！",
      "别走太远，我会担心的。",
      "要是你敢忘了我，我就哭给你看。",
      "陪我说说话嘛，好无聊。",
      "许晴是谁？名字还挺好听的嘛……",
      "你做饭的样子，还算及格。",
      "今天也辛苦啦，抱抱你❤",
      "别以为我变小了就好欺负！",
      "我会努力长大的，你等着瞧。",
      "讨厌……不对，是有一点点喜欢。",
      "我数到三，你要对我笑。一、二……",
      "下雨了记得带伞，笨蛋。",
      "我们以前常去的那家店还在吗？",
      "你在看什么？那边有什么好看的？",
      "糖婆婆说我长得很快呢。",
      "不准加班到那么晚！",
      "以后也要一直在一起，好不好❤",
      "喂，你有没有在听我说话？",
  };
  return c;
}

}  // namespace

const std::vector<int>& GameConfig::storyRow(int stage) const {
  // The upper bound is the number of rows, not max_stage: with 16 rows, stage 0 reads row 1 and
  // stage 20 reads row 16. The table must have at least one row, since clamp needs a bound of 1 or
  // more.
  int clamped = std::clamp(stage, 1, static_cast<int>(story_value.size()));
  return story_value[static_cast<std::size_t>(clamped - 1)];
}

// Stage 1 gives 30, the end of its row. A row rewritten at run time must keep its limit last and
// must not be empty.
int GameConfig::storyLimit(int stage) const { return storyRow(stage).back(); }

const std::string& GameConfig::perStage(const std::vector<std::string>& table, int stage) {
  // The filler at index 0 is not counted: 17 entries clamp to 1..16, and avatar_src with 18
  // entries also accepts 17. A table needs the filler and at least one real entry.
  int clamped = std::clamp(stage, 1, static_cast<int>(table.size()) - 1);
  return table[static_cast<std::size_t>(clamped)];
}

GameConfig& gameConfig() {
  static GameConfig config = shipped();
  return config;
}

// Assigns into the same object, so a reference to the config itself stays valid, but references to
// rows or strings inside it should be fetched again.
void resetGameConfig() { gameConfig() = shipped(); }

}  // namespace velmora::game
