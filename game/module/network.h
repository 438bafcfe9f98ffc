// The request layer (Module.network.network, global `fnetwork`): every call to the game server
// goes out as a multipart form POST, is retried on its own (50 ms apart up to 100 times without an
// HTTP status, 6 s apart up to 10 times for any status but 200), each send times out after 30 s,
// and only a status 200 answer reaches the caller. After the caller has run, the answer's
// `remote_popup` and `ads_type` hints are acted on unless it says `forced_logout`.
#pragma once

#include "game/module/json.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace velmora::game {

/// The answer as the caller sees it.
struct NetworkEvent {
  std::string response;
  int status = 0;
  bool isError = false;
};

using NetworkListener = std::function<void(const NetworkEvent&)>;

/// One send as it left the game (retries are separate sends).
struct SentRequest {
  std::string method;
  std::string url;
  Json fields = Json::object();
};

class Network {
 public:
  static constexpr int noStatusWaitMs = 50;
  static constexpr int noStatusAttempts = 100;
  static constexpr int errorStatusWaitMs = 6000;
  static constexpr int errorStatusAttempts = 10;
  static constexpr int sendTimeoutMs = 30000;

  Network();
  ~Network();

  /// Fields are name → text or number; null values are left out. A missing listener is fatal
  /// ("Error: Not found Listener "). `onGiveUp`, when given, runs once if the request ends without
  /// an answer for the listener (attempts used up, or a send left unanswered for 30 s), so a caller
  /// waiting behind the busy modal can let the player go on.
  void request(const std::string& url, const std::string& method, NetworkListener listener, const Json& fields,
               std::function<void()> onGiveUp = {});
  /// Does nothing; kept because the game's module offers it.
  void download() {}

  /// Every send so far, in order.
  const std::vector<SentRequest>& sent() const { return sent_; }
  void recordSend(SentRequest request) { sent_.push_back(std::move(request)); }
  /// Requests started and not yet ended (answered, given up or timed out).
  std::size_t active() const;

 private:
  struct State;
  void send(const std::shared_ptr<State>& state);
  void answered(const std::shared_ptr<State>& state, const NetworkEvent& event);
  void failed(const std::shared_ptr<State>& state);
  void end(const std::shared_ptr<State>& state);

  std::vector<SentRequest> sent_;
  std::vector<std::shared_ptr<State>> active_;
};

Network& fnetwork();

}  // namespace velmora::game
