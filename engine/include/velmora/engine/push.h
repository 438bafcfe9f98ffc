#pragma once
/// \file
/// The push service as the app sees it: start it with the application key, the sender number and
/// a handler; read, delete and send the device's tags; messages arrive at the handler on the event
/// thread. The service itself is a server (velmora-server's stand-in, see docs/notifications.md):
/// the device registers once and keeps its push id in the documents folder, then holds one long
/// poll open through the engine's HTTP, so a message reaches a running app within a second and
/// waits on the server for one that is not running. Each message is handed to the handler once:
/// the id of the last one handled is kept beside the push id and acknowledged with the next poll.
///
/// Without a service URL nothing goes over the network and the tags live only in the books. The
/// books (`log`, `tags`, `received`) are what the headless runner and the tests read.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "velmora/engine/http.h"
#include "velmora/engine/json.h"
#include "velmora/engine/timer.h"

namespace velmora::engine {

class Storage;
struct DeviceProfile;

struct PushMessage {
  std::int64_t id = 0;       ///< the service's number for it (0: made up by a driver)
  std::string message{};
  Json additionalData{};     ///< null when the push carried none
};

using PushHandler = std::function<void(const PushMessage&)>;

/// One line of the books: what the app asked for or what arrived.
struct PushRecord {
  std::string action{};  ///< start, register, getTags, deleteTags, sendTags, message, error
  Json detail{};
};

class PushService {
 public:
  /// The document that keeps the device's registration.
  static constexpr const char* registrationDocument = "push_device.json";
  /// How long the service holds a poll open when nothing is waiting.
  static constexpr int pollWaitMs = 20000;

  PushService(Http& http, Storage& storage, Timers& timers, const DeviceProfile& device);
  ~PushService();
  PushService(const PushService&) = delete;
  PushService& operator=(const PushService&) = delete;

  /// The service's base URL (paths such as "register" and "poll" are appended); empty: none.
  /// Takes effect at `start`.
  void setServiceUrl(std::string url);
  const std::string& serviceUrl() const { return url_; }

  /// Registers the device (once per install) and starts listening. A second start only
  /// replaces the handler.
  void start(std::string appKey, std::string senderNumber, PushHandler handler);
  bool started() const { return started_; }
  /// The device's push id once the service has registered it; empty before.
  const std::string& pushId() const { return pushId_; }

  /// The device's tags as the service holds them; nothing when the service could not be asked.
  void getTags(std::function<void(std::optional<Json> tags)> done);
  void deleteTags(std::vector<std::string> keys, std::function<void(bool ok)> done = {});
  /// Sets these tags (other tags stay); values are kept as text.
  void sendTags(Json tags, std::function<void(bool ok)> done = {});

  /// A message arrives: books it and hands it to the handler (drivers call this too).
  void receive(const PushMessage& message);

  /// The tags as last known (the service's answer, or what was sent without a service).
  const Json& tags() const { return tags_; }
  std::size_t received() const { return received_; }
  const std::vector<PushRecord>& log() const { return log_; }
  /// Stops listening: the open poll is dropped and nothing more is sent.
  void stop();

 private:
  void registerDevice();
  void poll();
  void retryLater(std::function<void()> work);
  void whenRegistered(std::function<void()> work);
  void post(const std::string& path, std::vector<std::pair<std::string, std::string>> fields,
            std::function<void(std::optional<Json> answer)> done, bool background = false, int timeoutMs = 30000);
  void saveRegistration();
  void book(std::string action, Json detail);

  Http& http_;
  Storage& storage_;
  Timers& timers_;
  const DeviceProfile& device_;
  std::string url_{};
  std::string appKey_{};
  std::string sender_{};
  PushHandler handler_{};
  bool started_ = false;
  bool stopped_ = false;
  bool registered_ = false;
  std::string pushId_{};
  std::string pushToken_{};
  std::int64_t ack_ = 0;
  Json tags_ = Json::object();
  std::size_t received_ = 0;
  int failures_ = 0;
  std::vector<std::function<void()>> waiting_{};
  std::vector<PushRecord> log_{};
  HttpHandle pollRequest_{};
  TimerHandle retry_{};
};

}  // namespace velmora::engine
