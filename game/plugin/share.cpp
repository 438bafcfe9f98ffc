#include "game/plugin/share.h"

#include "game/controller/playerInfo.h"
#include "game/module/library.h"
#include "game/module/main_config.h"
#include "game/module/package.h"
#include "game/module/platform.h"
#include "game/module/print.h"
#include "game/module/random.h"
#include "game/module/stringutil.h"
#include "game/plugin/analytics.h"
#include "game/plugin/share/share_sheet.h"

#include <velmora/engine/alert.h>
#include <velmora/engine/device.h>
#include <velmora/engine/platform.h>
#include <velmora/engine/wall_clock.h>

namespace velmora::game {

Share& share() { return package::loaded<Share>(); }
Line& line() { return package::loaded<Line>(); }

namespace {

std::string text(const Json& value) { return value.is_null() ? std::string() : toText(value); }

// The search resumes behind the inserted text, so a replacement that contains the placeholder
// itself does not loop. The placeholder must not be empty; the callers here pass fixed names.
void replaceAll(std::string& text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// Reads the leading digits only: "9.3.5" gives 9 and "10" gives 10, while a version that starts
// with another character gives 0.
int platformMajorVersion() {
  const std::string& version = device().platformVersion;
  int major = 0;
  for (char c : version) {
    if (c < '0' || c > '9') break;
    major = major * 10 + (c - '0');
  }
  return major;
}

}  // namespace

ShareOptions ShareOptions::fromJson(const Json& options, std::function<void(const Event&)> listener) {
  ShareOptions out;
  out.type = text(field(options, "type"));
  out.service = text(field(options, "service"));
  out.message = text(field(options, "message"));
  // A stage that is missing or not a number stays unset, which prepared takes as no choice from a
  // list of texts.
  if (std::optional<Json> stage = toNumber(field(options, "stage"))) out.stage = stage->get<int>();
  out.name = text(field(options, "name"));
  out.rarity = text(field(options, "rarity"));
  out.action = text(field(options, "action"));
  out.response = text(field(options, "response"));
  const Json& image = field(options, "image");
  if (image.is_object()) {
    out.image = text(field(image, "filename"));
    out.imageDir = text(field(image, "dir"));
  } else {
    out.image = text(image);
  }
  out.url = text(field(options, "url"));
  out.fever = truthy(field(options, "fever"));
  out.recover = truthy(field(options, "recover"));
  out.tags = text(field(options, "tags"));
  out.listener = std::move(listener);
  return out;
}

Share::Share() {
  lineListener_ = makeListener([this](const Event& event) { lineFinished(event); });
  // Inside this class the plain name line means the member function, so the global object needs
  // the game:: prefix.
  game::line().addEventListener(lineListener_);
}

// The system listener and the stop timer both capture this, so they must be gone before the object
// is. Without a platform there is nothing left to take them from.
Share::~Share() {
  if (!hasPlatform()) return;
  if (systemListener_ != 0) runtime().removeEventListener(systemListener_);
  timers().cancel(stopTimer_);
}

// A single server text replaces the caller's message. From a list, a truthy "random" draws one
// entry; otherwise the stage picks it, so stage 3 of three texts reads index 2. With no stage, or
// one outside the list, the caller's message stays.
ShareOptions Share::prepared(ShareOptions options) {
  const Json& entry = field(mainConfig().share_data, options.type);
  const Json& comment = field(entry, "comment");
  if (comment.is_string()) {
    options.message = comment.get<std::string>();
  } else if (comment.is_array() && !comment.empty()) {
    if (truthy(field(entry, "random"))) {
      options.message = text(comment[static_cast<std::size_t>(random::between(1, static_cast<std::int64_t>(comment.size())) - 1)]);
    } else if (options.stage && *options.stage >= 1 && static_cast<std::size_t>(*options.stage) <= comment.size()) {
      options.message = text(comment[static_cast<std::size_t>(*options.stage - 1)]);
    }
  }
  if (field(entry, "url").is_string()) options.url = field(entry, "url").get<std::string>();
  // Placeholders are filled after the server's text is chosen, so they work in both the server's
  // and the caller's messages. They run one after the other: a name that contains "@rarity" would
  // have that part replaced in the next step.
  replaceAll(options.message, "@name", options.name);
  replaceAll(options.message, "@rarity", options.rarity);
  replaceAll(options.message, "@action", options.action);
  replaceAll(options.message, "@response", options.response);
  return options;
}

// From iOS 9 on the text goes through the game server's page, with message and link joined
// directly. Elsewhere the LINE scheme is opened, with an ideographic space between the two. If
// encoding yields nothing, the target ends without a text.
std::string Share::lineTarget(const ShareOptions& options) {
  if (device().isIos() && platformMajorVersion() >= 9) {
    return mainConfig().urlBase + "line.php?line_message=" + url_encode(options.message + options.url).value_or("");
  }
  return "line://msg/text/" + url_encode(options.message + "\u3000" + options.url).value_or("");
}

void Share::twitter(ShareOptions options) {
  ShareOptions ready = prepared(std::move(options));
  requested_.emplace_back("twitter", ready);
  current_ = ready;
  tweet(std::move(ready));
}

void Share::line(ShareOptions options) {
  ShareOptions ready = prepared(std::move(options));
  requested_.emplace_back("line", ready);
  current_ = ready;
  lineSteps(std::move(ready));
}

void Share::post(ShareOptions options) {
  ShareOptions ready = prepared(std::move(options));
  requested_.emplace_back("post", ready);
  current_ = ready;
  watch();
  std::string title = "SNS分享";
  std::string message = "请选择分享的SNS。";
  if (ready.fever) {
    title = "☆狂热时间☆";
    message = "分享进入狂热时间";
  } else if (ready.recover) {
    title = "☆回复狂热☆";
    message = "分享回复狂热时间";
  }
  std::string first = device().isAndroid() ? "其他SNS" : "Twitter";
  alerts().showAlert(engine::AlertDef{.title = title,
                                      .message = message,
                                      .buttons = {first, "LINE", "返回"},
                                      .onComplete = [this, ready](const engine::AlertEvent& answer) {
                                        if (answer.index == 1 && answer.action == engine::AlertAction::clicked) {
                                          tweet(ready);
                                        } else if (answer.index == 2 && answer.action == engine::AlertAction::clicked) {
                                          lineSteps(ready);
                                        } else if (ready.abandoned) {
                                          ready.abandoned();
                                        }
                                      }});
}

void Share::tweet(ShareOptions options) {
  // A fresh link for every tweet, drawn on this share's own copy so that a screen sharing twice
  // with the same options does not pile the suffixes up.
  options.url += "?s=" + stringRandom(3, "%l%d");
  // On iOS this overrides the service the caller asked for. Elsewhere the caller's choice stays,
  // and _post fills in an empty one.
  if (device().isIos()) options.service = "twitter";
  // The game's flag rule: an entry "image": false is as good as none.
  if (!options.image.empty() && truthy(field(field(mainConfig().share_data, options.type), "image"))) {
    // A truthy "image" in the server's entry drops the caller's picture; with false or no entry
    // the picture is kept.
    options.image.clear();
  }
  _post(options);
  analytics().logEvent("share", Json{{"type", "twitter"}, {"page", options.type}});
  watch();
}

void Share::lineSteps(ShareOptions options) {
  std::string target = lineTarget(options);
  analytics().logEvent("share", Json{{"type", "line"}, {"page", options.type}});
  platform().openURL(target);
  lineShareTap_ = true;
  watch();
}

void Share::_post(const ShareOptions& options) {
  ShareSheetRequest request;
  request.message = options.message;
  if (!options.url.empty()) request.url = {options.url};
  if (!options.image.empty()) request.image = {{options.image, options.imageDir}};
  // The caller's service wins; otherwise Android gets "share" and other platforms get "twitter".
  // "murmuro" returns below without opening the sheet, so the listener is not called from here.
  request.service = !options.service.empty() ? options.service : device().isAndroid() ? "share" : "twitter";
  request.tags = !options.tags.empty() ? options.tags : "Murmuro";
  if (request.service == "murmuro") return;
  // The listener is copied because the options belong to the caller and may be gone when the sheet
  // reports its result.
  std::function<void(const Event&)> listener = options.listener;
  shareSheet().open(request, [listener](const Json& result) {
    VPRINT("share result", field(result, "name"), field(result, "type"), field(result, "action"),
           field(result, "limitReached"));
    if (listener) listener(Event{text(field(result, "name")), result});
  });
}

// Can be called repeatedly: it cancels a pending stop, so a new share made shortly after a resume
// is still watched, and it never adds a second listener while one is registered.
void Share::watch() {
  timers().cancel(stopTimer_);
  if (systemListener_ != 0) return;
  systemListener_ = runtime().addSystemListener([this](const engine::SystemEvent& event) { system(event); });
}

// Cancelling first leaves one stop timer at most, and each call starts the full 2 seconds again.
// Setting the id back to 0 lets watch register anew.
void Share::stopWatchingLater() {
  timers().cancel(stopTimer_);
  stopTimer_ = timers().performWithDelay(stopWatchingMs, [this](const engine::TimerEvent&) {
    if (systemListener_ != 0) runtime().removeEventListener(systemListener_);
    systemListener_ = 0;
  });
}

void Share::system(const engine::SystemEvent& event) {
  if (event.type == engine::SystemEventType::applicationSuspend) {
    // Leaving again before the watch has ended keeps it on until the next resume: our timers run
    // while the app is away, and the stop must not fall inside the absence it should judge.
    timers().cancel(stopTimer_);
    if (lineShareTap_) suspendedAt_ = wallClock().time();
  } else if (event.type == engine::SystemEventType::applicationResume) {
    if (suspendedAt_ && wallClock().time() - *suspendedAt_ > lineAwaySeconds) {
      lineShareTap_ = false;
      suspendedAt_.reset();
      game::line().dispatchEvent(Event{"line-post-finish"});
    } else if (lineShareTap_ && current_ && current_->abandoned) {
      // Back too soon to count: the post stays open for a later return, but whoever waits on it goes on.
      std::function<void()> abandoned = std::move(current_->abandoned);
      current_->abandoned = nullptr;
      abandoned();
    }
    stopWatchingLater();
  } else if (event.type == engine::SystemEventType::applicationExit) {
    stopWatchingLater();
  }
}

// The result is shaped like one from the share sheet, so the screen's listener can treat both
// alike. "limitReached" is the text "nil", not a null. It goes to the listener of the share most
// recently kept in current_.
void Share::lineFinished(const Event& event) {
  if (!event.is("line-post-finish") || !current_ || !current_->listener) return;
  current_->listener(Event{"popup", Json{{"type", "social"}, {"action", "sent"}, {"limitReached", "nil"}}});
}

// Dates compare correctly as plain numbers, for example 20240501 > 20240430. A record without
// "share_date" counts as 0, so a first share is allowed. With -1 the record is left as it is.
int Share::check() {
  std::int64_t today = wallClock().date().yyyymmdd();
  if (today > playerInfo().integer("share_date", 0)) {
    playerInfoData()["is_share"] = 1;
    playerInfo().save();
    return 0;
  }
  return -1;
}

// With today's date stored, check returns -1 for the rest of the day and the flag stays 0 until a
// later date.
void Share::save() {
  playerInfoData()["share_date"] = wallClock().date().yyyymmdd();
  playerInfoData()["is_share"] = 0;
  playerInfo().save();
}

}  // namespace velmora::game
