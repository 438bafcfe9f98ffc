// A fault-injecting game server for tests: a loopback proxy in front of a real velmora-server
// that passes requests through until a test arms a fault for an endpoint: an HTTP status, a 200
// answer of the test's own text (not JSON, empty, null, a profile with bad credentials…), or an
// answer that never comes. `heal` makes every endpoint healthy again and lets held requests go.
#pragma once

#include "support/game_fixture.h"

#include <cctype>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <set>
#include <string>

namespace velmora::game::testing {

struct Fault {
  enum Kind { status, body, hang } kind = status;
  int code = 500;     ///< kind status: the HTTP status answered
  std::string text;   ///< kind body: the text of a 200 answer
  std::string name;   ///< how a table of cases calls it
  int times = 0;      ///< answers faulted before the endpoint passes through again (0: until healed)
};

inline void PrintTo(const Fault& fault, std::ostream* out) { *out << fault.name; }

/// A fault's name as a test name ("no answer" → "no_answer").
inline std::string faultTestName(const ::testing::TestParamInfo<Fault>& info) {
  std::string name;
  for (char c : info.param.name) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name;
}

class FaultServer {
 public:
  FaultServer();
  ~FaultServer();
  FaultServer(const FaultServer&) = delete;
  FaultServer& operator=(const FaultServer&) = delete;

  /// The game's base URL through the proxy ("http://127.0.0.1:PORT/side/velmora/").
  std::string baseUrl() const;
  /// From now on requests to `endpoint` ("user/init.php") get the fault instead of the server.
  void arm(const std::string& endpoint, Fault fault);
  /// Every endpoint passes through again; requests held by a hang are answered by the server.
  void heal();
  /// Requests that reached an armed endpoint.
  int faulted() const;

 private:
  ScriptedServer::Answer handle(const ScriptedServer::Received& request);
  ScriptedServer::Answer forward(const ScriptedServer::Received& request) const;

  ServerProcess server_;
  mutable std::mutex mutex_;
  std::condition_variable healed_;
  std::map<std::string, Fault> faults_;
  int faulted_ = 0;
  bool stopping_ = false;
  // Requests being forwarded: shut when the proxy stops, so a held long poll never holds the stop.
  mutable std::set<int> upstream_;
  std::unique_ptr<ScriptedServer> proxy_;
};

}  // namespace velmora::game::testing
