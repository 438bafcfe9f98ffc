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
    c.charge_bg.push_back(img + "charge/bg/" + std::to_string(chargeBg[n - 1]) + ".jpg");
    c.growth_bg.push_back(img + "album/avatar/lock/base.png");
  }
  c.iab_rare_str = {{1, "普通香水"}, {3, "稀有香水"}, {5, "超稀有香水"}};
  c.iab_exp_str = {{1, "普通DVD"}, {2, "经验值2倍DVD"}, {3, "经验值3倍DVD"}};
  c.avatar_comment = {
      "你今天又去哪儿了？",
      "别以为我会一直等你。",
      "哼，我才没有想你呢。",
      "你刚才在看谁？老实交代！",
      "又来了？真拿你没办法。",
      "我只是碰巧路过而已。",
      "不许对别人那么温柔！",
      "今天的我，可爱吗？",
      "手机里那个名字是谁？",
      "你要是敢走，我就哭给你看。",
      "我们分手了，可你还是我的。",
      "快说，你最喜欢的是谁？",
      "哼，才不理你呢！",
      "给我好好收集图标哦。",
      "累了吧？休息一下也可以。",
      "只许看我一个人。",
      "你迟到了整整三分钟！",
      "我做了便当，才不是给你的。",
      "别的女生送的东西，扔掉。",
      "陪我再待一会儿嘛❤",
      "今天也要想着我哦❤",
      "你的眼睛只能看着我❤",
      "下雨了，你带伞了吗？",
      "我把你的照片设成了壁纸。",
      "笨蛋，笨蛋，大笨蛋！",
      "这次就原谅你吧。",
      "你是不是又在偷懒？",
      "我才不会吃醋呢，才不会。",
      "说好了，明天还要来哦。",
      "再不理我，我就生气了。",
      "你知道我等了多久吗？",
      "我已经不是以前的我了。",
      "偶尔夸夸我也可以的。",
      "你的秘密，我全都知道。",
      "晚安之前，要先跟我说。",
  };
  return c;
}

}  // namespace

const std::vector<int>& GameConfig::storyRow(int stage) const {
  int clamped = std::clamp(stage, 1, static_cast<int>(story_value.size()));
  return story_value[static_cast<std::size_t>(clamped - 1)];
}

int GameConfig::storyLimit(int stage) const { return storyRow(stage).back(); }

const std::string& GameConfig::perStage(const std::vector<std::string>& table, int stage) {
  int clamped = std::clamp(stage, 1, static_cast<int>(table.size()) - 1);
  return table[static_cast<std::size_t>(clamped)];
}

GameConfig& gameConfig() {
  static GameConfig config = shipped();
  return config;
}

void resetGameConfig() { gameConfig() = shipped(); }

}  // namespace velmora::game
