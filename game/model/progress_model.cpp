#include "game/model/progress_model.h"

#include "game/controller/director.h"
#include "game/controller/playerInfo.h"
#include "game/model/doll_model.h"
#include "game/model/user_model.h"
#include "game/module/library.h"
#include "game/module/main_config.h"
#include "game/module/network.h"
#include "game/module/package.h"
#include "game/module/platform.h"
#include "game/module/print.h"
#include "game/plugin/inAppBilling/transaction.h"

#include <velmora/engine/digest.h>
#include <velmora/engine/runtime.h>
#include <velmora/engine/timer.h>
#include <velmora/engine/wall_clock.h>

#include <cstdio>

namespace velmora::game {

namespace {

struct ProgressDocument {
  std::string name;
  DocumentShape shape;
};

const std::vector<ProgressDocument>& progressDocuments() {
  static const std::vector<ProgressDocument> documents = {
      {"playerInfo.txt", isObject},
      {"doll_data.txt", isIconList},
      {"avatar_data.txt", isRecordList},
      {"story_data.txt", isRecordList},
  };
  return documents;
}

// Documents that belong to this device's player but are not progress: they go when the player
// changes (the potion cache is rebuilt from the icon collection).
constexpr const char* kPlayerCaches[] = {"charge_data.txt"};

// How long after a stage clear the snapshot goes: the clear's other documents (episode, growth
// stage) are written by then.
constexpr int kAfterClearMs = 1000;

std::string digestOf(const Json& documents) { return engine::sha256Hex(json::encode(documents)); }

Json readState() {
  std::optional<Json> state = readDocument(ProgressModel::stateDocument, isObject);
  return state ? *state : Json::object();
}

std::string reasonOf(const Json& answer) { return toText(field(answer, "reason")); }

// A whole number of an answer or a document, 0 when it is none.
std::int64_t wholeNumber(const Json& value) {
  return static_cast<std::int64_t>(toNumber(value).value_or(Json(0)).get<double>());
}

}  // namespace

ProgressModel& progress_model() { return package::loaded<ProgressModel>(); }

const std::vector<std::string>& ProgressModel::documentNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> out;
    for (const ProgressDocument& d : progressDocuments()) out.push_back(d.name);
    return out;
  }();
  return names;
}

void ProgressModel::start() {
  if (started_) return;
  started_ = true;
  stageListener_ = makeListener([this](const Event& event) {
    if (!event.is("director-next-finish")) return;
    timers().performWithDelay(kAfterClearMs, [this](const engine::TimerEvent&) { save(); });
  });
  director().addEventListener(stageListener_);
  systemListener_ = runtime().addSystemListener([this](const engine::SystemEvent& event) {
    if (event.type == engine::SystemEventType::applicationSuspend ||
        event.type == engine::SystemEventType::applicationExit) {
      save();
    }
  });
}

Json ProgressModel::collect() const {
  Json documents = Json::object();
  for (const ProgressDocument& d : progressDocuments()) {
    if (std::optional<Json> document = readDocument(d.name, d.shape)) documents[d.name] = *document;
  }
  return documents;
}

void ProgressModel::save(bool force, std::function<void(bool)> done) {
  if (done) waiting_.push_back(std::move(done));
  if (saving_) {
    again_ = true;
    forceAgain_ = forceAgain_ || force;
    return;
  }
  auto finish = [this](bool ok) {
    saving_ = false;
    std::vector<std::function<void(bool)>> waiting;
    waiting.swap(waiting_);
    if (again_) {
      // A save asked for while this one was out: its callers hear of the one that follows.
      bool forced = forceAgain_;
      again_ = forceAgain_ = false;
      for (auto& w : waiting) waiting_.push_back(std::move(w));
      save(forced);
      return;
    }
    for (const auto& w : waiting) w(ok);
  };
  Json session = user_model().sessionFields();
  Json documents = collect();
  if (!UserModel::hasCredentials(Json{{"uid", session["uid"]}, {"token", session["token"]}}) ||
      !documents.contains("playerInfo.txt")) {
    saving_ = true;
    finish(false);  // no session or no progress yet: nothing the server could keep
    return;
  }
  Json state = readState();
  std::string digest = digestOf(documents);
  if (!force && toText(field(state, "digest")) == digest) {
    saving_ = true;
    finish(true);
    return;
  }
  saving_ = true;
  Json fields = session;
  fields["version"] = wholeNumber(field(state, "version"));
  fields["documents"] = json::encode(documents);
  send(std::move(fields), digest, false, finish);
}

void ProgressModel::send(Json fields, const std::string& digest, bool retried, std::function<void(bool)> finish) {
  Json sent = fields;
  fnetwork().ask(
      mainConfig().urlBase + "transfer/save.php", "POST",
      [this, sent, digest, finish, retried](const NetworkEvent& event) {
        std::optional<Json> answer = json::decode(event.response);
        if (!answer || !answer->is_object()) return false;
        if (event.status == 200 && field(*answer, "result") == "success") {
          saved(wholeNumber(field(*answer, "version")), digest);
          finish(true);
        } else if (event.status == 409 && reasonOf(*answer) == "stale snapshot" && !retried) {
          // The server holds a later version than this device knew of: its own save whose
          // answer was lost. This snapshot replaces that one.
          Json again = sent;
          again["version"] = wholeNumber(field(*answer, "version"));
          send(std::move(again), digest, true, finish);
        } else {
          print::notice("progress_model: the server kept no snapshot: " + event.response);
          finish(false);
        }
        return true;
      },
      fields, [finish](RequestFailure) { finish(false); }, RequestOptions{.refusalsAnswer = true, .quiet = true});
}

void ProgressModel::saved(std::int64_t version, const std::string& digest) {
  writeText(stateDocument, json::encode(Json{{"version", version}, {"digest", digest}}));
  dispatchEvent(Event{"progress_model-saved", {{"version", version}}});
}

void ProgressModel::issueCode(std::function<void(const Outcome&)> done) {
  save(true, [this, done](bool ok) {
    if (!ok) {
      done(Outcome{false, "无法保存进度到服务器。请在信号好的环境下重新尝试。", Json()});
      return;
    }
    fnetwork().ask(
        mainConfig().urlBase + "transfer/issue.php", "POST",
        [this, done](const NetworkEvent& event) {
          std::optional<Json> answer = json::decode(event.response);
          if (!answer || !answer->is_object()) return false;
          if (event.status == 200 && field(*answer, "code").is_string()) {
            lastCode = *answer;
            done(Outcome{true, "", *answer});
          } else {
            done(Outcome{false, refusalMessage(*answer), *answer});
          }
          return true;
        },
        user_model().sessionFields(), [done](RequestFailure) { done(Outcome{false, "", Json()}); },
        RequestOptions{.refusalsAnswer = true});
  });
}

void ProgressModel::redeem(const std::string& code, std::function<void(const Outcome&)> done) {
  Json fields = user_model().sessionFields();
  fields["code"] = code;
  // The same claim goes with every retry of this entry, so that an answer lost on the way still
  // brings the player here; it is this device's own secret.
  fields["claim"] = engine::sha256Hex(toText(fields["uid"]) + ":" + toText(fields["token"]) + ":" + code);
  fnetwork().ask(
      mainConfig().urlBase + "transfer/redeem.php", "POST",
      [done](const NetworkEvent& event) {
        std::optional<Json> answer = json::decode(event.response);
        if (!answer || !answer->is_object()) return false;
        const Json& profile = field(*answer, "profile");
        if (event.status != 200 || !profile.is_object()) {
          done(Outcome{false, refusalMessage(*answer), *answer});
          return true;
        }
        if (!UserModel::hasCredentials(profile)) return false;
        Json journal{{"profile", profile}, {"snapshot", field(*answer, "snapshot")}};
        // The journal first: from here on a crash ends in the new documents, never in a mix.
        if (!writeText(journalDocument, json::encode(journal))) {
          done(Outcome{false, "无法保存进度。", *answer});
          return true;
        }
        restore(journal);
        done(Outcome{true, "", *answer});
        return true;
      },
      fields, [done](RequestFailure) { done(Outcome{false, "", Json()}); }, RequestOptions{.refusalsAnswer = true});
}

bool ProgressModel::restore(const Json& journal) {
  const Json& snapshot = field(journal, "snapshot");
  const Json& documents = field(snapshot, "documents");
  bool written = true;
  for (const ProgressDocument& d : progressDocuments()) {
    // The copies kept beside the documents belong to the player this device had.
    deleteDocument(d.name);
    const Json& document = field(documents, d.name);
    if (!document.is_null() && d.shape(document)) written = saveDocument(d.name, json::encode(document), d.shape) && written;
  }
  for (const char* cache : kPlayerCaches) deleteDocument(std::string(cache));
  const Json& profile = field(journal, "profile");
  deleteDocument(mainConfig().userInfoDataFile);
  written = saveDocument(mainConfig().userInfoDataFile, json::encode(profile), UserModel::hasCredentials) && written;
  Json state{{"version", wholeNumber(field(snapshot, "version"))}, {"digest", documents.is_object() ? digestOf(documents) : std::string()}};
  written = writeText(stateDocument, json::encode(state)) && written;
  // A write that failed leaves the journal for the next launch to apply again.
  if (!written) return false;
  deleteDocument(std::string(journalDocument));
  print::notice("progress_model: the snapshot of player " + toText(field(profile, "uid")) + " restored");
  return true;
}

bool ProgressModel::finishInterruptedRestore() {
  std::optional<std::string> text = readText(journalDocument);
  if (!text) return false;
  std::optional<Json> journal = json::decode(*text);
  if (!journal || !journal->is_object() || !UserModel::hasCredentials(field(*journal, "profile"))) {
    // Never complete: the journal's own write was cut short, so nothing was replaced yet.
    deleteDocument(std::string(journalDocument));
    return false;
  }
  restore(*journal);
  return true;
}

void ProgressModel::forget() {
  for (const std::string& name : documentNames()) deleteDocument(name);
  for (const char* cache : kPlayerCaches) deleteDocument(std::string(cache));
  deleteDocument(mainConfig().userInfoDataFile);
  deleteDocument(std::string(stateDocument));
  // Deal files carry the moved player's tokens; the items they stand for stay with that player.
  for (const std::string& deal : listDocuments(transaction::dir)) deleteDocument(deal, std::string(transaction::dir));
}

std::string ProgressModel::shownCode(const std::string& code) {
  if (code.size() != codeLength) return code;
  return code.substr(0, 4) + "-" + code.substr(4);
}

std::string ProgressModel::refusalMessage(const Json& answer) {
  const std::string reason = reasonOf(answer);
  if (reason == "wrong code") return "继承码不正确。请确认后重新输入。";
  if (reason == "code expired") return "继承码已过期。请在原来的设备上重新获取。";
  if (reason == "code used") return "继承码已被使用。";
  if (reason == "own code") return "这是本设备的继承码。请在新的设备上输入。";
  if (reason == "invalid field: code") return "请输入8位继承码。";
  if (reason == "no snapshot") return "服务器上还没有进度。请稍后再试。";
  if (reason == "unauthorized") return "会话已失效。请重新启动游戏。";
  if (reason == "too many tries") {
    std::int64_t wait = field(answer, "retry_after").is_null() ? 60 : wholeNumber(field(answer, "retry_after"));
    return "尝试次数过多。请在" + std::to_string(wait) + "秒后重试。";
  }
  return "数据继承失败。(" + reason + ")";
}

}  // namespace velmora::game
