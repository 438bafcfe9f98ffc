/*
 * Fetches a popup description, prepares it out of sight and shows it once complete.
 * showRemotePopup() parses the answer and stores the popup, start() begins the downloads and a
 * frame listener, and step() places elements until open() reveals the group. From then on taps go
 * through runAction(), and close() undoes what open() did to the ads. The callbacks hold weak
 * references, so the list in remotePopups() is what keeps a popup alive between frames.
 */
#include "game/module/remote_popup.h"

#include "game/module/sceneflow.h"

#include "game/module/display.h"
#include "game/module/library.h"
#include "game/module/main_config.h"
#include "game/module/multipart_form_data.h"
#include "game/module/network.h"
#include "game/module/package.h"
#include "game/module/platform.h"
#include "game/module/print.h"
#include "game/module/stringutil.h"
#include "game/plugin/ads.h"

#include <velmora/engine/device.h>
#include <velmora/engine/platform.h>
#include <velmora/engine/timer.h>
#include <velmora/engine/transition.h>
#include <velmora/engine/web_view.h>

namespace velmora::game {

namespace {

struct Popups {
  std::vector<std::shared_ptr<RemotePopup>> list;
};

// A missing field or one that is not numeric gives the fallback, so a badly typed layout still
// places.
double num(const Json& layout, const char* key, double fallback) {
  std::optional<Json> value = toNumber(field(layout, key));
  return value ? value->get<double>() : fallback;
}

std::string text(const Json& layout, const char* key, const std::string& fallback = "") {
  const Json& value = field(layout, key);
  return value.is_null() ? fallback : toText(value);
}

// Clamped before the cast, so 300 becomes 255 and -5 becomes 0; a fraction is cut, 12.7 to 12.
int component(const Json& layout, const char* key, int fallback) {
  return static_cast<int>(std::clamp(num(layout, key, fallback), 0.0, 255.0));
}

}  // namespace

std::vector<std::shared_ptr<RemotePopup>>& remotePopups() { return package::loaded<Popups>().list; }

void showRemotePopup(const std::string& url) {
  const MainConfig& config = mainConfig();
  Json fields{{"width", *toNumber(Json(config._W))},
              {"height", *toNumber(Json(config._H))},
              {"platform", device().platformName}};
  // The request layer adds Content-Length from the body builder and retries like every request.
  fnetwork().request(url, "POST",
                     [](const NetworkEvent& event) {
                       std::optional<Json> answer = json::decode(event.response);
                       // An answer that is not JSON, not an array or an empty array shows nothing.
                       if (!answer || !answer->is_array() || answer->empty()) return;
                       auto popup = std::make_shared<RemotePopup>(*answer);
                       // Stored before start(), because the callbacks made there do not own the
                       // popup and the local pointer ends with this listener.
                       remotePopups().push_back(popup);
                       popup->start();
                     },
                     fields);
}

// Entries that are not objects are dropped here, so indices into elements_ count only the kept
// ones. The vector is not resized afterwards, which keeps the indices held by download callbacks
// valid.
RemotePopup::RemotePopup(Json elements) {
  for (Json& layout : elements) {
    if (layout.is_object()) elements_.push_back(Element{std::move(layout)});
  }
}

// The listener is still registered only if the popup neither opened nor closed. The platform may
// already be gone at shut-down, and runtime() would then be fatal.
RemotePopup::~RemotePopup() {
  if (frameListener_ != 0 && hasPlatform()) runtime().removeEventListener(frameListener_);
}

void RemotePopup::start() {
  const MainConfig& config = mainConfig();
  group = display().newGroup();
  group->name = "remote_popup";
  group->isVisible = false;
  group->alpha = 0;
  // The outer group sits at the screen centre so the popup grows around it.
  group->x = config._W / 2;
  // The inner group is shifted back by the same half screen, so layout coordinates still count
  // from the top left. On a 640 wide screen the groups sit at 320 and -320, and an element at x 10
  // lands at 10.
  group->y = config._H / 2;
  content_ = display().newGroup(group);
  content_->x = -config._W / 2;
  content_->y = -config._H / 2;

  std::weak_ptr<RemotePopup> weak = weak_from_this();
  for (std::size_t i = 0; i < elements_.size(); ++i) {
    Element& element = elements_[i];
    if (text(element.layout, "type") != "image") continue;
    for (const char* key : {"normalImage", "pushedImage"}) {
      std::string url = text(element.layout, key);
      if (url.empty()) continue;
      if (!startsWith(url, "http://")) {
        // Only remote pictures are described; anything else can never be shown.
        element.failed = true;
        continue;
      }
      // Counted before the download is requested, so a callback that ran at once would still bring
      // the count back to 0. An image with both pictures waits for two callbacks.
      ++element.waiting;
      checkDownload(url, [weak, i, url] {
        auto self = weak.lock();
        if (!self) return;
        Element& done = self->elements_[i];
        --done.waiting;
        // The callback carries no result, so success is judged by whether the file is in the
        // temporary folder.
        if (!storage().exists(basename(url), engine::BaseDir::temporary)) done.failed = true;
      });
    }
  }
  frameListener_ = runtime().addEnterFrameListener([weak](const engine::EnterFrameEvent&) {
    if (auto self = weak.lock()) self->step();
  });
}

// Elements are taken strictly in order, so one still downloading also holds back those after it.
// Three ready elements take three frames, and the fourth frame opens the popup.
void RemotePopup::step() {
  if (closed_) return;
  if (next_ < elements_.size()) {
    Element& element = elements_[next_];
    // A picture that cannot be fetched keeps the popup from ever showing, as the game has it.
    if (element.failed || element.waiting > 0) return;
    place(element.layout);
    ++next_;
    return;
  }
  open();
}

void RemotePopup::open() {
  // Removed first, otherwise the next frame would call step() and open the popup again.
  runtime().removeEventListener(frameListener_);
  frameListener_ = 0;
  group->isVisible = true;
  sceneflow().pushBack(group, [weak = weak_from_this()] {
    if (auto popup = weak.lock()) popup->close();
  });
  // A copy is taken and walked, so removing ads cannot disturb the loop, and close() has each ad's
  // parameters to show it again.
  rememberedAds_ = ads().showing_ads;
  for (auto it = rememberedAds_.begin(); it != rememberedAds_.end(); ++it) ads().remove(it.key());
  engine::TransitionDef fade;
  fade.time = 100;
  fade.alpha = 1.0;
  transitions().to(group, std::move(fade));
  growIn(group);
  shown_ = true;
}

// Builds the display object for one element inside content_. Children are added in array order, so
// a later element is drawn over an earlier one.
void RemotePopup::place(const Json& layout) {
  std::string type = text(layout, "type");
  double x = num(layout, "x", 0);
  double y = num(layout, "y", 0);
  std::weak_ptr<RemotePopup> weak = weak_from_this();
  // Copied because the tap listeners use it long after this call has returned.
  Json release = field(layout, "releaseAction");
  if (type == "image") {
    engine::GroupPtr holder = display().newGroup(content_);
    holder->name = text(layout, "name");
    newImage(holder, text(layout, "normalImage"), BaseFolder::Resource, x, y);
    std::string pushed = text(layout, "pushedImage");
    // Returning true keeps the touch from reaching what lies beneath, even when there is no pushed
    // picture.
    holder->addEventListener("touch", [holder, pushed, x, y](const engine::TouchEvent& event) {
      if (event.phase != engine::TouchPhase::began || pushed.empty()) return true;
      engine::DisplayObjectPtr over = newImage(holder, pushed, BaseFolder::Resource, x, y);
      // Held weakly, so the timer does nothing if the picture has been destroyed within the 300
      // ms.
      std::weak_ptr<engine::DisplayObject> gone = over;
      timers().performWithDelay(300, [gone](const engine::TimerEvent&) {
        if (auto picture = gone.lock()) picture->removeSelf();
      });
      return true;
    });
    holder->addEventListener("tap", [weak, release](const engine::TouchEvent&) {
      if (auto self = weak.lock()) self->runAction(release);
      return true;
    });
  } else if (type == "text") {
    engine::TextDef def;
    def.parent = content_;
    def.text = text(layout, "str");
    def.font = text(layout, "family", std::string(engine::systemFont));
    def.fontSize = num(layout, "size", 24);
    def.color = engine::Color{component(layout, "r", 0), component(layout, "g", 0), component(layout, "b", 0), 255};
    auto label = display().newText(def);
    label->anchorX = 0;
    label->anchorY = 0;
    label->x = x;
    label->y = y;
    label->name = text(layout, "name");
  } else if (type == "rect") {
    double w = num(layout, "width", 100);
    double h = num(layout, "height", 100);
    // The layout gives the top left corner but the rectangle is placed by its centre: x 10 with
    // width 100 gives 60.
    auto rect = display().newRect(content_, x + w / 2, y + h / 2, w, h);
    rect->fill = engine::Color{component(layout, "r", 255), component(layout, "g", 255), component(layout, "b", 255),
                               component(layout, "alpha", 255)};
    rect->name = text(layout, "name");
    rect->addEventListener("tap", [weak, release](const engine::TouchEvent&) {
      if (auto self = weak.lock(); self && !release.is_null()) self->runAction(release);
      return true;
    });
    rect->addEventListener("touch", [](const engine::TouchEvent&) { return returnTrue(); });
  } else if (type == "web") {
    const MainConfig& config = mainConfig();
    double w = num(layout, "width", config._W);
    double h = num(layout, "height", config._H);
    auto view = display().newWebView(content_, x + w / 2, y + h / 2, w, h);
    view->name = text(layout, "name");
    view->request(text(layout, "url"));
    webViews_.push_back(view);
  } else if (type == "action") {
    // Runs when its turn in the array comes, so it removes only the web views placed before it.
    if (text(layout, "action") == "closeWeb") closeWebViews();
  }
  // Other element types name modules the game does not have; they are left out.
}

// A string is a command, of which only "close" has an effect; an array is a list of steps, of
// which only "openScheme" with a non-empty url does. Running an array leaves the popup open.
void RemotePopup::runAction(const Json& releaseAction) {
  if (releaseAction.is_string()) {
    if (releaseAction.get<std::string>() == "close") close();
    return;
  }
  if (!releaseAction.is_array()) return;
  for (const Json& step : releaseAction) {
    if (text(step, "action") == "openScheme") {
      std::string url = text(field(step, "parameter"), "url");
      if (!url.empty()) platform().openURL(url);
    }
  }
}

void RemotePopup::closeWebViews() {
  for (const auto& view : webViews_) view->removeSelf();
  webViews_.clear();
}

// Works at any stage. Before open() the frame listener is still registered and rememberedAds_ is
// empty, so building stops and no ad is touched; a second call returns at once.
void RemotePopup::close() {
  if (closed_) return;
  closed_ = true;
  if (frameListener_ != 0) {
    runtime().removeEventListener(frameListener_);
    frameListener_ = 0;
  }
  closeWebViews();
  if (group) group->removeSelf();
  for (auto it = rememberedAds_.begin(); it != rememberedAds_.end(); ++it) ads().show(it.key(), it.value());
  rememberedAds_ = Json::object();
}

}  // namespace velmora::game
