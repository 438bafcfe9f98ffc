#include "game/controller/album.h"

#include "game/controller/director.h"
#include "game/controller/footer.h"
#include "game/controller/playerInfo.h"
#include "game/controller/review.h"
#include "game/controller/status.h"
#include "game/model/avatar_model.h"
#include "game/model/doll_model.h"
#include "game/model/story_model.h"
#include "game/model/user_model.h"
#include "game/module/game_config.h"
#include "game/module/main_config.h"
#include "game/module/platform.h"
#include "game/module/print.h"
#include "game/plugin/ads.h"
#include "game/view/album_view.h"

#include <velmora/engine/alert.h>
#include <velmora/engine/device.h>
#include <velmora/engine/platform.h>

namespace velmora::game {

namespace {

AlbumScene* onScreen = nullptr;

void alertOk(const std::string& message) {
  alerts().showAlert(engine::AlertDef{.title = "", .message = message, .buttons = {"OK"}});
}

void missing(const std::string& what) { print::notice("album: " + what + " is not in this build"); }

int stage() { return static_cast<int>(playerInfo().integer("storyPhase", 1)); }

}  // namespace

AlbumLinks& albumLinks() {
  static AlbumLinks links;
  return links;
}

AlbumScene* AlbumScene::current() { return onScreen; }

AlbumScene::AlbumScene() {
  viewListener_ = makeListener([this](const Event& event) { viewEvent(event); });
  barListener_ = makeListener([this](const Event& event) { barEvent(event); });
  reviewListener_ = makeListener([this](const Event& event) { reviewEvent(event); });
  // The review prompt, unless something else (a test) has put its own call in place.
  AlbumLinks& links = albumLinks();
  // The links outlive the scene, so the first album to be built fills them for later ones;
  // review() is looked up when the link is called, not here.
  if (!links.showReview) links.showReview = [] { review().show(); };
  if (!links.removeReview) links.removeReview = [] { review().remove(); };
}

AlbumScene::~AlbumScene() {
  // Covers a scene destroyed without exit, which would leave current() returning a dangling
  // pointer.
  if (onScreen == this) onScreen = nullptr;
}

// Places the slot from the bottom edge, with small shifts off Android. With H = 960 a banner sits
// at y 770 on Android and 765 elsewhere; the icon row sits at 770, or at 750 with x = -10. Any
// adsType other than "banner" gets the icon row.
Json AlbumScene::adSlot(const std::string& adsType, bool android, double W, double H) {
  double dx = android ? 0 : -10;
  double dy = android ? 0 : -20;
  double d = android ? 0 : -5;
  if (adsType == "banner") {
    return Json{{"name", "album_footer"},
                {"options", {{"x", 0}, {"y", H - 190 + d}, {"width", W}, {"height", 100}, {"service", "nend"}}}};
  }
  return Json{{"name", "album_icon_home"},
              {"options", {{"x", dx}, {"y", H - 190 + dy}, {"width", W}, {"height", 135}, {"service", "nend"}}}};
}

void AlbumScene::willEnter(const engine::SceneEvent& event) {
  params = event.params.is_object() ? Json::parse(event.params.dump()) : Json();
  const Json& type = field(params, "type");
  tab = type.is_string() && (type == "doll" || type == "story") ? type.get<std::string>() : "growth";
  onScreen = this;

  album_view().addEventListener(viewListener_);
  footer().addEventListener(barListener_);
  status().addEventListener(barListener_);
  review().addEventListener(reviewListener_);
  systemListener_ = runtime().addSystemListener([this](const engine::SystemEvent& system) { systemEvent(system); });

  album_view().create(tab, scene ? scene->view() : nullptr);
  avatar_model().init();
  // The icons are loaded by the home and charge screens; a save restored straight into the album
  // would otherwise show an empty tab.
  if (doll_model().original_data.empty()) doll_model().init(stage());
  load(tab);

  const MainConfig& config = mainConfig();
  Json slot = adSlot(toText(field(userInfoData(), "ads_type")), device().isAndroid(), config._W, config._H);
  ads().show(slot["name"].get<std::string>(), slot["options"]);
  director().createAds(*toNumber(Json(user_model().number("page_interval"))));
}

void AlbumScene::exit(const engine::SceneEvent&) {
  album_view().destroy();
  album_view().removeEventListener(viewListener_);
  footer().removeEventListener(barListener_);
  status().removeEventListener(barListener_);
  review().removeEventListener(reviewListener_);
  runtime().removeEventListener(systemListener_);
  systemListener_ = 0;
  // Another album may have entered before this one leaves, and its pointer must survive.
  if (onScreen == this) onScreen = nullptr;
}

// Sets the tab buttons, then asks the matching model for its list and count. Any kind that is
// neither growth nor story takes the icon branch, so the callers check the name first.
void AlbumScene::load(const std::string& kind) {
  AlbumView& view = album_view();
  view.changeGrowthBtn(kind == "growth" ? 1 : 0);
  view.changeStoryBtn(kind == "story" ? 1 : 0);
  // The icon tab's button stays normal, so tapping it again loads the icons again.
  view.changeDollBtn(0);
  if (kind == "growth") {
    avatar_model().getList();
    avatar_model().getUnlockNum();
  } else if (kind == "story") {
    story_model().getList();
    story_model().getCheckNum();
  } else {
    doll_model().getList();
    doll_model().getCheckNum();
  }
}

void AlbumScene::viewEvent(const Event& event) {
  if (!event.is(AlbumView::tapEvent)) return;
  tapped(toText(event["value"]), event["params"]);
}

void AlbumScene::tapped(const std::string& value, const Json& record) {
  const MainConfig& config = mainConfig();
  if (value == "growth" || value == "doll" || value == "story") {
    tab = value;
    load(value);
  } else if (value == "unlock") {
    // Works on a copy, so the view's record keeps its own epilogue value; a record that is not an
    // object becomes an empty one, to which the key can still be added.
    Json episode = record.is_object() ? record : Json::object();
    episode["epilogue"] = false;
    sceneflow().gotoScene("Controller.screen", SceneFlowOptions{episode, 0});
  } else if (value == "lock") {
    // The record's own condition text is shown when there is one; a missing, non-string or empty
    // value gives the general sentence.
    const Json& conditions = field(record, "conditions");
    std::string message = conditions.is_string() && !conditions.get<std::string>().empty()
                              ? conditions.get<std::string>()
                              : std::string("还无法查看这个故事。");
    alertOk(message);
  } else if (value == "unlock-doll") {
    sceneflow().showOverlay("Controller.museum", SceneFlowOptions{record, 0});
  } else if (value == "lock-doll") {
    alertOk("还没有找到这个图标。");
  } else if (value == "unlock-album") {
    sceneflow().showOverlay("Controller.chara", SceneFlowOptions{Json{{"id", field(record, "id")}}, 0});
  } else if (value == "lock-album") {
    alertOk("还无法查看这个前女友。");
  } else if (value == "review") {
    // The review value defaults to 0, becomes minus the stage when the prompt is closed, and 1
    // after the reward. Closing at stage 3 stores -3, which is not above 0, so the next tap
    // prompts again; after the reward, or with isDeveloped, the tap goes straight to the page.
    if (!config.isDeveloped && playerInfo().integer("review", 0) <= 0) {
      if (albumLinks().showReview) {
        albumLinks().showReview();
      } else {
        missing("the review prompt (Controller.review)");
      }
    } else {
      platform().openURL(config.urlBase + "sc.php");
    }
  }
}

void AlbumScene::barEvent(const Event& event) {
  const MainConfig& config = mainConfig();
  std::string value = toText(event["value"]);
  if (event.is("footer-tapEventListener")) {
    if (value == "home") {
      sceneflow().gotoScene("Controller.play", SceneFlowOptions{nullptr, 0});
    } else if (value == "charge") {
      sceneflow().gotoScene("Controller.charge", SceneFlowOptions{nullptr, 0});
    } else if (value == "ads") {
      if (config.isDeveloped) {
        ads().show("interstitial");
      } else {
        platform().openURL(config.urlBase + "store.php");
      }
    }
  } else if (event.is("status-tapEventListener")) {
    sceneflow().showOverlay("Controller.profile", SceneFlowOptions{nullptr, 0});
  }
}

void AlbumScene::removeReview() {
  if (albumLinks().removeReview) {
    albumLinks().removeReview();
  } else {
    missing("removing the review prompt (Controller.review)");
  }
}

void AlbumScene::reviewEvent(const Event& event) {
  if (event.is("review-show")) {
    ads().hide("interstitial");
  } else if (event.is("review-remove")) {
    ads().display("interstitial");
  } else if (event.is("review-tapEventListener")) {
    std::string value = toText(event["value"]);
    if (value == "review") {
      removeReview();
      // The visit is noted before the page opens, because systemEvent relies on it to recognise
      // the return.
      storePage.opened();
      platform().openURL(mainConfig().urlBase + "sc.php");
    } else if (value == "close") {
      playerInfo().set("review", -stage());
      removeReview();
    }
  }
}

void AlbumScene::systemEvent(const engine::SystemEvent& event) {
  if (!storePage.returned(event)) return;
  alertOk(gameConfig().charge_icon_name + "上限增加了。");
  playerInfo().raise("potionLimit", reviewPotionLimit);
  playerInfo().set("review", 1);
  removeReview();
}

}  // namespace velmora::game
