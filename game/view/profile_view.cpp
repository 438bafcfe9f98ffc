#include "game/view/profile_view.h"

#include "game/controller/playerInfo.h"
#include "game/model/avatar_model.h"
#include "game/model/doll_model.h"
#include "game/model/progress_model.h"
#include "game/model/story_model.h"
#include "game/model/user_model.h"
#include "game/module/game_config.h"
#include "game/module/library.h"
#include "game/module/main_config.h"
#include "game/module/package.h"
#include "game/module/platform.h"
#include "game/view/anchored_image.h"
#include "game/view/transfer_entry_view.h"
#include "game/view/view_kit.h"

#include <velmora/engine/platform.h>
#include <velmora/engine/transition.h>
#include <velmora/engine/wall_clock.h>

#include <cstdio>

namespace velmora::game {

namespace {

constexpr double kPanelY = 500;
constexpr double kPanelHeight = 720;  // the shipped panel, when its picture is missing

// Cuts a number to its whole part, toward zero, so 12.7 counts as 12. A value that toNumber()
// cannot turn into a number shows as "0".
std::string wholeText(const Json& value) {
  std::optional<Json> number = toNumber(value);
  return number ? toText(*toNumber(Json(static_cast<std::int64_t>(number->get<double>())))) : "0";
}

// The player's field holds a key into names. An unknown key takes the entry with the lowest key,
// because std::map is ordered; an empty map gives an empty text.
std::string boosterName(const std::map<int, std::string>& names, const char* key) {
  auto it = names.find(static_cast<int>(playerInfo().integer(key, 1)));
  if (it != names.end()) return it->second;
  return names.empty() ? std::string() : names.begin()->second;
}

}  // namespace

ProfileView& profile_view() { return package::loaded<ProfileView>(); }

// The divisor stays 3 even when a part has no count: 5 of 10, 1 of 4 and 0 of 0 give (0.5 + 0.25 +
// 0) / 3 * 100, shown as "25.0". Nothing caps the result at 100.
std::string ProfileView::completion(double icons, double iconCount, double stories, double storyCount, double stages,
                                    double stageCount) {
  auto part = [](double n, double total) { return total > 0 ? n / total : 0.0; };
  double percent = (part(icons, iconCount) + part(stories, storyCount) + part(stages, stageCount)) / 3 * 100;
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%3.1f", percent);
  return buffer;
}

engine::GroupPtr ProfileView::create() {
  if (group) return group;
  const MainConfig& config = mainConfig();
  const double W = config._W;
  const double H = config._H;

  group = display().newGroup();
  group->name = "profile_view";
  veil = createBlackFilter(0, 0, W, H, group, engine::Color{0, 0, 0, 200});
  veil->alpha = 0;
  transitions().to(veil, engine::TransitionDef{.time = slideMs, .alpha = 230.0 / 255.0, .easing = engine::Easing::outBack});

  panel = display().newGroup(group);
  panel->name = "profile_panel";
  engine::DisplayObjectPtr background = newCentredImage(panel, config.ImgDir + "profile/bg.png", W / 2, kPanelY);
  double height = background->height > 0 ? background->height : kPanelHeight;
  double top = kPanelY - height / 2;
  double bottom = kPanelY + height / 2;
  double centre = kPanelY;

  std::shared_ptr<engine::Text> rarity =
      newLabel(panel, LabelDef{.text = wholeText(field(playerInfoData(), "rarity")), .x = W / 2 - 50, .y = top + 52});
  rarity->name = "profile_rarity";
  narrow(*rarity, 0.8);

  DollModel& icons = doll_model();
  StoryModel& stories = story_model();
  AvatarModel& stages = avatar_model();
  std::string done = completion(icons.getCheckNum(), static_cast<double>(icons.original_data.size()),
                                stories.getCheckNum(), stories.dataNum, stages.getUnlockNum(), stages.dataNum);
  std::shared_ptr<engine::Text> complete = newLabel(panel, LabelDef{.text = done, .x = W / 2 + 210, .y = top + 52});
  complete->name = "profile_completion";
  narrow(*complete, 0.8);

  figure = newChargeAvatar();
  engine::GroupPtr player = figure->create(panel);
  figure->cancel();
  player->x = W / 2 + 130;
  player->y = centre - 30;
  player->xScale = -1;

  std::shared_ptr<engine::Text> item =
      newLabel(panel, LabelDef{.text = wholeText(field(userInfoData(), "item")), .x = W / 2 - 132, .y = centre - 70});
  item->name = "profile_item";
  narrow(*item, 0.8);
  std::shared_ptr<engine::Text> rare =
      newLabel(panel, LabelDef{.text = boosterName(gameConfig().iab_rare_str, "iab_rare"), .x = W / 2 - 132, .y = centre + 25});
  rare->name = "profile_rare";
  shrinkToFit(*rare, 144);
  std::shared_ptr<engine::Text> exp =
      newLabel(panel, LabelDef{.text = boosterName(gameConfig().iab_exp_str, "iab_exp"), .x = W / 2 - 132, .y = centre + 130});
  exp->name = "profile_exp";
  shrinkToFit(*exp, 144);

  newTouchArea(panel, *this, tapEvent, "twitter", W / 2 + 50, bottom - 145, 160, 80);
  newTouchArea(panel, *this, tapEvent, "line", W / 2 + 210, bottom - 145, 160, 80);
  newTouchArea(panel, *this, tapEvent, "back", W / 2, bottom - 25, 200, 100);

  // Below the panel: moving the progress to another device.
  newPlateButton(panel, *this, tapEvent, "transfer", "数据继承", W / 2, bottom + 60, 300, 80,
                 engine::Color{232, 96, 140, 255});
  transferCode = newLabel(panel, LabelDef{.text = "", .x = W / 2, .y = bottom + 140, .size = 48,
                                          .color = engine::Color{255, 255, 255, 255}});
  transferCode->name = "profile_transfer_code";
  transferExpiry = newLabel(panel, LabelDef{.text = "", .x = W / 2, .y = bottom + 192, .size = 24,
                                            .color = engine::Color{255, 255, 255, 255}});
  transferExpiry->name = "profile_transfer_expiry";

  panel->y = -slide;
  engine::TransitionDef down{.time = slideMs, .y = 0.0};
  down.onComplete = [this](const engine::DisplayObjectPtr&) { dispatchEvent(Event{"profile_view-create-finish"}); };
  transitions().to(panel, std::move(down));
  return group;
}

std::string ProfileView::expiryText(std::int64_t expiresAt) {
  engine::LocalDate d = wallClock().date(expiresAt);
  char buffer[96];
  std::snprintf(buffer, sizeof buffer, "有效期至 %04d/%02d/%02d %02d:%02d（仅限使用一次）", d.year, d.month, d.day, d.hour,
                d.min);
  return buffer;
}

void ProfileView::showCode(const std::string& code, std::int64_t expiresAt) {
  if (!group) return;
  transferCode->setText("继承码 " + ProgressModel::shownCode(code));
  transferExpiry->setText(expiryText(expiresAt));
}

void ProfileView::destroy() {
  if (!group) return;
  engine::GroupPtr closing = group;
  std::shared_ptr<ChargeAvatar> walking = figure;
  transitions().to(veil, engine::TransitionDef{.time = slideMs, .alpha = 0.0});
  engine::TransitionDef up{.time = slideMs, .y = -slide};
  up.onComplete = [closing, walking](const engine::DisplayObjectPtr&) {
    if (walking) walking->destroy();
    closing->removeSelf();
  };
  transitions().to(panel, std::move(up));
  group = nullptr;
  veil = nullptr;
  panel = nullptr;
  figure = nullptr;
  transferCode = nullptr;
  transferExpiry = nullptr;
}

}  // namespace velmora::game
