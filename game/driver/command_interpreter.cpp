#include "game/driver/command_interpreter.h"

#include "game/controller/playerInfo.h"
#include "game/controller/point.h"
#include "game/model/progress_model.h"
#include "game/model/user_model.h"
#include "game/module/library.h"
#include "game/module/main_config.h"
#include "game/module/network.h"
#include "game/module/sceneflow.h"
#include "game/plugin/analytics.h"
#include "game/view/profile_view.h"
#include "game/view/transfer_entry_view.h"

#include <velmora/engine/backend.h>
#include <velmora/engine/input.h>
#include <velmora/engine/notifications.h>
#include <velmora/engine/push.h>
#include <velmora/engine/platform.h>
#include <velmora/engine/scroll_view.h>
#include <velmora/engine/web_view.h>

#include <chrono>
#include <functional>

namespace velmora::game {

std::filesystem::path DriverHost::saveScreen(const std::filesystem::path& base) {
  engine::Platform& engine = platform();
  std::filesystem::path file = base;
  // Appended, not swapped for an extension: "001-a.b" becomes "001-a.b.jpg".
  file += ".jpg";
  // An empty path tells the caller that no picture was written.
  if (!engine.backend().capture(*engine.display().stage(), file, engine::CaptureOptions{})) return {};
  return file;
}

namespace {

// Carries a refusal from any depth of the helpers up to run. It does not derive from
// std::exception, so a handler for that type would not catch it.
struct CommandError {
  std::string message;
};

// An explicit null counts as missing. The result refers into the command, which must outlive it.
const Json& need(const Json& command, const char* key) {
  const Json& value = field(command, key);
  if (value.is_null()) throw CommandError{std::string("missing \"") + key + "\""};
  return value;
}

double number(const Json& command, const char* key) {
  const Json& value = need(command, key);
  // No conversion is tried: the text "5" is refused where 5 is accepted.
  if (!value.is_number()) throw CommandError{std::string("\"") + key + "\" must be a number"};
  return value.get<double>();
}

// Whole coordinates read as integers in the dump.
Json whole(double value) { return *toNumber(Json(value)); }

Json describe(const engine::DisplayObject& object) {
  Json node{{"type", std::string(engine::kindName(object.kind()))}};
  node["name"] = object.name;
  node["value"] = object.value;
  engine::Bounds bounds = object.contentBounds();
  // A group reports its own origin, anything else the top left corner of its local box, both in
  // content coordinates. Width and height come from the content bounds instead, so for a turned
  // object x and y need not be the corner of that box.
  engine::Point at = object.localToContent({0, 0});
  if (object.kind() != engine::ObjectKind::group) {
    engine::Bounds box = object.localBox();
    at = object.localToContent({box.xMin, box.yMin});
  }
  node["x"] = whole(at.x);
  node["y"] = whole(at.y);
  node["width"] = whole(bounds.width());
  node["height"] = whole(bounds.height());
  node["visible"] = object.isVisibleInTree();
  node["alpha"] = whole(object.worldAlpha());
  // A turned object (the roulette wheel) says by how much, in degrees clockwise.
  if (object.rotation != 0) node["rotation"] = object.rotation;
  if (object.kind() == engine::ObjectKind::image) {
    node["image"] = static_cast<const engine::Image&>(object).path;
  }
  if (object.kind() == engine::ObjectKind::text) {
    node["text"] = static_cast<const engine::Text&>(object).text();
    if (static_cast<const engine::Text&>(object).embossed) node["embossed"] = true;
  }
  if (object.kind() == engine::ObjectKind::webView) {
    node["url"] = static_cast<const engine::WebView&>(object).url();
  }
  // Tested by class and not by kind, so scroll views, which are groups too, list their children as
  // well. The children stay in drawing order, the topmost last.
  if (const auto* group = dynamic_cast<const engine::Group*>(&object)) {
    Json children = Json::array();
    for (const auto& child : group->children()) children.push_back(describe(*child));
    node["children"] = std::move(children);
  }
  return node;
}

// The topmost (last drawn) object carrying the tap value that a finger can reach: inside visible
// groups, itself visible or an invisible touch area that takes touches, and with its centre inside
// the viewport of every scroll view holding it (a cell scrolled out of sight is out of reach).
engine::DisplayObjectPtr findValue(const engine::DisplayObjectPtr& object, const std::string& value,
                                   std::optional<engine::Bounds> reach = std::nullopt) {
  // An invisible object passes only as a touch area. The next test then drops invisible groups
  // with all they hold, even when the group itself takes touches.
  if (!object->isVisible && !object->isHitTestable) return nullptr;
  bool isGroup = dynamic_cast<const engine::Group*>(object.get()) != nullptr;
  if (isGroup && !object->isVisible) return nullptr;
  if (const auto* group = dynamic_cast<const engine::Group*>(object.get())) {
    if (group->clip) {
      engine::Point a = object->worldTransform().apply(engine::Point{group->clip->xMin, group->clip->yMin});
      engine::Point b = object->worldTransform().apply(engine::Point{group->clip->xMax, group->clip->yMax});
      // The transform may swap the corners, so they are sorted again. Nested viewports are
      // intersected: y from 100 to 400 inside one from 0 to 300 leaves 100 to 300.
      engine::Bounds clip{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
      if (reach) {
        clip = engine::Bounds{std::max(clip.xMin, reach->xMin), std::max(clip.yMin, reach->yMin),
                              std::min(clip.xMax, reach->xMax), std::min(clip.yMax, reach->yMax)};
      }
      // reach is this call's own copy, so the narrowing holds for this group and its children but
      // not for its siblings.
      reach = clip;
    }
    const auto& children = group->children();
    // Children are searched from the top down and before the group itself, so a child with the
    // same value wins over its parent.
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
      if (engine::DisplayObjectPtr hit = findValue(*it, value, reach)) return hit;
    }
  }
  if (object->value != value) return nullptr;
  if (reach) {
    // The tap command aims at this same centre. A cell from y = 380 to 440 has its centre at 410
    // and is skipped when the viewport ends at 400, though part of it shows.
    engine::Bounds bounds = object->contentBounds();
    engine::Point centre{(bounds.xMin + bounds.xMax) / 2, (bounds.yMin + bounds.yMax) / 2};
    if (!reach->contains(centre)) return nullptr;
  }
  return object;
}

// The topmost (last drawn) scroll view on screen.
std::shared_ptr<engine::ScrollView> topScrollView(const engine::DisplayObjectPtr& object) {
  if (!object->isVisible) return nullptr;
  const auto* group = dynamic_cast<const engine::Group*>(object.get());
  if (!group) return nullptr;
  const auto& children = group->children();
  // The search goes down before it looks at the object itself, so a scroll view nested in another
  // is found first.
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    if (auto found = topScrollView(*it)) return found;
  }
  if (object->kind() != engine::ObjectKind::scrollView) return nullptr;
  return std::static_pointer_cast<engine::ScrollView>(object);
}

// Local reminders and push: what is scheduled, the device's push tags, and a push arriving.
Json scheduledReminders(engine::Platform& platform) {
  Json list = Json::array();
  for (const engine::LocalNotification& n : platform.notifications().scheduled()) {
    list.push_back(Json{{"name", field(n.options.custom, "name")},
                        {"text", n.options.alert},
                        {"badge", n.options.badge},
                        {"fire_at", n.fireAt},
                        {"time", field(n.options.custom, "time")}});
  }
  return list;
}

Json arrivingPush(engine::Platform& platform, const Json& command) {
  const Json& message = need(command, "message");
  if (!message.is_string()) throw CommandError{"\"message\" must be a text"};
  const Json& data = field(command, "data");
  if (!data.is_null() && !data.is_object()) throw CommandError{"\"data\" must be an object"};
  engine::PushMessage push;
  push.message = message.get<std::string>();
  push.additionalData = data;
  platform.push().receive(push);
  return Json{{"ok", true}, {"handled", platform.push().started()}};
}

// Waits in real time until a push has come in over the network (at most `ms`), handing it over.
Json awaitPush(engine::Platform& platform, const Json& command) {
  double ms = field(command, "ms").is_null() ? 5000 : number(command, "ms");
  if (ms < 0 || ms > 60000) throw CommandError{"\"ms\" must be 0 to 60000"};
  const std::size_t before = platform.push().received();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<int>(ms));
  while (platform.push().received() == before) {
    platform.network().deliver();
    if (platform.push().received() != before) break;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    platform.network().waitForCompletion(static_cast<int>(std::min<long long>(left.count(), 100)));
  }
  return Json{{"ok", true}, {"received", platform.push().received() - before}};
}

}  // namespace

// Scrolls the scroll view under (x, y) as the mouse wheel does, or without a point the topmost one
// on screen, as a finger dragging by dy would (negative dy brings what lies below into view).
Json CommandInterpreter::scroll(const Json& command) {
  double dy = number(command, "dy");
  engine::Platform& platform = host_.platform();
  std::shared_ptr<engine::ScrollView> view;
  // One coordinate is enough to choose this branch, and then both are required: x alone is
  // answered with the missing "y" error instead of falling back to the topmost view.
  if (!field(command, "x").is_null() || !field(command, "y").is_null()) {
    double x = number(command, "x");
    double y = number(command, "y");
    // The first scroll view among the hits is taken; buttons and pictures lying over it are passed
    // by.
    for (const engine::DisplayObjectPtr& hit : platform.input().hitTest(x, y)) {
      if (hit->kind() != engine::ObjectKind::scrollView) continue;
      view = std::static_pointer_cast<engine::ScrollView>(hit);
      break;
    }
    if (!view) throw CommandError{"no scroll view under the point"};
  } else {
    view = topScrollView(platform.display().stage());
    if (!view) throw CommandError{"no scroll view on screen"};
  }
  view->dragBy(dy);
  // Read after the drag, so the answer gives the position the view really has, whatever dy asked
  // for.
  return Json{{"ok", true}, {"scrollY", whole(view->scrollY())}};
}

std::string CommandInterpreter::run(const std::string& line) {
  std::optional<Json> command = json::decode(line);
  Json answer;
  // Valid JSON of another kind, such as [1], is refused here, so execute can rely on having an
  // object.
  if (!command || !command->is_object()) {
    answer = Json{{"error", "a command is one JSON object per line"}};
  } else {
    try {
      answer = execute(*command);
    } catch (const CommandError& error) {
      answer = Json{{"error", error.message}};
    }
  }
  return json::encode(answer);
}

Json CommandInterpreter::state() const {
  Json out = Json::object();
  out["scene"] = sceneflow().getCurrentSceneName();
  out["overlay"] = sceneflow().overlayName();
  out["missing_scenes"] = sceneflow().missingScenes();
  out["playerInfoData"] = playerInfoData();
  out["userInfoData"] = userInfoData();
  out["isDeveloped"] = mainConfig().isDeveloped;
  out["isTested"] = mainConfig().isTested;
  out["login_num"] = mainConfig().login_num;
  out["modal"] = modalShown();
  out["popup_in_front"] = host_.platform().alerts().turnInFront();
  out["exit_requested"] = host_.platform().exitRequested();
  Json meter = Json::object();
  const PointMeter& meterRef = strength();
  meter["point"] = meterRef.point ? *toNumber(Json(*meterRef.point)) : Json();
  meter["limit"] = *toNumber(Json(meterRef.limit));
  out["strength"] = meter;
  out["time"] = *toNumber(Json(host_.platform().timeMs()));
  out["clock"] = host_.platform().clock().time();
  return out;
}

Json CommandInterpreter::tree() const { return describe(*host_.platform().display().stage()); }

Json CommandInterpreter::alerts() const {
  Json list = Json::array();
  // The first entry is the alert that "answer" acts on.
  for (const engine::AlertInfo& alert : host_.platform().alerts().pending()) {
    list.push_back(Json{{"title", alert.title}, {"message", alert.message}, {"buttons", alert.buttons}});
  }
  return list;
}

Json CommandInterpreter::requests() const {
  Json list = Json::array();
  for (const SentRequest& sent : fnetwork().sent()) {
    list.push_back(Json{{"method", sent.method}, {"url", sent.url}, {"fields", sent.fields}});
  }
  return list;
}

namespace {

std::shared_ptr<engine::WebView> shownWebView(engine::Platform& platform, int id) {
  for (const auto& view : platform.display().webViews()) {
    if (view->serial() == id && view->isOnStage()) return view;
  }
  return nullptr;
}

Json webViews(engine::Platform& platform) {
  Json list = Json::array();
  for (const auto& view : platform.display().webViews()) {
    if (!view->isOnStage()) continue;
    const engine::Bounds b = view->contentBounds();
    list.push_back(Json{{"id", view->serial()},
                        {"slot", view->tag},
                        {"url", view->url()},
                        {"x", whole(b.xMin)},
                        {"y", whole(b.yMin)},
                        {"width", whole(b.width())},
                        {"height", whole(b.height())},
                        {"visible", view->isVisibleInTree()}});
  }
  return list;
}

Json navigate(engine::Platform& platform, const Json& command) {
  const int id = static_cast<int>(number(command, "id"));
  std::shared_ptr<engine::WebView> view = shownWebView(platform, id);
  if (!view) throw CommandError{"no web view with id " + std::to_string(id)};
  if (truthy(field(command, "error"))) {
    view->failLoad(view->url(), engine::httpNoConnection, "load error");
    return Json{{"ok", true}};
  }
  const Json& url = need(command, "url");
  if (!url.is_string()) throw CommandError{"\"url\" must be a text"};
  view->followLink(url.get<std::string>());
  return Json{{"ok", true}};
}

// Progress that follows the player, driven as a player would: the profile overlay's "数据继承" and
// the start screen's "输入继承码" keypad, each followed by waiting for the server's answers.
Json tapValue(DriverHost& host, const std::string& value) {
  engine::DisplayObjectPtr target = findValue(host.platform().display().stage(), value);
  if (!target) throw CommandError{"no visible control with tap value '" + value + "'"};
  engine::Bounds bounds = target->contentBounds();
  return Json(host.tap((bounds.xMin + bounds.xMax) / 2, (bounds.yMin + bounds.yMax) / 2));
}

std::string frontAlert(engine::Platform& platform) {
  std::vector<engine::AlertInfo> open = platform.alerts().pending();
  return open.empty() ? std::string() : open.front().title + ": " + open.front().message;
}

Json askTransferCode(DriverHost& host, int limitMs) {
  if (sceneflow().overlayName() != "Controller.profile") throw CommandError{"the profile overlay is not open"};
  progress_model().lastCode = Json();
  tapValue(host, "transfer");
  if (!host.settleNetwork(limitMs)) throw CommandError{"network still busy after 20000 ms"};
  const Json code = progress_model().lastCode;
  if (code.is_null()) throw CommandError{"no transfer code: " + frontAlert(host.platform())};
  ProfileView& view = profile_view();
  return Json{{"ok", true},
              {"code", field(code, "code")},
              {"expires_at", field(code, "expires_at")},
              {"shown", view.transferCode ? view.transferCode->text() : std::string()},
              {"expiry", view.transferExpiry ? view.transferExpiry->text() : std::string()}};
}

Json enterTransferCode(DriverHost& host, const Json& command, int limitMs) {
  const Json& code = need(command, "code");
  if (!code.is_string()) throw CommandError{"\"code\" must be a text"};
  TransferEntryView& view = transfer_entry_view();
  if (!view.choices) throw CommandError{"the start screen offers no transfer code entry"};
  if (!view.keypad) tapValue(host, "transfer");
  for (std::size_t i = 0; i < ProgressModel::codeLength; ++i) tapValue(host, "delete");
  for (char ch : code.get<std::string>()) {
    if (ch == '-' || ch == ' ') continue;
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    tapValue(host, std::string("key-") + ch);
  }
  tapValue(host, "ok");
  if (!host.settleNetwork(limitMs)) throw CommandError{"network still busy after 20000 ms"};
  Json open = Json::array();
  for (const engine::AlertInfo& alert : host.platform().alerts().pending()) {
    open.push_back(Json{{"title", alert.title}, {"message", alert.message}, {"buttons", alert.buttons}});
  }
  return Json{{"ok", true}, {"scene", sceneflow().getCurrentSceneName()}, {"alerts", open},
              {"uid", field(userInfoData(), "id")}};
}

}  // namespace

Json CommandInterpreter::execute(const Json& command) {
  const Json& name = field(command, "cmd");
  if (!name.is_string()) throw CommandError{"missing \"cmd\""};
  const std::string cmd = name.get<std::string>();
  engine::Platform& platform = host_.platform();
  if (cmd == "advance") {
    double ms = number(command, "ms");
    if (ms < 0) throw CommandError{"\"ms\" must not be negative"};
    host_.advance(static_cast<std::int64_t>(ms));
    return Json{{"ok", true}, {"time", *toNumber(Json(platform.timeMs()))}};
  }
  if (cmd == "idle") {
    bool settled = host_.settleNetwork(idleLimitMs);
    if (!settled) throw CommandError{"network still busy after 20000 ms"};
    return Json{{"ok", true}, {"in_flight", platform.network().inFlight()}};
  }
  if (cmd == "tap") {
    if (!field(command, "value").is_null()) {
      std::string value = toText(field(command, "value"));
      engine::DisplayObjectPtr target = findValue(platform.display().stage(), value);
      if (!target) throw CommandError{"no visible control with tap value '" + value + "'"};
      engine::Bounds bounds = target->contentBounds();
      double x = (bounds.xMin + bounds.xMax) / 2;
      double y = (bounds.yMin + bounds.yMax) / 2;
      return Json{{"ok", true}, {"consumed", host_.tap(x, y)}, {"x", whole(x)}, {"y", whole(y)}};
    }
    double x = number(command, "x");
    double y = number(command, "y");
    return Json{{"ok", true}, {"consumed", host_.tap(x, y)}};
  }
  if (cmd == "scroll") return scroll(command);
  if (cmd == "alerts") return Json{{"ok", true}, {"alerts", alerts()}};
  if (cmd == "answer") {
    double button = number(command, "button");
    std::vector<engine::AlertInfo> open = platform.alerts().pending();
    if (open.empty()) throw CommandError{"no alert is open"};
    if (platform.alerts().turnInFront()) throw CommandError{"a popup is in front of the alert: close it first"};
    if (!platform.alerts().answer(open.front().handle, static_cast<int>(button))) {
      throw CommandError{"button " + toText(field(command, "button")) + " is not on the alert"};
    }
    return Json{{"ok", true}};
  }
  if (cmd == "state") return Json{{"ok", true}, {"state", state()}};
  if (cmd == "tree") return Json{{"ok", true}, {"tree", tree()}};
  if (cmd == "requests") return Json{{"ok", true}, {"requests", requests()}};
  if (cmd == "urls") return Json{{"ok", true}, {"urls", host_.openedUrls()}};
  if (cmd == "analytics") {
    Json list = Json::array();
    for (const AnalyticsEvent& event : analytics().events()) {
      list.push_back(Json{{"name", event.name}, {"params", event.params}});
    }
    return Json{{"ok", true}, {"events", list}};
  }
  if (cmd == "clock") {
    if (!field(command, "epoch").is_null()) {
      host_.setWallClock(static_cast<std::int64_t>(number(command, "epoch")));
    } else if (!field(command, "add").is_null()) {
      host_.setWallClock(platform.clock().time() + static_cast<std::int64_t>(number(command, "add")));
    } else {
      throw CommandError{"clock needs \"epoch\" or \"add\""};
    }
    return Json{{"ok", true}, {"epoch", platform.clock().time()}};
  }
  auto system = [&](engine::SystemEventType type, std::string url = {}) {
    engine::SystemEvent event;
    event.type = type;
    event.url = std::move(url);
    platform.dispatchSystemEvent(event);
    return Json{{"ok", true}};
  };
  if (cmd == "suspend") return system(engine::SystemEventType::applicationSuspend);
  if (cmd == "resume") return system(engine::SystemEventType::applicationResume);
  if (cmd == "exit") return system(engine::SystemEventType::applicationExit);
  if (cmd == "open") {
    const Json& url = need(command, "url");
    if (!url.is_string()) throw CommandError{"\"url\" must be a text"};
    return system(engine::SystemEventType::applicationOpen, url.get<std::string>());
  }
  // --- web views (issue 15): list them, tap a link in one, fail its load
  if (cmd == "webviews") return Json{{"ok", true}, {"webviews", webViews(platform)}};
  if (cmd == "navigate") return navigate(platform, command);
  if (cmd == "quit") {
    finished_ = true;
    return Json{{"ok", true}};
  }
  // --- the back key (Escape on the desktop)
  if (cmd == "back") return Json{{"ok", true}, {"taken", host_.platform().back()}};
  if (cmd == "notifications") {
    return Json{{"ok", true}, {"scheduled", scheduledReminders(platform)}, {"push_tags", platform.push().tags()}};
  }
  if (cmd == "push") return arrivingPush(platform, command);
  if (cmd == "await_push") return awaitPush(platform, command);
  // --- progress that follows the player
  if (cmd == "transfer_code") return askTransferCode(host_, idleLimitMs);
  if (cmd == "enter_code") return enterTransferCode(host_, command, idleLimitMs);
  throw CommandError{"unknown command '" + cmd + "'"};
}

}  // namespace velmora::game
