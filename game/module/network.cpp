#include "game/module/network.h"

#include "game/module/library.h"
#include "game/module/multipart_form_data.h"
#include "game/module/package.h"
#include "game/module/platform.h"
#include "game/module/print.h"

#include <velmora/engine/alert.h>
#include <velmora/engine/fatal.h>
#include <velmora/engine/http.h>
#include <velmora/engine/timer.h>

#include <algorithm>

namespace velmora::game {

const char* failureName(RequestFailure failure) {
  switch (failure) {
    case RequestFailure::noStatus: return "no connection";
    case RequestFailure::errorStatus: return "server error";
    case RequestFailure::timeout: return "no answer";
    case RequestFailure::badAnswer: return "unusable answer";
  }
  return "?";
}

struct Network::State {
  std::string url;
  std::string method;
  AnswerCheck check;
  FailureListener onFailure;
  RequestOptions options;
  Json fields;
  int noStatusCount = 0;
  int errorStatusCount = 0;
  int timeoutCount = 0;
  engine::HttpHandle pending;
  engine::TimerHandle timeout;
  engine::TimerHandle retry;
  bool ended = false;
  int sends = 0;  // a late answer of a cancelled send never stands in for the current one
};

Network& fnetwork() { return package::loaded<Network>(); }

Network::Network() = default;

Network::~Network() {
  if (!hasPlatform()) return;
  for (const auto& state : active_) {
    if (state->pending) http().cancel(state->pending);
    timers().cancel(state->timeout);
    timers().cancel(state->retry);
  }
}

std::size_t Network::active() const { return active_.size(); }

void Network::request(const std::string& url, const std::string& method, NetworkListener listener,
                      const Json& fields, FailureListener onFailure) {
  if (!listener) engine::fatal("Error: Not found Listener ");
  ask(url, method,
      [listener = std::move(listener)](const NetworkEvent& event) {
        listener(event);
        return true;
      },
      fields, std::move(onFailure));
}

void Network::ask(const std::string& url, const std::string& method, AnswerCheck check, const Json& fields,
                  FailureListener onFailure, RequestOptions options) {
  if (!check) engine::fatal("Error: Not found Listener ");
  auto state = std::make_shared<State>();
  state->url = url;
  state->method = method;
  state->check = std::move(check);
  state->onFailure = std::move(onFailure);
  state->options = options;
  state->fields = fields.is_object() ? fields : Json::object();
  active_.push_back(state);
  send(state);
}

void Network::send(const std::shared_ptr<State>& state) {
  MultipartFormData form;
  SentRequest record{state->method, state->url, Json::object()};
  for (auto it = state->fields.begin(); it != state->fields.end(); ++it) {
    if (it.value().is_null()) continue;
    form.addField(it.key(), it.value());
    record.fields[it.key()] = toText(it.value());
  }
  engine::HttpRequest request;
  request.method = state->method;
  request.url = state->url;
  request.body = form.getBody();
  request.headers = form.getHeaders();
  // The game's own 30 s timer decides; the transport's limit only guards against a stuck socket.
  request.timeoutMs = sendTimeoutMs + 5000;
  sent_.push_back(std::move(record));

  std::weak_ptr<State> weak = state;
  const int sendNumber = ++state->sends;
  state->pending = http().request(std::move(request), [this, weak, sendNumber](const engine::HttpResponse& response) {
    std::shared_ptr<State> live = weak.lock();
    if (!live || live->ended || live->sends != sendNumber) return;
    live->pending = {};
    timers().cancel(live->timeout);
    live->timeout = {};
    answered(live, NetworkEvent{response.body, response.status, response.isError()});
  });
  state->timeout = timers().performWithDelay(sendTimeoutMs, [this, weak](const engine::TimerEvent&) {
    std::shared_ptr<State> live = weak.lock();
    if (!live || live->ended) return;
    VPRINT("network: no answer within 30 s, send cancelled", live->url);
    http().cancel(live->pending);
    live->pending = {};
    live->timeout = {};
    // A send nobody answered is a failed attempt like any other.
    retryOrFail(live, live->timeoutCount, timeoutAttempts, timeoutWaitMs, RequestFailure::timeout);
  });
}

void Network::retryOrFail(const std::shared_ptr<State>& state, int& count, int attempts, int waitMs,
                          RequestFailure why) {
  if (++count >= attempts) {
    failed(state, why);
    return;
  }
  std::weak_ptr<State> weak = state;
  state->retry = timers().performWithDelay(waitMs, [this, weak](const engine::TimerEvent&) {
    if (std::shared_ptr<State> live = weak.lock(); live && !live->ended) send(live);
  });
}

void Network::answered(const std::shared_ptr<State>& state, const NetworkEvent& event) {
  if (event.isError) VPRINT("network error!!");
  if (event.status < 0) {
    retryOrFail(state, state->noStatusCount, noStatusAttempts, noStatusWaitMs, RequestFailure::noStatus);
    return;
  }
  bool refusal = state->options.refusalsAnswer && event.status >= 400 && event.status < 500;
  if (event.status != 200 && !refusal) {
    retryOrFail(state, state->errorStatusCount, errorStatusAttempts, errorStatusWaitMs, RequestFailure::errorStatus);
    return;
  }
  // The request is over before the caller runs: the caller may start new requests.
  AnswerCheck check = state->check;
  end(state);
  if (!check(event)) {
    VPRINT("network: the answer is not what the caller needs", state->url, event.response);
    failed(state, RequestFailure::badAnswer);
    return;
  }
  std::optional<Json> answer = json::decode(event.response);
  if (!answer || !answer->is_object()) return;
  // There is no log-out procedure in the game; a forced log-out only suppresses the hints.
  if (truthy(field(*answer, "forced_logout"))) return;
  if (const Json& popup = field(*answer, "remote_popup"); !popup.is_null() && popup.is_string()) {
    showRemotePopup(popup.get<std::string>());
  }
  if (const Json& ad = field(*answer, "ads_type"); !ad.is_null()) {
    VPRINT("ads_type");
    showRemoteAds(toText(ad));
  }
}

void Network::failed(const std::shared_ptr<State>& state, RequestFailure why) {
  end(state);
  VPRINT("network: request given up", state->url, failureName(why));
  if (state->options.quiet) {
    if (state->onFailure) state->onFailure(why);
    return;
  }
  // Nobody waits on a request that gave up: the busy modal goes down with it.
  hideModal();
  if (state->onFailure) {
    waitingForAlert_.push_back([onFailure = state->onFailure, why] { onFailure(why); });
  }
  if (alertUp_) return;  // one dialog speaks for every request that gives up while it is up
  alertUp_ = true;
  engine::AlertDef alert;
  alert.title = "通信错误";
  alert.message = "请在信号好的环境下重新尝试。";
  alert.buttons = {"OK"};
  alert.onComplete = [this](const engine::AlertEvent&) {
    alertUp_ = false;
    std::vector<std::function<void()>> waiting;
    waiting.swap(waitingForAlert_);
    for (const auto& run : waiting) run();
  };
  alerts().showAlert(std::move(alert));
}

// Callers pass a pointer of their own, not the element in active_, since erase would destroy that
// one while it is in use.
void Network::end(const std::shared_ptr<State>& state) {
  state->ended = true;
  timers().cancel(state->timeout);
  timers().cancel(state->retry);
  std::erase(active_, state);
}

}  // namespace velmora::game
