#include "album_fixture.h"

#include "support/ads_player.h"

#include "game/driver/autoplay.h"
#include "game/module/sceneflow.h"
#include "game/plugin/ads.h"
#include "game/view/album_view.h"

#include <velmora/engine/alert.h>
#include <velmora/engine/platform.h>

#include <chrono>
#include <fstream>
#include <sstream>

namespace velmora::game::testing {

ServerProcess* AlbumTest::server_ = nullptr;
TempDir* AlbumTest::player_ = nullptr;

namespace {

HeadlessOptions options(const std::string& server, const std::filesystem::path& documents, double height) {
  HeadlessOptions o;
  o.device.actualContentHeight = height;
  o.boot.settings.urlBase = server;
  o.documents = documents;
  o.resources = VELMORA_RESOURCE_DIR;
  return o;
}

// Takes the number behind the last dash of the cell's name: "a-b-12" gives 12. A name without a
// dash gives -1, which matches no record; a dash followed by no number makes stoi throw.
int recordId(const engine::DisplayObject& cell) {
  const std::string& name = cell.name;
  std::size_t dash = name.rfind('-');
  return dash == std::string::npos ? -1 : std::stoi(name.substr(dash + 1));
}

}  // namespace

void AlbumTest::SetUpTestSuite() {
  server_ = new ServerProcess;
  player_ = new TempDir;
  HeadlessHost host(options(server_->baseUrl(), player_->path() / "documents", 1136));
  AutoplayOptions play;
  play.stages = 2;
  play.shots = player_->path() / "shots";
  // Half an hour in milliseconds, 1,800,000, as the limit for playing both stages.
  play.limitMs = 30 * 60 * 1000;
  AutoplayResult result = Autoplay(host, play).run();
  ASSERT_TRUE(result.finished) << result.stopReason;
  // Which icons two stages turn up varies from run to run: the player has found the first six,
  // twice each.
  editList(player_->path() / "documents", "doll_data.txt", [](Json& icons) {
    for (Json& icon : icons) {
      // Icons 1 to 6 get unlock 1 and num 2, the rest 0 and 0, whatever the run has found, so the
      // tests can rely on fixed counts.
      bool found = icon["id"].get<int>() <= 6;
      icon["unlock"] = found ? 1 : 0;
      icon["num"] = found ? 2 : 0;
    }
  });
}

void AlbumTest::TearDownTestSuite() {
  delete player_;
  delete server_;
  // Cleared so that no dangling address remains for a later suite that uses the same fixture.
  player_ = nullptr;
  server_ = nullptr;
}

void AlbumTest::TearDown() {
  // The driver works on the host and the host on the folder, so they go in that order.
  driver_.reset();
  host_.reset();
  dir_.reset();
}

void AlbumTest::launch(const std::function<void(const std::filesystem::path&)>& edit) {
  // One game at a time: the last one shuts down before the next boots.
  driver_.reset();
  host_.reset();
  dir_ = std::make_unique<TempDir>();
  std::filesystem::path documents = dir_->path() / "documents";
  std::filesystem::copy(player_->path() / "documents", documents, std::filesystem::copy_options::recursive);
  if (edit) edit(documents);
  host_ = std::make_unique<HeadlessHost>(options(server_->baseUrl(), documents, height_));
  driver_ = std::make_unique<CommandInterpreter>(*host_);
  for (int i = 0; i < 20 && scene() != "Controller.play"; ++i) {
    ASSERT_TRUE(host_->settleNetwork(10000));
    host_->advance(200);
  }
  ASSERT_EQ(scene(), "Controller.play");
  ASSERT_TRUE(waitFor([] { return ads().ready; })) << "the server's ad configuration is in";
  // The daily share offer of the first home screen.
  for (const engine::AlertInfo& alert : host_->platform().alerts().pending()) {
    host_->platform().alerts().answer(alert.handle, static_cast<int>(alert.buttons.size()));
  }
  host_->advance(600);
  // The launch's own requests (the ad configuration among them) are answered before a test taps.
  ASSERT_TRUE(host_->settleNetwork(10000));
}

bool AlbumTest::waitFor(const std::function<bool()>& done, int seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!done()) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    // An answer that is in is handled without moving the clock; only then does the game step on.
    if (host_->settleNetwork(static_cast<int>(left.count())) && done()) break;
    host_->advance(Ads::retryMs);
  }
  return true;
}

Json AlbumTest::run(const Json& command) {
  std::optional<Json> answer = json::decode(driver_->run(command.dump()));
  // An answer that cannot be decoded becomes a null Json, which tapValue reports as a failed tap.
  return answer ? *answer : Json();
}

void AlbumTest::tapValue(const std::string& value) {
  // A house ad lying over the screen could take the tap, so open ones are closed first.
  closeHouseAds(*host_);
  Json answer = run(Json{{"cmd", "tap"}, {"value", value}});
  EXPECT_TRUE(truthy(answer["ok"])) << value << ": " << answer.dump();
  advance(400);
}

void AlbumTest::tapAt(double x, double y) {
  closeHouseAds(*host_);
  // The answer is not checked, so a tap that hits nothing shows only in what the test checks next.
  run(Json{{"cmd", "tap"}, {"x", x}, {"y", y}});
  advance(400);
}

void AlbumTest::openAlbum() {
  tapValue("story");  // the footer's album button
  ASSERT_EQ(scene(), "Controller.album");
  closeNewScreensHouseAds(*host_);
}

void AlbumTest::tapTab(const std::string& tab) {
  // Any name other than "growth" and "doll" taps the third tab, a misspelt one included.
  double x = tab == "growth" ? 120 : tab == "doll" ? 320 : 520;
  tapAt(x, 220);
}

// Gives false without a tap when the album has no list, no cell carries the id, or the cell has no
// part with that value.
bool AlbumTest::tapCell(const std::string& value, int id) {
  const auto& scroll = album_view().scroll;
  if (!scroll) return false;
  closeHouseAds(*host_);
  for (const engine::DisplayObjectPtr& cell : scroll->children()) {
    if (recordId(*cell) != id) continue;
    // Bring it into the middle of the viewport with the runner's scroll command, then tap it.
    engine::Bounds box = cell->contentBounds();
    double middle = scroll->localToContent({0, scroll->height / 2}).y;
    // The distance runs from the cell's centre to the viewport's: with the viewport's middle at
    // 600 and a cell from 800 to 900 it is 600 - 850 = -250.
    run(Json{{"cmd", "scroll"}, {"dy", middle - (box.yMin + box.yMax) / 2}});
    auto group = std::static_pointer_cast<engine::Group>(cell);
    for (const engine::DisplayObjectPtr& part : group->children()) {
      if (part->value != value) continue;
      // Measured only now, because the scroll has moved the part.
      engine::Bounds at = part->contentBounds();
      tapAt((at.xMin + at.xMax) / 2, (at.yMin + at.yMax) / 2);
      // Leaves at once, as the tap may change the very children being walked.
      return true;
    }
  }
  return false;
}

std::string AlbumTest::scene() const { return sceneflow().getCurrentSceneName(); }
std::string AlbumTest::overlay() const { return sceneflow().overlayName(); }
std::string AlbumTest::rate() const { return album_view().rate ? album_view().rate->text() : ""; }

std::vector<std::string> AlbumTest::cellTexts(const std::string& textName) const {
  std::vector<std::string> texts;
  if (!album_view().scroll) return texts;
  for (const engine::DisplayObjectPtr& cell : album_view().scroll->children()) {
    // One entry per cell, empty when the cell has no such text, so positions match the cells. If
    // several texts share the name, the last one counts.
    std::string found;
    for (const engine::DisplayObjectPtr& part : std::static_pointer_cast<engine::Group>(cell)->children()) {
      if (part->kind() == engine::ObjectKind::text && part->name == textName) {
        found = std::static_pointer_cast<engine::Text>(part)->text();
      }
    }
    texts.push_back(found);
  }
  return texts;
}

std::vector<std::string> AlbumTest::cellValues() const {
  std::vector<std::string> values;
  if (!album_view().scroll) return values;
  for (const engine::DisplayObjectPtr& cell : album_view().scroll->children()) {
    for (const engine::DisplayObjectPtr& part : std::static_pointer_cast<engine::Group>(cell)->children()) {
      // Parts without a value are skipped, so this flat list does not line up with the cells.
      if (!part->value.empty()) values.push_back(part->value);
    }
  }
  return values;
}

std::vector<std::string> AlbumTest::alertMessages() const {
  std::vector<std::string> messages;
  for (const engine::AlertInfo& alert : host_->platform().alerts().pending()) messages.push_back(alert.message);
  return messages;
}

std::vector<std::string> AlbumTest::adSlots() const {
  std::vector<std::string> slots;
  // The slot names are the keys of the record of shown ads.
  for (auto it = ads().showing_ads.begin(); it != ads().showing_ads.end(); ++it) slots.push_back(it.key());
  return slots;
}

void AlbumTest::editList(const std::filesystem::path& documents, const std::string& name,
                         const std::function<void(Json&)>& change) {
  std::filesystem::path file = documents / name;
  std::ifstream in(file);
  std::stringstream text;
  if (in) {
    text << in.rdbuf();
  } else {
    // A list the player has not saved yet starts from the shipped one: "doll_data.txt" is read
    // from "Json/doll_data.json". The name therefore needs an ending of four characters, dot
    // included.
    std::ifstream shipped(std::filesystem::path(VELMORA_RESOURCE_DIR) / "Json" /
                          (name.substr(0, name.size() - 4) + ".json"));
    text << shipped.rdbuf();
  }
  Json list = Json::parse(text.str());
  change(list);
  // Opened only after parsing and changing have succeeded; if either throws, the file on disk is
  // untouched.
  std::ofstream out(file, std::ios::trunc);
  out << list.dump();
}

}  // namespace velmora::game::testing
