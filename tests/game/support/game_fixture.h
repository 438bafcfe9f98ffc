// Shared test support for the game: a headless engine with its folders in a fresh temporary
// directory, fatal errors turned into exceptions, an event recorder, a scripted loopback HTTP
// server and a real velmora-server process.
#pragma once

#include "game/driver/headless_host.h"
#include "game/module/json.h"
#include "game/module/object.h"

#include <velmora/engine/headless.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace velmora::game::testing {

/// A directory removed again with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

/// What a fatal error throws in tests.
struct FatalError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

/// A headless platform with documents/, tmp/ and resources/ in a temporary directory; the game's
/// modules are unloaded after each test.
class GameTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  engine::Headless& headless() { return *headless_; }
  engine::Platform& platform() { return headless_->platform(); }
  std::filesystem::path documents() const { return dir_.path() / "documents"; }
  std::filesystem::path temporary() const { return dir_.path() / "tmp"; }
  std::filesystem::path resources() const { return dir_.path() / "resources"; }
  /// Writes a file under the resources folder (a picture fixture: a tiny PNG of w × h).
  void addPicture(const std::string& name, int w = 10, int h = 20);
  std::string document(const std::string& name) const;
  bool hasDocument(const std::string& name) const;
  /// Delivers network completions until nothing is in flight.
  void settle();

  TempDir dir_;
  std::unique_ptr<engine::Headless> headless_;
};

/// Records every event of an object in order.
class EventRecorder {
 public:
  explicit EventRecorder(EventObject& object);
  ~EventRecorder();
  std::vector<std::string> names() const;
  const std::vector<Event>& events() const { return events_; }

 private:
  EventObject& object_;
  Listener listener_;
  std::vector<Event> events_;
};

/// A loopback HTTP server whose answers a test scripts; it records every request it got.
class ScriptedServer {
 public:
  struct Received {
    std::string path;
    std::string body;
    std::string contentType;
    std::string contentLength;
    std::string mimeVersion;
  };
  struct Answer {
    int status = 200;
    std::string body = "{}";
  };
  using Script = std::function<Answer(const Received&, int index)>;

  explicit ScriptedServer(Script script);
  ~ScriptedServer();
  /// "http://127.0.0.1:PORT/"
  std::string url() const;
  std::vector<Received> received() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

/// A velmora-server on a free loopback port with a temporary SQLite file.
class ServerProcess {
 public:
  ServerProcess();
  ~ServerProcess();
  /// The game's base URL: "http://127.0.0.1:PORT/side/velmora/".
  std::string baseUrl() const { return base_; }
  static std::string binary();

 private:
  TempDir dir_;
  int pid_ = -1;
  std::string base_;
};

/// A suite whose tests share one velmora-server, started before the first and stopped after the
/// last (`server()`).
class ServerSuite : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server_ = new ServerProcess(); }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  static ServerProcess& server() { return *server_; }

 private:
  static inline ServerProcess* server_ = nullptr;
};

/// Boots the game on a headless host against the server, with documents/, resources/ and tmp/ in
/// `dir`.
std::unique_ptr<HeadlessHost> launchGame(const ServerProcess& server, const std::filesystem::path& dir);

/// The first node of a runner's display-tree dump (depth first) that matches; null when none does.
Json findNode(const Json& node, const std::function<bool(const Json&)>& match);

/// A driver program (velmora-headless, velmora --offscreen) as a script runs it: JSON lines to its
/// stdin, one answer line back per command. Its stderr goes to the test's.
class DriverProcess {
 public:
  DriverProcess(const std::string& program, const std::vector<std::string>& args);
  ~DriverProcess();
  DriverProcess(const DriverProcess&) = delete;
  DriverProcess& operator=(const DriverProcess&) = delete;
  /// Sends one command line and reads its answer.
  Json send(const std::string& line);
  /// Closes stdin and waits; the exit status, or -1 when it did not exit normally.
  int wait();

 private:
  int pid_ = -1;
  FILE* to_ = nullptr;
  FILE* from_ = nullptr;
};

/// A tiny PNG of w × h at that path (folders made as needed).
void writePicture(const std::filesystem::path& file, int w, int h);

/// A field's value in a multipart body as the game lays it out.
std::string formField(const std::string& body, const std::string& name);

}  // namespace velmora::game::testing
