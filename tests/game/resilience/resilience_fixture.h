// A launch of the whole game on the headless backend against the fault-injecting server, with
// the bounded waits the recovery tests share.
#pragma once

#include "game/driver/headless_host.h"
#include "support/fault_server.h"
#include "support/game_fixture.h"

#include <functional>
#include <memory>
#include <string>

namespace velmora::game::testing {

class ResilienceTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server_ = new FaultServer(); }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  void TearDown() override {
    host_.reset();
    server_->heal();
  }

  /// The charge screen's pictures and the fixture's icon list, in this test's resources.
  void writeChargeResources() const;
  /// Runs until a dialog is up (past the time-outs when the fault holds its answers), then past
  /// the busy modal's fade. False when none came.
  bool waitForTheDialog(const Fault& fault);
  /// Boots the game on the documents of this test (kept between launches).
  HeadlessHost& launch();
  /// Ends the running launch as the app's end would.
  void close() { host_.reset(); }
  /// Runs the game in steps of `stepMs` until `done` holds; false when it did not within `steps`.
  bool runUntil(const std::function<bool()>& done, int steps = 400, int stepMs = 500, int networkMs = 3000);
  bool onScene(const std::string& name) const;
  /// The front alert's title and message, or "" when none is open.
  std::string alertText() const;
  bool answer(int button);
  std::string document(const std::string& name) const;
  void writeDocument(const std::string& name, const std::string& text) const;
  std::filesystem::path documents() const { return dir_.path() / "documents"; }

  static FaultServer* server_;
  TempDir dir_;
  std::unique_ptr<HeadlessHost> host_;
};

}  // namespace velmora::game::testing
