// The ads a new player meets with the server's built-in configuration, played by the autoplay
// driver against a real velmora-server: on every screen of the first stages, every ad on show is
// recorded with its rectangle and checked against the other ads, every control a finger can tap,
// the status plate (the meter and its numbers), the item plate, the potions' field on the charge
// screen and her figure on home at every growth stage; then the album's tabs. The fixture prints
// the screens × slots table, the interstitials per screen change and the requests the server got
// per page. A configuration file (VELMORA_CONFIG) puts another layout to the same test.
#include "game/controller/avatar.h"
#include "game/controller/playerInfo.h"
#include "game/driver/autoplay.h"
#include "game/driver/headless_host.h"
#include "game/module/main_config.h"
#include "game/module/sceneflow.h"
#include "game/plugin/ads.h"
#include "game/plugin/analytics.h"
#include "game/view/charge_view.h"
#include "support/game_fixture.h"

#include <velmora/engine/platform.h>

#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <sstream>

namespace velmora::game {
namespace {

struct Area {
  std::string what;
  engine::Bounds b;
};

std::string describe(const Area& a) {
  std::ostringstream out;
  out << a.what << " (" << a.b.xMin << ", " << a.b.yMin << ", " << a.b.width() << " × " << a.b.height() << ")";
  return out.str();
}

bool overlap(const engine::Bounds& a, const engine::Bounds& b) {
  // Edges that touch are no overlap; half a unit absorbs the rounding of scaled pictures.
  return std::min(a.xMax, b.xMax) - std::max(a.xMin, b.xMin) > 0.5 &&
         std::min(a.yMax, b.yMax) - std::max(a.yMin, b.yMin) > 0.5;
}

bool startsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// The full-screen house ads stand in front of the screen by design (and take the others down).
bool houseAdInFront() {
  TavikAds& house = ads().tavikAds;
  if (house.is_shown_interstitial) return true;
  for (const char* kind : {"wall", "affiliate"}) {
    if (auto view = house.viewOf(kind); view && view->isOnStage()) return true;
  }
  return false;
}

// The ads on show: web views in the tree and on the screen, and the pellow with its picture.
std::vector<Area> shownAds(engine::Platform& platform) {
  const engine::Bounds screen{0, 0, mainConfig()._W, mainConfig()._H};
  std::vector<Area> out;
  for (const auto& view : platform.display().webViews()) {
    if (!view->isOnStage() || !view->isVisibleInTree()) continue;
    if (view->tag == "interstitial" || view->tag == "wall" || view->tag == "affiliate") continue;
    engine::Bounds b = view->contentBounds();
    if (view->tag == "pellow" && view->parent()) b = view->parent()->contentBounds();
    if (!overlap(b, screen)) continue;  // preloaded off screen
    out.push_back(Area{view->tag, b});
  }
  return out;
}

// Where a picture is not transparent, in its own pixels (the whole picture when it cannot be read).
engine::Bounds opaquePart(const std::filesystem::path& file, double width, double height) {
  engine::Bounds whole{0, 0, width, height};
  SDL_Surface* loaded = IMG_Load(file.c_str());
  if (!loaded) return whole;
  SDL_Surface* argb = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0);
  SDL_FreeSurface(loaded);
  if (!argb) return whole;
  int x0 = argb->w, y0 = argb->h, x1 = -1, y1 = -1;
  for (int y = 0; y < argb->h; ++y) {
    const auto* row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(argb->pixels) + y * argb->pitch);
    for (int x = 0; x < argb->w; ++x) {
      if ((row[x] >> 24) < 32) continue;
      x0 = std::min(x0, x);
      y0 = std::min(y0, y);
      x1 = std::max(x1, x);
      y1 = std::max(y1, y);
    }
  }
  const double sx = width / argb->w, sy = height / argb->h;
  SDL_FreeSurface(argb);
  if (x1 < 0) return whole;
  return engine::Bounds{x0 * sx, y0 * sy, (x1 + 1) * sx, (y1 + 1) * sy};
}

// Her figure: the drawn part of her picture, not its transparent margin.
engine::Bounds figure(const engine::DisplayObject& avatar) {
  const engine::Bounds b = avatar.contentBounds();
  if (avatar.kind() != engine::ObjectKind::image) return b;
  const auto& picture = static_cast<const engine::Image&>(avatar);
  engine::Bounds drawn = opaquePart(picture.file, b.width(), b.height());
  return engine::Bounds{b.xMin + drawn.xMin, b.yMin + drawn.yMin, b.xMin + drawn.xMax, b.yMin + drawn.yMax};
}

// What an ad must leave clear: every visible control that listens to a finger (the potions stand
// for themselves through their field), the status plate with the meter and its numbers, the item
// plate with its count, and her figure.
void collectProtected(const engine::DisplayObjectPtr& object, const engine::DisplayObject* potions,
                      std::vector<Area>& out) {
  if (!object || !object->isVisible) return;
  if (object.get() == potions || object->kind() == engine::ObjectKind::webView) return;
  if (startsWith(object->name, "tavikAds:") || startsWith(object->name, "webviewAds:")) return;
  const engine::Bounds b = object->contentBounds();
  const bool fullScreen = b.width() >= mainConfig()._W - 1 && b.height() >= mainConfig()._H * 0.8;
  if (object->name == "avatar") {
    out.push_back(Area{"her figure", figure(*object)});
  } else if (object->name == "status" || object->name == "option_btn") {
    out.push_back(Area{object->name, b});
  } else if (!fullScreen && b.width() > 0 && b.height() > 0 && (object->hasListener("tap") || object->hasListener("touch"))) {
    std::string what = !object->value.empty() ? object->value : !object->name.empty() ? object->name : "a control";
    out.push_back(Area{"control \"" + what + "\"", b});
  }
  if (object->kind() != engine::ObjectKind::group) return;
  for (const auto& child : static_cast<const engine::Group&>(*object).children()) collectProtected(child, potions, out);
}

// The topmost visible object with that tap value.
engine::DisplayObjectPtr findControl(const engine::DisplayObjectPtr& object, const std::string& value) {
  if (!object || !object->isVisible) return nullptr;
  if (object->kind() == engine::ObjectKind::group) {
    const auto& children = static_cast<const engine::Group&>(*object).children();
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
      if (engine::DisplayObjectPtr found = findControl(*it, value)) return found;
    }
  }
  return object->value == value ? object : nullptr;
}

std::vector<Area> protectedAreas(engine::Platform& platform) {
  std::vector<Area> out;
  ChargeView& charge = charge_view();
  const bool onCharge = sceneflow().getCurrentSceneName() == "Controller.charge" && charge.contents;
  collectProtected(platform.display().stage(), onCharge ? charge.contents.get() : nullptr, out);
  if (onCharge) {
    // Where the potions wander: their centres keep to this rectangle, their pictures reach half
    // their size beyond it.
    double half = 50;
    for (const auto& [key, potion] : charge.potions) {
      if (potion->sprite && potion->sprite->group) {
        engine::Bounds p = potion->sprite->group->contentBounds();
        half = std::max(half, std::max(p.width(), p.height()) / 2);
      }
    }
    const double W = mainConfig()._W, H = mainConfig()._H;
    out.push_back(Area{"the potions' field", engine::Bounds{50 - half, 250 - half, W - 50 + half, H - 280 + half}});
  }
  return out;
}

// "Controller.charge+new-icon" → "Controller.charge": the table is by screen.
std::string screenOf(const std::string& key) { return key.substr(0, key.find('+')); }

// The server's count of requests per page, from its metrics.
std::map<std::string, long> requestsByPage(HeadlessHost& host, const std::string& baseUrl) {
  const std::string origin = baseUrl.substr(0, baseUrl.find('/', std::string("http://").size()));
  std::string text;
  host.platform().network().request(engine::HttpRequest{.url = origin + "/metrics"},
                                    [&text](const engine::HttpResponse& r) { text = r.body; });
  host.settleNetwork(10000);
  std::map<std::string, long> out;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (!startsWith(line, "velmora_requests_total{endpoint=\"")) continue;
    const std::size_t from = line.find('"') + 1;
    const std::string endpoint = line.substr(from, line.find('"', from) - from);
    out[endpoint] += std::stol(line.substr(line.rfind(' ') + 1));
  }
  return out;
}

TEST(AdLayoutLap, NoAdCoversAnotherAControlTheMeterThePotionsOrHerAndInterstitialsStayRare) {
  testing::ServerProcess server;
  testing::TempDir dir;
  HeadlessOptions launch;
  launch.boot.settings.urlBase = server.baseUrl();
  launch.documents = dir.path() / "documents";
  launch.resources = VELMORA_RESOURCE_DIR;
  launch.temporary = dir.path() / "tmp";
  auto host = std::make_unique<HeadlessHost>(launch);

  int interstitials = 0;
  Listener countInterstitials = makeListener([&](const Event& event) {
    if (event["type"] == "tavikAds" && event["phase"] == "showed" && event["name"] == "interstitial") {
      ++interstitials;
    }
  });
  ads().addEventListener(countInterstitials);

  std::map<std::string, std::set<std::string>> table;  // screen → slots seen there
  std::string firstOverlap;
  std::string lastKey;
  double keySince = 0;
  // The ads on show now, and the first thing one of them covers. A screen is judged once it has
  // stood for half a second: a popup's screen takes its banners down as the popup has grown in
  // (300 ms), and a careful player lets a new screen settle before touching it.
  auto look = [&](const std::string& noted) {
    if (houseAdInFront()) return;
    // The move of this step may have changed the scene after the screen was noted.
    const std::string scene = sceneflow().getCurrentSceneName();
    const std::string key = screenOf(noted) == scene ? noted : scene;
    const double now = host->platform().timeMs();
    if (key != lastKey) {
      lastKey = key;
      keySince = now;
    }
    std::vector<Area> shown = shownAds(host->platform());
    for (const Area& ad : shown) table[scene].insert(ad.what);
    if (!firstOverlap.empty() || now - keySince < 500) return;
    std::vector<Area> keep = protectedAreas(host->platform());
    for (std::size_t i = 0; i < shown.size() && firstOverlap.empty(); ++i) {
      for (std::size_t j = i + 1; j < shown.size() && firstOverlap.empty(); ++j) {
        if (overlap(shown[i].b, shown[j].b)) firstOverlap = key + ": ad " + describe(shown[i]) + " overlaps ad " + describe(shown[j]);
      }
      for (const Area& area : keep) {
        if (!overlap(shown[i].b, area.b)) continue;
        firstOverlap = key + ": ad " + describe(shown[i]) + " covers " + describe(area);
        break;
      }
    }
  };

  AutoplayOptions options;
  options.stages = 4;
  options.limitMs = 6 * 60 * 60 * 1000;
  Autoplay play(*host, options);
  int firstInterstitialStage = 0;
  int seenInterstitials = 0;
  while (play.step()) {
    if (interstitials > seenInterstitials) {
      seenInterstitials = interstitials;
      if (!firstInterstitialStage) firstInterstitialStage = static_cast<int>(playerInfo().integer("storyPhase", 1));
    }
    if (!play.result().screens.empty()) look(play.result().screens.back());
  }
  const int lapInterstitials = interstitials;
  ASSERT_TRUE(play.result().finished) << play.result().stopReason;

  // Her figure grows with the stages: the home screen's ads leave every one of her sixteen clear.
  ASSERT_EQ(sceneflow().getCurrentSceneName(), "Controller.play");
  for (int stage = 1; stage <= 16; ++stage) {
    avatar().changeStatus(stage, false);
    const std::string key = "Controller.play+growth-" + std::to_string(stage);
    look(key);
    host->advance(600);  // she shows 300 ms after the change
    look(key);
  }
  avatar().changeStatus(std::nullopt, false);

  // The album, which the lap does not visit: each of its tabs, from the home screen's footer.
  auto tap = [&](const std::string& value) {
    closeHouseAd(*host);
    host->advance(500);
    engine::DisplayObjectPtr control = findControl(host->platform().display().stage(), value);
    ASSERT_TRUE(control) << "no control " << value << " on " << sceneflow().getCurrentSceneName();
    engine::Bounds b = control->contentBounds();
    host->tap((b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2);
    for (int i = 0; i < 30; ++i) {
      host->settleNetwork(CommandInterpreter::idleLimitMs);
      host->advance(100);
      look(sceneflow().getCurrentSceneName());
    }
  };
  for (const char* value : {"story", "doll", "story"}) tap(value);
  EXPECT_EQ(sceneflow().getCurrentSceneName(), "Controller.album");

  ads().removeEventListener(countInterstitials);

  std::printf("ads shown, by screen:\n");
  for (const auto& [screen, slots] : table) {
    std::string list;
    for (const std::string& slot : slots) list += (list.empty() ? "" : ", ") + slot;
    std::printf("  %-20s %s\n", screen.c_str(), list.c_str());
  }
  int sceneChanges = 0;
  for (const AnalyticsEvent& event : analytics().events()) {
    for (const char* scene : {"Controller.start", "Controller.screen", "Controller.play", "Controller.charge", "Controller.album"}) {
      if (event.name == scene) ++sceneChanges;
    }
  }
  std::printf("interstitials: %d over %d screen changes (first at stage %d)\n", lapInterstitials, sceneChanges,
              firstInterstitialStage);
  std::printf("requests by page:\n");
  for (const auto& [page, count] : requestsByPage(*host, server.baseUrl())) {
    std::printf("  %-28s %ld\n", page.c_str(), count);
    // Each ad page has one URL in this layout: fetched once, however often its view is made again.
    if (startsWith(page, "ads/") && page.ends_with(".html")) {
      EXPECT_EQ(count, 1) << page;
    }
  }

  EXPECT_EQ(firstOverlap, "") << "the first overlap found";
  for (const char* screen : {"Controller.charge", "Controller.play", "Controller.screen"}) {
    EXPECT_TRUE(table.contains(screen)) << "ads are still met on " << screen;
  }
  EXPECT_LE(lapInterstitials * 5, sceneChanges) << "at most one interstitial per five screen changes";
  EXPECT_TRUE(firstInterstitialStage == 0 || firstInterstitialStage >= 2) << "none before stage 2";
}

}  // namespace
}  // namespace velmora::game
