/*
 * Builds a popup for one icon record, keeps its two frames flipping while it is shown, and fades
 * it out on closing. The group pointer doubles as the shown flag: create() returns early while it
 * is set, and the frame steps stop once destroy() clears it. The flipping is a chain of single
 * timers: turn() and backToFirst() each schedule the next step through later(), which keeps the
 * pending one in timer_.
 */
#include "game/view/museum_view.h"

#include "game/module/display.h"
#include "game/module/library.h"
#include "game/module/main_config.h"
#include "game/module/package.h"
#include "game/module/platform.h"
#include "game/module/random.h"
#include "game/view/anchored_image.h"
#include "game/view/view_kit.h"

#include <velmora/engine/platform.h>
#include <velmora/engine/transition.h>

namespace velmora::game {

namespace {

constexpr double kPopupHeight = 840;  // the shipped panel, when its picture is missing

// The record's field, or the placeholder when it is missing.
Json shown(const Json& record, const char* key, const Json& placeholder) {
  // Null and the empty string give the placeholder, while zero passes through: a num of 0 is kept
  // and does not become 10.
  const Json& value = field(record, key);
  if (value.is_null() || (value.is_string() && value.get<std::string>().empty())) return placeholder;
  return value;
}

}  // namespace

MuseumView& museum_view() { return package::loaded<MuseumView>(); }

MuseumView::~MuseumView() {
  // The pending callback captures this, so it must not outlive the view.
  if (hasPlatform()) timers().cancel(timer_);
}

engine::GroupPtr MuseumView::create(const Json& record) {
  if (group) return group;
  const MainConfig& config = mainConfig();
  const double W = config._W;
  const double H = config._H;
  const std::string& img = config.ImgDir;
  // Kept as text because it is both the printed number and the folder name of the frames.
  std::string id = toText(shown(record, "id", 1));

  group = display().newGroup();
  group->name = "museum_view";
  createBlackFilter(0, 0, W, H, group, engine::Color{0, 0, 0, 200});
  CentredLayer layer = newCentredLayer(group);
  engine::GroupPtr body = layer.inner;
  popup = newCentredImage(body, img + "album/doll/popup.png", W / 2, H / 2 + 50);
  popup->name = "museum_popup";
  // The layout below hangs on these edges. With the fallback of 840 the top is H / 2 + 50 - 420 =
  // H / 2 - 370 and the bottom is H / 2 + 470.
  double height = popup->height > 0 ? popup->height : kPopupHeight;
  double centre = H / 2 + 50;
  double top = centre - height / 2;
  double bottom = centre + height / 2;

  std::shared_ptr<engine::Text> number = newLabel(body, LabelDef{.text = id, .x = 95, .y = top + 70, .size = 28});
  number->name = "museum_id";
  narrow(*number, 0.8);
  std::shared_ptr<engine::Text> name =
      newLabel(body, LabelDef{.text = toText(shown(record, "name", "Hello Cat")), .x = W / 2 + 50, .y = top + 70, .size = 40});
  name->name = "museum_name";
  shrinkToFit(*name, 410);
  std::shared_ptr<engine::Text> count =
      newLabel(body, LabelDef{.text = toText(shown(record, "num", 10)), .x = W - 140, .y = top + 160, .size = 40});
  count->name = "museum_num";
  narrow(*count, 0.8);
  stars = newIconImage(IconRowOptions{.image = img + "album/doll/rank.png", .num = shown(record, "rarity", 3), .group = body});
  stars->group->x = W - 140;
  stars->group->y = top + 260;
  stars->group->name = "museum_rarity";

  double pictureY = centre - height / 4 + 80;
  frame1 = newCentredImage(body, img + "doll/" + id + "/1.png", 180, pictureY);
  frame2 = newCentredImage(body, img + "doll/" + id + "/2.png", 180, pictureY);
  // Without a second frame the first one stands in, so the flips show nothing.
  if (!isPicture(frame2) && isPicture(frame1)) {
    frame2->removeSelf();
    frame2 = newCentredImage(body, img + "doll/" + id + "/1.png", 180, pictureY);
  }
  for (const engine::DisplayObjectPtr& frame : {frame1, frame2}) {
    frame->xScale = 1.5;
    frame->yScale = 1.5;
  }
  frame1->name = "museum_frame1";
  frame2->name = "museum_frame2";
  frame2->isVisible = false;

  newTouchArea(body, *this, tapEvent, "twitter", W - 175, centre - 110, 240, 80);
  newTouchArea(body, *this, tapEvent, "line", W - 175, centre - 20, 240, 80);
  std::shared_ptr<engine::Text> detail = newLabel(
      body, LabelDef{.text = toText(shown(record, "detail", "这是一个图标的说明。收集到的图标会在这里告诉你它的故事。")),
                     .x = 90, .size = detailSize, .width = W - 180 - detailWrapShort, .align = engine::TextAlign::left});
  detail->name = "museum_detail";
  // With the anchor at the top edge, y fixes where the text starts and longer descriptions grow
  // downwards.
  detail->anchorY = 0;
  detail->y = centre + 100;
  newTouchArea(body, *this, tapEvent, "close", W / 2, bottom - 40, 250, 100);

  growIn(layer.outer, [this] { dispatchEvent(Event{"museum_view-create-finish"}); });
  turn();
  return group;
}

// The group check matters because destroy() clears the frames, and backToFirst() uses them without
// a check of its own.
void MuseumView::later(int ms, void (MuseumView::*step)()) {
  timer_ = timers().performWithDelay(ms, [this, step](const engine::TimerEvent&) {
    if (group) (this->*step)();
  });
}

// One turn: by a coin toss the second frame for 500 ms and then a pause of 400 to 600 ms on the
// first, or the first frame for 500 ms.
void MuseumView::turn() {
  if (!group) return;
  // Two tosses of 1 in a row hold the first frame for 1000 ms; a 2 goes through backToFirst()
  // before the next toss.
  if (random::between(1, 2) == 2) {
    frame1->isVisible = false;
    frame2->isVisible = true;
    later(frameMs, &MuseumView::backToFirst);
  } else {
    frame1->isVisible = true;
    frame2->isVisible = false;
    later(frameMs, &MuseumView::turn);
  }
}

void MuseumView::backToFirst() {
  frame1->isVisible = true;
  frame2->isVisible = false;
  later(static_cast<int>(random::between(400, 600)), &MuseumView::turn);
}

void MuseumView::destroy() {
  timers().cancel(timer_);
  if (!group) return;
  // The local pointer carries the old popup into its 300 ms fade, while the cleared member already
  // lets create() build a new one.
  engine::GroupPtr closing = group;
  group = nullptr;
  popup = nullptr;
  frame1 = nullptr;
  frame2 = nullptr;
  stars = nullptr;
  engine::TransitionDef fade{.time = 300, .alpha = 0.0};
  fade.onComplete = [](const engine::DisplayObjectPtr& object) { object->removeSelf(); };
  transitions().to(closing, std::move(fade));
}

}  // namespace velmora::game
