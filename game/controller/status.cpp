/*
 * Builds the status plate with its three numbers and progress bar, and keeps pointers to the parts
 * so that reload can rewrite them in place. newStatus lays everything out, inserts the group into
 * its parent and ends with a reload, which sets the bar's first fill. The numbers come from the
 * player record, with fallbacks for absent entries, while the bar is scaled by the shared meter.
 */
#include "game/controller/status.h"

#include "game/controller/playerInfo.h"
#include "game/controller/point.h"
#include "game/controller/sound.h"
#include "game/module/display.h"
#include "game/module/main_config.h"
#include "game/module/package.h"
#include "game/module/platform.h"

#include <algorithm>

namespace velmora::game {

Status& status() { return package::loaded<Status>(); }

void alignNumber(DigitNumber& number, double x, double y, bool rightAligned) {
  // A centred row is moved by half its width: 40 wide at x = 180, left-aligned, it is centred at
  // 200. The width follows the digits, so each text change needs a new call.
  double half = number.row ? number.row->contentWidth() / 2 : 0;
  number.group->x = rightAligned ? x - half : x + half;
  number.group->y = y;
}

namespace {

Json recordNumber(const std::string& key, double fallback) {
  std::optional<Json> value = toNumber(field(playerInfoData(), key));
  return value ? *value : *toNumber(Json(fallback));
}

}  // namespace

engine::GroupPtr Status::newStatus(const StatusOptions& options) {
  const std::string& img = mainConfig().ImgDir;
  group = display().newGroup();
  engine::DisplayObjectPtr plate = newImage(group, img + "status/status.png");
  plate->name = "status";
  plate->addEventListener("tap", [this](const engine::TouchEvent& event) {
    sound().play("push");
    Event tapped("status-tapEventListener", Json{{"value", Json()}});
    tapped.target = event.target;
    dispatchEvent(tapped);
    return true;
  });
  plate->addEventListener("touch", [](const engine::TouchEvent&) { return true; });

  // Only drawn here: reload leaves the level alone, so a new level shows with the next newStatus.
  level = newNumberImage(group, recordNumber("level", 13), img + "badge", 235, 32);
  limit = newNumberImage(group, recordNumber("strength_limit", 100), img + "number", 180, 63);
  alignNumber(*limit, 180, 63, false);
  count = newNumberImage(group, recordNumber("strength", 30), img + "number", 150, 63);
  alignNumber(*count, 150, 63, true);

  bar = newProgressBar();
  barGroup = bar->createProgressBar(ProgressBarOptions{
      .width = options.width,
      .height = options.height,
      .leftImage = options.leftImage.value_or(img + "status/left.png"),
      .centerImage = options.centerImage.value_or(img + "status/metor.png"),
      .rightImage = options.rightImage.value_or(img + "status/right.png"),
      .y = options.y,
      .group = group,
  });
  barGroup->x = 20;

  group->anchorChildren = true;
  if (options.group) options.group->insert(group);
  const PointMeter& meter = strength();
  // The meter's live value wins; the record's is used while the meter has none.
  reload(meter.point ? Json(*meter.point) : recordNumber("strength", 30));
  return group;
}

void Status::reload(const Json& value) {
  if (!group) return;
  // A value that is not a number is shown as 0, which hides the bar.
  double shown = toNumber(value).value_or(Json(0)).get<double>();
  limit->text(recordNumber("strength_limit", 100));
  alignNumber(*limit, 180, 63, false);
  count->text(*toNumber(Json(shown)));
  alignNumber(*count, 150, 63, true);
  if (shown == 0) {
    barGroup->isVisible = false;
  } else {
    barGroup->isVisible = true;
    // The fill uses the meter's limit, but the printed limit is the record's strength_limit. Code
    // that changes one must change the other, as StartScene::sessionReady does.
    bar->reloadProgressBar(shown, strength().limit);
  }
}

}  // namespace velmora::game
