// The operator console under the base path's "admin/": a few server-drawn pages (players, progress,
// economy, ads, pushes, configuration, audit), each a chart and its table for a range of days, with
// every table also as CSV. It is off (404) until an operator sets a password with
// `velmora-server admin set-password`; a login gives an HttpOnly, SameSite=Strict session cookie,
// every form carries a CSRF token, wrong passwords are limited per address, and what operators do is
// written to an audit table.
#pragma once

#include "server/console/console_store.h"
#include "server/http/request.h"
#include "server/rules/game_config.h"
#include "server/rules/push.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace velmora::server {

struct ConsoleSetup {
  Store &store;
  Push &push;
  const GameConfig &config;
  std::string configSource;  // "built-in" or the configuration file's path
  std::string basePath;      // "/side/velmora/"
  std::string publicBase;    // "http://host:port/side/velmora/"
  std::function<std::int64_t()> clock;  // seconds since the epoch
  std::string chartScript = "/usr/share/javascript/chart.js/chart.min.js";
  /// How often the launches gathered in memory are written and new events rolled up.
  std::chrono::milliseconds interval{std::chrono::seconds(5)};
};

class Console {
 public:
  static constexpr std::int64_t kSessionSeconds = 12 * 3600;
  static constexpr std::size_t kWrongPasswordsPerMinute = 5;

  explicit Console(ConsoleSetup setup);
  ~Console();
  Console(const Console &) = delete;
  Console &operator=(const Console &) = delete;

  /// A launch of the game by `player` (an init); cheap, never blocks on the database.
  void launched(std::int64_t player);
  /// Answers a request under the console's folder (any method); runs on a database worker.
  HttpResponse handle(const HttpRequest &request);
  /// Writes what is gathered and stops the background work; safe to call twice.
  void stop();

  const std::string &folder() const { return folder_; }

 private:
  struct Page;
  struct Signed;
  void loop();
  void catchUp(std::size_t limit);
  HttpResponse login(const HttpRequest &request);
  HttpResponse logout(const HttpRequest &request, const Signed &who);
  HttpResponse page(const HttpRequest &request, const std::string &name, const Signed &who);
  HttpResponse pushes(const HttpRequest &request, const Signed &who);
  HttpResponse staticFile(const std::string &name);
  std::optional<Signed> signedIn(const HttpRequest &request);
  std::int64_t retryAfter(const std::string &remote, std::int64_t now);
  std::string cookie(const std::string &name, const std::string &value, std::int64_t maxAge) const;

  ConsoleSetup setup_;
  ConsoleStore store_;
  std::string folder_;  // basePath + "admin/"
  bool secure_ = false;
  std::string chartScript_;

  std::mutex limitMutex_;
  std::map<std::string, std::deque<std::int64_t>> wrongPasswords_;  // by address: times of recent failures

  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace velmora::server
