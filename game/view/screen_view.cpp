/*
 * Plays a story line by line, and shows the lap-end picture and the short-story popup. When the
 * selector announces a story, create() rebuilds the scene and moveStory() shows the line numbered
 * count, dropping the one before. Taps go out as events carrying the tapped object's value; that
 * value changes from "popup" to "next" or "close" once the typewriter finishes, so a listener can
 * tell completing a line from moving on. Sentences are handed to a short timer when dropped, not
 * destroyed on the spot.
 */
#include "game/view/screen_view.h"

#include "game/view/anchored_image.h"

#include "game/controller/sound.h"
#include "game/model/screen_model.h"
#include "game/module/display.h"
#include "game/module/library.h"
#include "game/module/main_config.h"
#include "game/module/package.h"
#include "game/module/platform.h"

#include <velmora/engine/platform.h>
#include <velmora/engine/transition.h>

namespace velmora::game {

namespace {

// Shared by the overlay's fade and the short-story popup's fade, so one cancel stops both.
constexpr const char* kTag = "screen_view";

// False for null and for an object of another kind; callers use it to notice a picture that did
// not load.
bool isPicture(const engine::DisplayObjectPtr& object) {
  return object && object->kind() == engine::ObjectKind::image;
}

// A line's picture value: absent or null counts as picture 1, the empty text as no picture.
std::optional<std::string> pictureNumber(const Json& pictures, const char* key) {
  const Json& value = field(pictures, key);
  if (value.is_null()) return "1";
  std::string text = toText(value);
  if (text.empty()) return std::nullopt;
  return text;
}

engine::DisplayObjectPtr centredPicture(const engine::GroupPtr& parent, const std::string& path, double x, double y) {
  return newCentredImage(parent, mainConfig().ImgDir + path, x, y);
}

// A typewriter's fades hold it until the animation engine drops them on a later frame; letting
// that drop destroy the last reference would run its clean-up inside the engine's own update. So a
// sentence we are done with is stopped now and released by a timer a few frames later.
void release(std::shared_ptr<Sentence> sentence) {
  if (!sentence || !hasPlatform()) return;
  sentence->show();
  // The empty callback does nothing; its capture is what holds the sentence until the timer has
  // fired.
  timers().performWithDelay(100, [sentence](const engine::TimerEvent&) {});
}

}  // namespace

ScreenView& screen_view() { return package::loaded<ScreenView>(); }

ScreenView::ScreenView() {
  // The charge screen asks the selector for short stories without building the episode player, so
  // the view hears the selector for as long as it exists.
  selectorListener_ = makeListener([this](const Event& event) { selectorEvent(event); });
  screen_model().addEventListener(selectorListener_);
}

// The popup's fade and both timers have callbacks that capture this, so they are cancelled before
// the members go. The hasPlatform() checks cover a view that outlives the engine.
ScreenView::~ScreenView() {
  if (hasPlatform()) transitions().cancel(kTag);
  lines_.clear();
  detail = nullptr;
  if (blink_ && hasPlatform()) timers().cancel(blink_);
  if (hop_ && hasPlatform()) timers().cancel(hop_);
}

void ScreenView::selectorEvent(const Event& event) {
  if (event.is("screen_model-set-finish")) {
    // A full story is ignored until init() or create() has made a root group; the short story
    // below has no such condition.
    if (!group) return;
    create();
    moveStory();
  } else if (event.is("screen_model-setSS-finish")) {
    ScreenModel& selector = screen_model();
    std::string first = selector.short_story.empty() ? std::string() : selector.short_story.front();
    // Only the first line and first record are used. An empty record makes showStoryPopup() fall
    // back to portrait 20.
    Json pictures = selector.image.empty() ? Json::object() : selector.image.front();
    showStoryPopup(first, pictures);
  }
}

// Within this class only init() sets count back to 1. create() keeps it when a root group exists,
// so a new story starts at its first line only after init() or a reset of count by the caller.
engine::GroupPtr ScreenView::init(const engine::GroupPtr& parent) {
  if (group) group->removeSelf();
  group = display().newGroup(parent);
  sceneGroup = display().newGroup(group);
  count = 1;
  releaseLines();
  return group;
}

engine::TouchListener ScreenView::tapListener(const std::string& fallbackValue) {
  return [this, fallbackValue](const engine::TouchEvent& touch) {
    sound().play("push");
    // Read at the moment of the tap, so setTargets() can change what a tap means without a new
    // listener. The fallback serves objects whose value is empty.
    std::string value = touch.target && !touch.target->value.empty() ? touch.target->value : fallbackValue;
    Event tapped("screen_view-tapEventListener", Json{{"value", value}});
    // Only the episode player's own surfaces report a line number; taps on the popups carry no
    // params.
    if (touch.target == background_ || touch.target == textBox_) tapped.fields["params"] = targetLine_;
    tapped.target = touch.target;
    dispatchEvent(tapped);
    return true;
  };
}

void ScreenView::create() {
  const MainConfig& config = mainConfig();
  if (!group) init();
  if (sceneGroup) sceneGroup->removeSelf();
  releaseLines();
  sceneGroup = display().newGroup(group);

  std::shared_ptr<engine::Rect> black = display().newRect(sceneGroup, config._W / 2, config._H / 2, config._W, config._H);
  black->fill = engine::Color{0, 0, 0, 255};
  black->name = "story-background";
  black->addEventListener("tap", tapListener("popup"));
  black->addEventListener("touch", [](const engine::TouchEvent&) { return true; });
  background_ = black;

  // Made before the text box, so pictures that moveStory() adds later stay beneath the box and its
  // text.
  pictureLayer_ = display().newGroup(sceneGroup);
  textBox_ = newImage(sceneGroup, config.ImgDir + "story/popup.png");
  textBox_->name = "story-text-box";
  // These are the box's left and top edges: on a 640 by 1136 screen, a box of 600 by 200 lands at
  // x 20, y 816.
  textBox_->x = (config._W - textBox_->width) / 2;
  textBox_->y = config._H - 120 - textBox_->height;
  textBox_->addEventListener("tap", tapListener("popup"));
  textLayer_ = display().newGroup(sceneGroup);
  // Stops the hop timer of the previous mark before the member is pointed at a new one.
  hideEpisodeMark();
  episodeMark_ = newCentredImage(sceneGroup, config.ImgDir + "story/talk.png", textBox_->x + textBox_->width - 56,
                                 textBox_->y + textBox_->height - 44);
  episodeMark_->name = "story-talk";
  episodeMark_->isVisible = false;
  // The resting height that each hop is measured from.
  episodeMarkY_ = episodeMark_->y;
  setTargets("popup", 1);
}

void ScreenView::showEpisodeMark() {
  if (!episodeMark_) return;
  episodeMark_->isVisible = true;
  episodeMark_->y = episodeMarkY_;
  // Any earlier timer goes first, so two never move the mark at once. The new one flips the mark
  // between its resting height and 8 above it every 300 ms, until cancelled.
  if (hop_) timers().cancel(hop_);
  hop_ = timers().performWithDelay(
      300,
      [this](const engine::TimerEvent&) {
        if (episodeMark_) episodeMark_->y = episodeMark_->y < episodeMarkY_ ? episodeMarkY_ : episodeMarkY_ - 8;
      },
      0);
}

void ScreenView::hideEpisodeMark() {
  if (hop_ && hasPlatform()) timers().cancel(hop_);
  hop_ = {};
  if (episodeMark_) episodeMark_->isVisible = false;
}

// The value and line number change together because a tap on either surface reports both.
void ScreenView::setTargets(const std::string& value, int line) {
  targetLine_ = line;
  if (background_) background_->value = value;
  if (textBox_) textBox_->value = value;
}

void ScreenView::removeLine(int n) {
  auto it = lines_.find(n);
  if (it == lines_.end()) return;
  if (it->second.text && it->second.text->group) it->second.text->group->removeSelf();
  release(it->second.text);
  for (const auto& picture : it->second.pictures) {
    if (picture) picture->removeSelf();
  }
  lines_.erase(it);
}

void ScreenView::releaseLines() {
  // Keys are taken first: removeLine erases from the map.
  std::vector<int> shown;
  for (const auto& entry : lines_) shown.push_back(entry.first);
  for (int n : shown) removeLine(n);
  // This member shares ownership of the current sentence, so it has to let go as well.
  text = nullptr;
}

void ScreenView::moveStory() {
  const MainConfig& config = mainConfig();
  ScreenModel& selector = screen_model();
  int n = count;
  if (selector.story.size() < static_cast<std::size_t>(n) || !sceneGroup) {
    removeLine(n - 1);
    hideEpisodeMark();
    dispatchEvent(Event{"screen_view-gotoStory-finished"});
    return;
  }
  setTargets("popup", n);
  hideEpisodeMark();

  // Relies on the selector holding a picture record at the same index as each line. A key left out
  // of the record still draws picture 1; only an empty text leaves that picture out.
  const Json& pictures = selector.image[static_cast<std::size_t>(n - 1)];
  Line line;
  if (std::optional<std::string> bg = pictureNumber(pictures, "bg")) {
    line.pictures.push_back(centredPicture(pictureLayer_, "charge/bg/" + *bg + ".jpg", config._W / 2, config._H / 2));
  }
  if (std::optional<std::string> person = pictureNumber(pictures, "person1")) {
    line.pictures.push_back(
        centredPicture(pictureLayer_, "story/person/" + *person + ".png", config._W / 2, config._H / 2));
  }
  engine::DisplayObjectPtr overlay;
  if (std::optional<std::string> popup = pictureNumber(pictures, "popup")) {
    overlay = centredPicture(pictureLayer_, "story/popup/" + *popup + ".png", config._W / 2, 350);
    line.pictures.push_back(overlay);
  }

  SentenceOptions options;
  options.text = selector.story[static_cast<std::size_t>(n - 1)];
  options.group = textLayer_;
  options.x = 50;
  options.width = config._W - 140;
  options.font = std::string(engine::systemFontBold);
  options.fontSize = 28;
  options.time = 100;
  options.listener = [this, n] {
    // Ignores a line that is no longer current. setTargets() has already moved on to the new
    // number when removeLine() completes the old sentence, so a late callback cannot turn the new
    // line's taps into "next".
    if (targetLine_ != n) return;
    setTargets("next", n);
    showEpisodeMark();
  };
  line.text = std::make_shared<Sentence>(options);
  line.text->setFillColor(engine::Color{255, 255, 255, 255});
  // Without a box, this is the centre of one 200 high in the same place: 1136 - 120 - 100 = 916.
  double boxCentre = textBox_ ? textBox_->y + textBox_->height / 2 : config._H - 120 - 100;
  line.text->group->y = boxCentre - line.text->group->contentHeight() / 2;
  text = line.text;

  // The overlay fades in only when the picture changes: from "2" to "3" it fades, from "2" to "2"
  // it stays solid. A previous record without the key does not cause a fade either.
  if (n > 1 && overlay) {
    const Json& before = field(selector.image[static_cast<std::size_t>(n - 2)], "popup");
    if (!before.is_null() && toText(before) != toText(field(pictures, "popup"))) {
      overlay->alpha = 0;
      transitions().to(overlay, engine::TransitionDef{.time = 300, .alpha = 1.0, .tag = kTag});
    }
  }
  removeLine(n - 1);
  lines_[n] = std::move(line);
  ++count;
  // Typing starts last, when the line is stored and count raised. The local line has been moved
  // from, so the sentence is reached through text.
  text->start();
}

// A second call is ignored until hidePopup() clears popupGroup.
void ScreenView::showPopup(int n) {
  if (popupGroup) return;
  const MainConfig& config = mainConfig();
  popupGroup = display().newGroup(group);
  // The episode is over: its text box does not show round the edges of the card.
  if (textBox_) textBox_->isVisible = false;
  hideEpisodeMark();
  std::shared_ptr<engine::Rect> veil = createBlackFilter(0, 0, config._W, config._H, popupGroup, engine::Color{0, 0, 0, 200});
  engine::DisplayObjectPtr picture =
      centredPicture(popupGroup, "story/end/" + std::to_string(n) + ".jpg", config._W / 2, config._H / 2);
  // Without its picture the lap could never be finished, so the veil takes the tap instead.
  engine::DisplayObjectPtr target = isPicture(picture) ? picture : engine::DisplayObjectPtr(veil);
  target->value = "ended";
  target->addEventListener("tap", tapListener("ended"));
}

// The text box comes back only if a popup was hiding it; the talk mark stays hidden until a line
// finishes typing.
void ScreenView::hidePopup() {
  if (popupGroup && textBox_) textBox_->isVisible = true;
  if (popupGroup) popupGroup->removeSelf();
  popupGroup = nullptr;
}

void ScreenView::showStoryPopup(const std::string& line, const Json& pictures) {
  if (storyPopopGroup) return;
  const MainConfig& config = mainConfig();
  storyPopopGroup = display().newGroup(group);

  std::shared_ptr<engine::Rect> bg = display().newRect(storyPopopGroup, config._W / 2, config._H / 2, config._W, config._H);
  // Fully transparent, so it must be marked hit-testable to go on receiving taps.
  bg->alpha = 0;
  bg->isHitTestable = true;
  bg->value = "bg";
  bg->addEventListener("tap", tapListener("bg"));
  bg->addEventListener("touch", [](const engine::TouchEvent&) { return true; });

  storyPanel_ = centredPicture(storyPopopGroup, "story/charge.png", config._W / 2, 250);
  storyPanel_->value = "popup";
  storyPanel_->addEventListener("tap", tapListener("popup"));

  const Json& person = field(pictures, "person1");
  // Here an absent picture means portrait 20, unlike the episode player, where it means picture 1.
  std::string number = person.is_null() || toText(person).empty() ? "20" : toText(person);
  engine::DisplayObjectPtr character = newImage(storyPopopGroup, config.ImgDir + "story/person/" + number + ".png");
  if (!isPicture(character)) {
    character->removeSelf();
    character = newImage(storyPopopGroup, config.ImgDir + "story/person/20.png");
  }
  // Anchored by its right edge, so portraits of different widths all sit flush with the screen's
  // right side.
  character->anchorX = 1;
  character->anchorY = 0.5;
  character->x = config._W;
  character->y = 250;
  // The speaker stays inside the panel: a portrait taller than it (the episode player shows the
  // same pictures on the whole screen) is shown smaller rather than over the buttons below.
  if (isPicture(character) && isPicture(storyPanel_) && character->height > storyPanel_->height - 8) {
    // One factor for both axes keeps the proportions: a portrait 600 high on a panel 308 high gets
    // 300 / 600 = 0.5.
    const double fit = (storyPanel_->height - 8) / character->height;
    character->xScale = fit;
    character->yScale = fit;
  }

  // Made only to measure: the line is wrapped at 400 on a 640 wide screen, and the resulting width
  // becomes the sentence's width.
  engine::TextDef measure{.text = line, .width = config._W - 240, .font = std::string(engine::systemFontBold), .fontSize = 24};
  std::shared_ptr<engine::Text> probe = display().newText(measure);
  double lineWidth = probe->width;
  probe->removeSelf();

  SentenceOptions options;
  options.text = line;
  options.group = storyPopopGroup;
  options.x = 30;
  options.width = lineWidth;
  options.font = std::string(engine::systemFontBold);
  options.fontSize = 24;
  options.time = 80;
  // Once the line is typed out, the panel and the mark report "close"; the surrounding background
  // keeps reporting "bg".
  options.listener = [this] {
    if (storyPanel_) storyPanel_->value = "close";
    if (talkMark_) talkMark_->value = "close";
  };
  detail = std::make_shared<Sentence>(options);
  detail->setFillColor(engine::Color{255, 255, 255, 255});
  detail->group->y = 250 - detail->group->contentHeight() / 2;

  // Read after the anchor, position and scale are set, so the mark sits at the foot of the
  // portrait as drawn.
  engine::Bounds face = character->contentBounds();
  talkMark_ = centredPicture(storyPopopGroup, "story/talk.png", (face.xMin + face.xMax) / 2 + 10, face.yMax);
  talkMark_->value = "popup";
  talkMark_->addEventListener("tap", tapListener("popup"));

  storyPopopGroup->alpha = 0;
  engine::TransitionDef appear{.time = 300, .alpha = 1.0, .easing = engine::Easing::outBack, .tag = kTag};
  appear.onComplete = [this](const engine::DisplayObjectPtr&) {
    // Blinking waits for the fade to end, while typing starts together with the fade.
    blink_ = timers().performWithDelay(
        400,
        [this](const engine::TimerEvent&) {
          if (talkMark_) talkMark_->isVisible = !talkMark_->isVisible;
        },
        0);
    dispatchEvent(Event{"screen_view-showStoryPopup-finish"});
  };
  transitions().to(storyPopopGroup, std::move(appear));
  detail->start();
}

void ScreenView::hideStoryPopup() {
  if (!storyPopopGroup) return;
  if (blink_) timers().cancel(blink_);
  blink_ = {};
  // Sent while storyPopopGroup is still set, so a listener that calls showStoryPopup() gets no new
  // popup. The group is checked again afterwards because a listener may have closed it.
  dispatchEvent(Event{"screen_view-hideStoryPopup-finish"});
  if (storyPopopGroup) storyPopopGroup->removeSelf();
  storyPopopGroup = nullptr;
  storyPanel_ = nullptr;
  talkMark_ = nullptr;
  release(detail);
  detail = nullptr;
}

// Tagged transitions are cancelled first, so the popup's fade cannot complete later and start a
// blink timer. The selector listener stays, and count is left as it was.
void ScreenView::destroy() {
  transitions().cancel(kTag);
  hideStoryPopup();
  hidePopup();
  releaseLines();
  hideEpisodeMark();
  episodeMark_ = nullptr;
  if (group) group->removeSelf();
  group = nullptr;
  sceneGroup = nullptr;
  background_ = nullptr;
  textBox_ = nullptr;
}

}  // namespace velmora::game
