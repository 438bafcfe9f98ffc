#include "game/view/album_view.h"

#include "game/controller/header.h"
#include "game/controller/sound.h"
#include "game/model/avatar_model.h"
#include "game/model/doll_model.h"
#include "game/model/record_list.h"
#include "game/model/story_model.h"
#include "game/module/display.h"
#include "game/module/game_config.h"
#include "game/module/main_config.h"
#include "game/module/package.h"
#include "game/module/platform.h"
#include "game/view/anchored_image.h"
#include "game/view/view_kit.h"

#include <velmora/engine/platform.h>

#include <cmath>
#include <cstdio>

namespace velmora::game {

namespace {

constexpr const char* kTabs[3] = {"growth", "doll", "story"};
constexpr const char* kTabPictures[3] = {"album/avatar/tab.png", "album/doll/tab.png", "album/story/tab.png"};
constexpr double kTabY = 220;
constexpr double kScrollTop = 290;
// Where the panel's top lies on the 1136 screen the pictures are drawn for (tab row at y 220).
constexpr double kPanelTop = 176;
constexpr const char* kUnknown = "？？？";
constexpr double kFirstRowGap = 12;
constexpr double kLastRowGap = 24;

// An unknown name counts as "growth", so the result can index kTabs and kTabPictures without a
// check.
int tabIndex(const std::string& tab) {
  for (int i = 0; i < 3; ++i) {
    if (tab == kTabs[i]) return i;
  }
  return 0;
}

bool swallow(const engine::TouchEvent&) { return true; }

// A fractional id is cut, 3.9 to 3. The fallback, used when toNumber finds no number, comes from
// the record's position in the list.
int recordId(const Json& record, int fallback) {
  std::optional<Json> id = toNumber(field(record, "id"));
  return id ? static_cast<int>(id->get<double>()) : fallback;
}

// A text field of a record, or the fallback when it is missing or empty.
std::string text(const Json& record, const char* key, const std::string& fallback) {
  const Json& value = field(record, key);
  std::string shown = value.is_null() ? std::string() : toText(value);
  return shown.empty() ? fallback : shown;
}

}  // namespace

AlbumView& album_view() { return package::loaded<AlbumView>(); }

AlbumView::AlbumView() {
  modelListener_ = makeListener([this](const Event& event) { modelEvent(event); });
}

// At shut-down the models may be gone already: the tree goes with the platform, the listeners with
// the models.
AlbumView::~AlbumView() = default;

std::string AlbumView::rateText(double count, double total) {
  // The test avoids a division by zero when the total is 0. 1 of 3 gives 33.3, 12 of 40 gives
  // 30.0.
  double percent = total > 0 ? count / total * 100 : 0;
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%3.1f", percent);
  return buffer;
}

std::string AlbumView::storyLabel(int id, const std::string& title) {
  // Id 16 is 第16话, and id 17 starts the second series as 番外篇1.
  std::string prefix = id < 17 ? "第" + std::to_string(id) + "话" : "番外篇" + std::to_string(id - 16);
  return prefix + "   " + title;
}

engine::GroupPtr AlbumView::create(const std::string& tab, const engine::GroupPtr& parent) {
  if (group) return group;
  const MainConfig& config = mainConfig();
  const double W = config._W;
  const double H = config._H;
  const std::string& img = config.ImgDir;
  openTab = kTabs[tabIndex(tab)];

  group = display().newGroup(parent);
  group->name = "album_view";
  engine::DisplayObjectPtr background = newImage(group, img + "bg.jpg");
  background->name = "album_bg";
  background->addEventListener("tap", swallow);
  background->addEventListener("touch", swallow);

  header = newHeader();
  engine::GroupPtr headerGroup = header->show(false, group);
  double headerY = headerGroup->y;

  engine::DisplayObjectPtr plate = newCentredImage(group, img + "album/rate_bg.png", W - 180, headerY - 15);
  plate->name = "rate_bg";
  // The rate sits inside the plate's pink field (141 x 32, its centre 55 left of and 9 below the
  // plate's): at 40 a rate like "12.5" spilled out of its bottom edge.
  rate = newLabel(group, LabelDef{.text = "0.0", .x = plate->x - 55, .y = plate->y + rateFieldDy, .size = rateSize,
                                  .color = {255, 255, 255, 255}, .embossed = true});
  rate->name = "rate";
  newTouchArea(group, *this, tapEvent, "review", plate->x + 110, plate->y, 100, 100);

  tabLayer_ = display().newGroup(group);
  placeTabPicture(openTab);

  // Story, icon and growth buttons, each a normal area with the tab's name and a pressed one that
  // only swallows the tap.
  const double xs[3] = {W / 2 - 200, W / 2, W / 2 + 200};
  for (int i = 2; i >= 0; --i) {
    TabButton& button = buttons_[static_cast<std::size_t>(i)];
    button.normal = newTouchArea(group, *this, tapEvent, kTabs[i], xs[i], kTabY, 200, 100);
    button.pressed = display().newRect(group, xs[i], kTabY, 200, 100);
    button.pressed->alpha = 0;
    button.pressed->name = std::string(kTabs[i]) + "-pressed";
    button.pressed->addEventListener("tap", swallow);
    button.pressed->addEventListener("touch", swallow);
  }

  scroll = display().newScrollView(engine::ScrollViewDef{
      .parent = group, .left = 0, .top = kScrollTop, .width = W, .height = H - 440});
  scroll->name = "album_scroll";

  footer = newFooter();
  engine::GroupPtr footerGroup = footer->show(group);
  if (footerGroup->numChildren() > 0) {
    footerGroup->child(0)->addEventListener("tap", swallow);
    footerGroup->child(0)->addEventListener("touch", swallow);
  }

  changeGrowthBtn(openTab == "growth" ? 1 : 0);
  changeDollBtn(openTab == "doll" ? 1 : 0);
  changeStoryBtn(openTab == "story" ? 1 : 0);

  if (!listening_) {
    avatar_model().addEventListener(modelListener_);
    doll_model().addEventListener(modelListener_);
    story_model().addEventListener(modelListener_);
    listening_ = true;
  }
  return group;
}

// Listeners go first so that no model event meets a half-removed tree. Clearing the pointers
// matters as much: a null group makes create build again, and the null tests in modelEvent,
// updateRate and setButton rely on it. A second call finds nothing left to do.
void AlbumView::destroy() {
  if (listening_) {
    avatar_model().removeEventListener(modelListener_);
    doll_model().removeEventListener(modelListener_);
    story_model().removeEventListener(modelListener_);
    listening_ = false;
  }
  if (header) header->hide();
  if (footer) footer->hide();
  if (group) group->removeSelf();
  group = nullptr;
  scroll = nullptr;
  rate = nullptr;
  tabPicture = nullptr;
  tabLayer_ = nullptr;
  header = nullptr;
  footer = nullptr;
  buttons_ = {};
}

// The two rectangles are made together, so testing one is enough. A state other than 0 counts as
// pressed.
void AlbumView::setButton(TabButton& button, int state) {
  if (!button.normal) return;
  button.normal->isVisible = state == 0;
  button.pressed->isVisible = state != 0;
}

void AlbumView::changeGrowthBtn(int state) { setButton(buttons_[0], state); }
void AlbumView::changeDollBtn(int state) { setButton(buttons_[1], state); }
void AlbumView::changeStoryBtn(int state) { setButton(buttons_[2], state); }

void AlbumView::modelEvent(const Event& event) {
  if (!group) return;
  if (event.is("avatar_model-getList-finish")) {
    createGrowthContents(event["data"]);
  } else if (event.is("doll_model-getList-finish")) {
    createDollContents(event["data"]);
  } else if (event.is("story_model-getList-finish")) {
    createStoryContents(event["data"]);
  } else if (event.is("avatar_model-getUnlockNum-finish")) {
    // The avatar model sends its number as "count", the other two as "data". A value that is no
    // number is read as 0.
    updateRate(toNumber(event["count"]).value_or(Json(0)).get<double>(), "growth");
  } else if (event.is("doll_model-getCheckNum-finish")) {
    updateRate(toNumber(event["data"]).value_or(Json(0)).get<double>(), "doll");
  } else if (event.is("story_model-getCheckNum-finish")) {
    updateRate(toNumber(event["data"]).value_or(Json(0)).get<double>(), "story");
  }
}

// A late count for a tab the player has left is dropped, because the three tabs share one label.
void AlbumView::updateRate(double count, const std::string& kind) {
  if (!rate || kind != openTab) return;
  double total = 0;
  if (kind == "growth") total = avatar_model().dataNum;
  if (kind == "doll") total = static_cast<double>(doll_model().original_data.size());
  if (kind == "story") total = story_model().dataNum;
  rate->setText(rateText(count, total));
}

// The open tab's panel hangs from its bottom centre at (W/2, H + 40). On a screen taller or
// shorter than 1136 it is stretched or squeezed to keep its tab row on the tab buttons at y 220.
void AlbumView::placeTabPicture(const std::string& tab) {
  const MainConfig& config = mainConfig();
  if (tabPicture) tabPicture->removeSelf();
  tabPicture = newAnchoredImage(tabLayer_, config.ImgDir + kTabPictures[tabIndex(tab)], 0.5, 1, config._W / 2,
                                config._H + 40);
  tabPicture->name = "album_tab";
  double height = tabPicture->height;
  // At 1136 the reach is 1136 + 40 - 176 = 1000, at 960 it is 824, so a picture 1000 high is
  // scaled to 0.824 there. With its bottom fixed at H + 40, its top then lands on 176.
  double reach = config._H + 40 - kPanelTop;
  // An empty group from a failed load has no height to divide by and keeps its scale.
  if (height > 0 && reach > 0) tabPicture->yScale = reach / height;
}

// Starts a tab from an empty list, so a list announced twice does not double its cells. The
// buttons and the rate are left alone: changeGrowthBtn and its siblings set the former, updateRate
// the latter.
void AlbumView::showTab(const std::string& tab) {
  openTab = tab;
  placeTabPicture(tab);
  scroll->removeAll();
  scroll->scrollToPosition(0);
}

engine::DisplayObjectPtr AlbumView::cellFrame(const engine::GroupPtr& cell, const std::string& image,
                                              const std::string& value, const Json& record) {
  engine::DisplayObjectPtr frame = newCentredImage(cell, mainConfig().ImgDir + image, 0, 0);
  frame->value = value;
  // The handler holds copies of value and record, since the list they came from may be gone by the
  // time of the tap.
  frame->addEventListener("tap", [this, value, record](const engine::TouchEvent& touch) {
    sound().play("push");
    Event tapped(tapEvent, Json{{"value", value}, {"params", record}});
    tapped.target = touch.target;
    dispatchEvent(tapped);
    return true;
  });
  return frame;
}

// Runs after the cells are in place, as it works from their bounds. In the growth tab the first
// cell's centre is at 250; with a frame 330 high it starts at 85, so the list opens scrolled to
// -73. Doll rows start at 10, within the gap of 12, and stay unscrolled. Without cells the height
// is 1.
void AlbumView::fitScroll() {
  std::optional<engine::Bounds> cells = scroll->childrenLocalBounds();
  // The list ends a little below its last row: a scroll height of 1.5 times the rows let the list
  // run on into an empty panel for over a screen.
  scroll->setScrollHeight(cells ? std::max(1.0, cells->yMax + kLastRowGap) : 1.0);
  // The list opens with its first row just under the tab row.
  if (cells && cells->yMin > kFirstRowGap) scroll->scrollToPosition(-(cells->yMin - kFirstRowGap));
}

void AlbumView::createGrowthContents(const Json& list) {
  if (!group) return;
  showTab("growth");
  const double W = mainConfig()._W;
  const std::string& img = mainConfig().ImgDir;
  int i = 0;
  // Data that is no array gives an empty tab.
  for (const Json& record : list.is_array() ? list : Json::array()) {
    ++i;
    int id = recordId(record, i);
    // The first stage is shown open whatever its record says.
    bool locked = id > 1 && !isUnlocked(record);
    engine::GroupPtr cell = display().newGroup(scroll);
    cell->name = "growth-cell-" + std::to_string(id);
    // Two cells to a row, odd left and even right: cells 1 and 2 come to y 250, cells 3 and 4 to
    // 600. The integer division does the rounding.
    cell->x = i % 2 == 1 ? W / 2 - 155 : W / 2 + 155;
    cell->y = std::floor((i + 1) / 2) * 350 - 100;
    engine::DisplayObjectPtr frame = cellFrame(cell, "album/avatar/cell_bg.png", locked ? "lock-album" : "unlock-album", record);
    std::string picture = locked ? GameConfig::perStage(gameConfig().growth_bg, id)
                                 : img + "album/avatar/unlock/" + std::to_string(id) + ".png";
    newCentredImage(cell, picture, 0, -8);
    // Heights fall back to fixed ones when a picture has none. With 330 and 60 the plate's bottom
    // is at 155 and the name is centred at 125.
    double frameBottom = (frame->height > 0 ? frame->height : 330) / 2;
    engine::DisplayObjectPtr plate = newAnchoredImage(cell, img + "album/avatar/cell_title.png", 0.5, 1, 0, frameBottom - 10);
    double plateHeight = plate->height > 0 ? plate->height : 60;
    std::shared_ptr<engine::Text> name = newLabel(
        cell, LabelDef{.text = locked ? kUnknown : text(record, "name", kUnknown), .y = frameBottom - 10 - plateHeight / 2,
                       .embossed = true});
    name->name = "growth-name";
    shrinkToFit(*name, 250);
  }
  fitScroll();
}

void AlbumView::createDollContents(const Json& list) {
  if (!group) return;
  showTab("doll");
  const double W = mainConfig()._W;
  const std::string& img = mainConfig().ImgDir;
  const double xs[3] = {W / 2 + 210, W / 2 - 210, W / 2};  // i mod 3 = 0, 1, 2
  int i = 0;
  for (const Json& record : list.is_array() ? list : Json::array()) {
    ++i;
    int id = recordId(record, i);
    bool locked = !isUnlocked(record);
    engine::GroupPtr cell = display().newGroup(scroll);
    cell->name = "doll-cell-" + std::to_string(id);
    cell->x = xs[i % 3];
    // The row's top lies on y; the frame hangs below it, 10 clear of the row above.
    double top = std::floor((i - 1) / 3) * 250 + 10;
    engine::DisplayObjectPtr frame = cellFrame(cell, "album/doll/list.png", locked ? "lock-doll" : "unlock-doll", record);
    double height = frame->height > 0 ? frame->height : 230;
    // The cell's origin is its centre, so y waits for the frame's height: the fourth doll has its
    // top at 260 and, 230 high, its centre at 375.
    cell->y = top + height / 2;
    double frameTop = -height / 2;
    std::shared_ptr<engine::Text> number =
        newLabel(cell, LabelDef{.text = std::to_string(id), .y = frameTop + 20, .size = 20});
    narrow(*number, 0.8);
    if (locked) {
      newCentredImage(cell, img + "album/doll/lock_name.png", 0, frameTop + 60);
      newCentredImage(cell, img + "album/doll/lock_image.png", 0, 33);
    } else {
      std::shared_ptr<engine::Text> name =
          newLabel(cell, LabelDef{.text = text(record, "name", kUnknown), .y = frameTop + 60, .size = 20});
      name->name = "doll-name";
      shrinkToFit(*name, 155);
      engine::DisplayObjectPtr picture = newCentredImage(cell, img + "doll/" + std::to_string(id) + "/1.png", 0, 33);
      picture->xScale = 0.9;
      picture->yScale = 0.9;
    }
  }
  fitScroll();
}

void AlbumView::createStoryContents(const Json& list) {
  if (!group) return;
  showTab("story");
  const double W = mainConfig()._W;
  const bool everything = mainConfig().isTested;
  int i = 0;
  for (const Json& record : list.is_array() ? list : Json::array()) {
    ++i;
    // Stories without a numeric id fall back to a count from 0, where the other two tabs count
    // from 1.
    int id = recordId(record, i - 1);
    bool locked = !everything && !isUnlocked(record);
    engine::GroupPtr cell = display().newGroup(scroll);
    cell->name = "story-cell-" + std::to_string(id);
    cell->x = W / 2;
    cell->y = i * 140;
    engine::DisplayObjectPtr frame = cellFrame(cell, "album/story/deploy.png", locked ? "lock" : "unlock", record);
    double frameLeft = -(frame->width > 0 ? frame->width : 600) / 2;
    std::shared_ptr<engine::Text> label = newLabel(
        cell, LabelDef{.text = storyLabel(id, locked ? kUnknown : text(record, "title", kUnknown)), .x = frameLeft + 50,
                       .size = 32, .embossed = true, .width = W - 150, .align = engine::TextAlign::left});
    label->name = "story-label";
  }
  fitScroll();
}

}  // namespace velmora::game
