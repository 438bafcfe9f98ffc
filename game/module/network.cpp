/*
 * Sends form requests and follows each to its end: an answer with status 200, too many failed
 * attempts, or a timeout. request stores a State in active_ and hands it to send; the response
 * goes to answered, which finishes, retries through a timer, or gives up by way of failed. active_
 * owns the State while callbacks hold weak pointers, so whatever arrives after end is ignored. The
 * listener hears only a 200; the other endings call onGiveUp.
 */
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

struct Network::State {
  std::string url;
  std::string method;
  NetworkListener listener;
  std::function<void()> onGiveUp;
  Json fields;
  int noStatusCount = 0;
  int errorStatusCount = 0;
  engine::HttpHandle pending;
  engine::TimerHandle timeout;
  engine::TimerHandle retry;
  // Set by end; callbacks test it because one that is still running may keep the State alive after
  // active_ has dropped it.
  bool ended = false;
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
                      const Json& fields, std::function<void()> onGiveUp) {
  if (!listener) engine::fatal("Error: Not found Listener ");
  auto state = std::make_shared<State>();
  state->url = url;
  state->method = method;
  state->listener = std::move(listener);
  state->onGiveUp = std::move(onGiveUp);
  state->fields = fields.is_object() ? fields : Json::object();
  // Must precede send: the callbacks made there hold weak pointers, so active_ has to keep the
  // State alive.
  active_.push_back(state);
  send(state);
}

void Network::send(const std::shared_ptr<State>& state) {
  // Built anew for each attempt, so a retry gets a new boundary and its own entry in sent_.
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
  // getBody has to run before getHeaders, which is fatal without the headers it sets.
  request.body = form.getBody();
  request.headers = form.getHeaders();
  // The game's own 30 s timer decides; the transport's limit only guards against a stuck socket.
  request.timeoutMs = sendTimeoutMs + 5000;
  sent_.push_back(std::move(record));

  std::weak_ptr<State> weak = state;
  state->pending = http().request(std::move(request), [this, weak](const engine::HttpResponse& response) {
    std::shared_ptr<State> live = weak.lock();
    if (!live || live->ended) return;
    live->pending = {};
    timers().cancel(live->timeout);
    live->timeout = {};
    answered(live, NetworkEvent{response.body, response.status, response.isError()});
  });
  // Each attempt has its own timer. Running out ends the request without a retry or an alert,
  // unlike failed. The local live keeps the State usable after end has erased it from active_.
  state->timeout = timers().performWithDelay(sendTimeoutMs, [this, weak](const engine::TimerEvent&) {
    std::shared_ptr<State> live = weak.lock();
    if (!live || live->ended) return;
    VPRINT("network: no answer within 30 s, send cancelled", live->url);
    http().cancel(live->pending);
    live->pending = {};
    end(live);
    if (live->onGiveUp) live->onGiveUp();
  });
}

void Network::answered(const std::shared_ptr<State>& state, const NetworkEvent& event) {
  if (event.isError) VPRINT("network error!!");
  std::weak_ptr<State> weak = state;
  auto again = [this, weak](const engine::TimerEvent&) {
    if (std::shared_ptr<State> live = weak.lock(); live && !live->ended) send(live);
  };
  // The two counters run separately and neither resets the other: were the limits 3 and 2, a mix
  // of failures could take 4 sends before giving up.
  if (event.status < 0) {
    if (++state->noStatusCount >= noStatusAttempts) {
      failed(state);
    } else {
      state->retry = timers().performWithDelay(noStatusWaitMs, again);
    }
    return;
  }
  if (event.status != 200) {
    if (++state->errorStatusCount >= errorStatusAttempts) {
      failed(state);
    } else {
      state->retry = timers().performWithDelay(errorStatusWaitMs, again);
    }
    return;
  }
  // The request is over before the listener runs: the listener may start new requests.
  NetworkListener listener = state->listener;
  end(state);
  listener(event);
  std::optional<Json> answer = json::decode(event.response);
  if (!answer || !answer->is_object()) return;
  // There is no log-out procedure in the game; a forced log-out only suppresses the hints.
  if (truthy(field(*answer, "forced_logout"))) return;
  if (const Json& popup = field(*answer, "remote_popup"); !popup.is_null() && popup.is_string()) {
    showRemotePopup(popup.get<std::string>());
  }
  // Numbers are accepted too: 3 is passed on as "3".
  if (const Json& ad = field(*answer, "ads_type"); !ad.is_null()) {
    VPRINT("ads_type");
    showRemoteAds(toText(ad));
  }
}

void Network::failed(const std::shared_ptr<State>& state) {
  // Ending first means onGiveUp can start new requests without this one still counted in active_.
  end(state);
  engine::AlertDef alert;
  alert.title = "通信错误";
  alert.message = "请在信号好的环境下重新尝试。";
  alert.buttons = {"OK"};
  alerts().showAlert(std::move(alert));
  if (state->onGiveUp) state->onGiveUp();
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
