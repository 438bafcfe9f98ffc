// The request layer (Module.network.network, global `fnetwork`): every call to the game server
// goes out as a multipart form POST, is retried on its own (50 ms apart up to 100 times without an
// HTTP status, 6 s apart up to 10 times for any status but 200, 6 s apart up to 3 times for a send
// that got no answer within 30 s), and only a status 200 answer reaches the caller. After the
// caller has run, the answer's `remote_popup` and `ads_type` hints are acted on unless it says
// `forced_logout`.
//
// A request that gives up (its attempts ran out, or the caller found the 200 answer unusable) ends
// in one place: the busy modal goes down, "通信错误" is shown (one dialog for every request that
// gave up while it is up) and, once it is closed, the caller's failure listener runs.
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
/// Judges a status 200 answer: false when it is not what the caller needs (the request then fails).
using AnswerCheck = std::function<bool(const NetworkEvent&)>;

/// Why a request gave up.
enum class RequestFailure { noStatus, errorStatus, timeout, badAnswer };
const char* failureName(RequestFailure failure);
using FailureListener = std::function<void(RequestFailure)>;

/// How a request treats what is not a plain success.
struct RequestOptions {
  /// A status 400-499 answer is the server's refusal with its reason: it reaches the caller's check
  /// at once instead of being retried (the transfer endpoints answer this way).
  bool refusalsAnswer = false;
  /// Work the player did not ask for (the background save): a request that gives up says nothing
  /// and leaves the busy modal alone; only the failure listener hears of it.
  bool quiet = false;
};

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
  static constexpr int timeoutWaitMs = 6000;
  static constexpr int timeoutAttempts = 3;

  Network();
  ~Network();

  /// Fields are name → text or number; null values are left out. A missing listener is fatal
  /// ("Error: Not found Listener ").
  void request(const std::string& url, const std::string& method, NetworkListener listener, const Json& fields,
               FailureListener onFailure = {});
  /// As request, but the caller's check decides whether a 200 answer is usable; an unusable one
  /// ends the request through the failure path (no retry: the server did answer).
  void ask(const std::string& url, const std::string& method, AnswerCheck check, const Json& fields,
           FailureListener onFailure = {}, RequestOptions options = {});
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
  void failed(const std::shared_ptr<State>& state, RequestFailure why);
  void retryOrFail(const std::shared_ptr<State>& state, int& count, int attempts, int waitMs, RequestFailure why);
  void end(const std::shared_ptr<State>& state);

  std::vector<SentRequest> sent_;
  std::vector<std::shared_ptr<State>> active_;
  // Failure listeners waiting for the "通信错误" dialog on screen to close.
  std::vector<std::function<void()>> waitingForAlert_;
  bool alertUp_ = false;
};

Network& fnetwork();

}  // namespace velmora::game
