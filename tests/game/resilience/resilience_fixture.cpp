/*
 * Boots the headless game against one fault server shared by the whole suite and drives it forward
 * in bounded steps. launch() has to run before the waits and the alert helpers, because they use
 * host_ without checking it. The document helpers work on the files directly and need no running
 * game, so a test can close the launch, edit a document and launch again on the result.
 */
#include "resilience_fixture.h"

#include "charge_fixture.h"
#include "game/module/sceneflow.h"

#include <velmora/engine/platform.h>

#include <fstream>
#include <sstream>

namespace velmora::game::testing {

FaultServer* ResilienceTest::server_ = nullptr;

HeadlessHost& ResilienceTest::launch() {
  // The old host is destroyed first; assigning the new one directly would construct it while the
  // old one was still alive.
  host_.reset();
  HeadlessOptions options;
  options.boot.settings.urlBase = server_->baseUrl();
  options.documents = documents();
  options.resources = dir_.path() / "resources";
  options.temporary = dir_.path() / "tmp";
  host_ = std::make_unique<HeadlessHost>(options);
  return *host_;
}

void ResilienceTest::writeChargeResources() const {
  const std::filesystem::path resources = dir_.path() / "resources";
  // The qualifier selects the free function; the bare name would find this member instead.
  testing::writeChargeResources(
      [&resources](const std::string& name, int w, int h) { writePicture(resources / name, w, h); }, resources,
      fixtureIcons());
}

bool ResilienceTest::waitForTheDialog(const Fault& fault) {
  const bool hang = fault.kind == Fault::hang;
  // A hang gets up to 400 steps of 2000 ms, 800 seconds of game time, to pass the time-outs, and
  // only 20 for the network since no answer is coming. Other faults get 500 ms steps, 200 seconds
  // in all.
  const bool shown = runUntil([this] { return !alertText().empty(); }, 400, hang ? 2000 : 500, hang ? 20 : 3000);
  host_->advance(300);
  return shown;
}

bool ResilienceTest::runUntil(const std::function<bool()>& done, int steps, int stepMs, int networkMs) {
  for (int i = 0; i < steps; ++i) {
    host_->settleNetwork(networkMs);
    if (done()) return true;
    host_->advance(stepMs);
  }
  // The last advance may have been what fulfils the condition, so it is tested once more after the
  // loop.
  host_->settleNetwork(networkMs);
  return done();
}

bool ResilienceTest::onScene(const std::string& name) const { return sceneflow().getCurrentSceneName() == name; }

// Title and message are joined without a separator, so expected texts must be written as one run.
std::string ResilienceTest::alertText() const {
  auto pending = host_->platform().alerts().pending();
  return pending.empty() ? std::string() : pending.front().title + pending.front().message;
}

bool ResilienceTest::answer(int button) {
  auto pending = host_->platform().alerts().pending();
  return !pending.empty() && host_->platform().alerts().answer(pending.front().handle, button);
}

// A file that does not exist reads as "", which lets a test check that nothing was saved.
std::string ResilienceTest::document(const std::string& name) const {
  std::ifstream in(documents() / name, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void ResilienceTest::writeDocument(const std::string& name, const std::string& text) const {
  std::filesystem::create_directories(documents());
  std::ofstream(documents() / name, std::ios::binary) << text;
}

}  // namespace velmora::game::testing
