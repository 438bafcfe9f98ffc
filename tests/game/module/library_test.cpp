/*
 * Exercises the shared helpers for documents, downloads, the busy modal, touch filters and
 * pictures on the headless platform. Where the network is involved, a test starts the request,
 * lets settle() finish it, and advances the clock if a callback waits on a timer. The fixture's
 * temporary folder serves as the download cache, so a file placed there beforehand makes a remote
 * picture count as already fetched.
 */
#include "game/module/library.h"

#include "game/module/display.h"
#include "game/module/main_config.h"
#include "game/module/network.h"
#include "support/game_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace velmora::game {
namespace {

using testing::ScriptedServer;

class LibraryTest : public testing::GameTest {};

TEST_F(LibraryTest, documents_and_folders) {
  writeText("deal/abc.json", std::string("{}"));
  EXPECT_EQ(document("deal/abc.json"), "{}") << "the missing folder is made and the write retried";
  EXPECT_TRUE(existsDirectory(std::string("deal")));
  EXPECT_FALSE(existsDirectory(std::string("nothing")));
  // A Json value is stored as its text, so the number 5 reads back as the string "5".
  writeText("login_num.txt", Json(5));
  EXPECT_EQ(readText("login_num.txt"), "5");
  EXPECT_FALSE(readText("missing.txt").has_value());
  deleteDocument(std::string("abc.json"), std::string("deal"));
  EXPECT_FALSE(hasDocument("deal/abc.json"));
  createDirectory(std::string("more"));
  EXPECT_TRUE(std::filesystem::is_directory(documents() / "more"));
  // A missing name is fatal in all three helpers, unlike a name that merely does not exist, which
  // gives false above.
  EXPECT_THROW(existsDirectory(std::nullopt), testing::FatalError);
  EXPECT_THROW(createDirectory(std::nullopt), testing::FatalError);
  EXPECT_THROW(deleteDocument(std::nullopt), testing::FatalError);
}

TEST_F(LibraryTest, checkDownload_fetches_once_and_never_keeps_an_error_page) {
  ScriptedServer server([](const ScriptedServer::Received& got, int) {
    if (got.path == "/missing.png") return ScriptedServer::Answer{404, "no"};
    return ScriptedServer::Answer{200, "picture"};
  });
  // Counts completions, not successes: the callback also runs after the 404, so a caller waiting
  // for it is not left hanging.
  int done = 0;
  checkDownload(server.url() + "img/a.png", [&] { ++done; });
  settle();
  EXPECT_EQ(done, 1);
  EXPECT_TRUE(std::filesystem::exists(temporary() / "a.png"));
  checkDownload(server.url() + "img/a.png", [&] { ++done; });
  EXPECT_EQ(done, 2) << "a cached file completes at once";
  checkDownload(server.url() + "missing.png", [&] { ++done; });
  settle();
  EXPECT_EQ(done, 3);
  EXPECT_FALSE(std::filesystem::exists(temporary() / "missing.png"));
  EXPECT_EQ(server.received().size(), 2u);
  checkDownload("local://x.png", [&] { ++done; });
  EXPECT_EQ(done, 4) << "anything but http:// completes at once";
}

TEST_F(LibraryTest, one_busy_modal_at_a_time) {
  // Hiding with no modal up is allowed and does nothing.
  hideModal();
  EXPECT_FALSE(modalShown());
  showModal();
  showModal();
  std::size_t modals = 0;
  // The comparison adds 1 for a match and 0 otherwise, so this counts the stage's children named
  // modal.
  for (const auto& child : platform().display().stage()->children()) modals += child->name == "modal";
  EXPECT_EQ(modals, 1u);
  headless().advance(300);
  auto panel = headless().findByText("读取中…");
  ASSERT_TRUE(panel);
  EXPECT_TRUE(headless().tap(10, 10)) << "the modal swallows every tap";
  hideModal();
  // Called during the fade-out, this neither adds a modal nor stops the fade: 250 ms later none is
  // left.
  showModal();
  EXPECT_TRUE(modalShown()) << "still fading out: no second modal";
  headless().advance(250);
  EXPECT_FALSE(modalShown());
  EXPECT_FALSE(headless().findByText("读取中…"));
}

TEST_F(LibraryTest, black_filter_swallows_touches) {
  auto filter = createBlackFilter(0, 0, mainConfig()._W, mainConfig()._H);
  EXPECT_EQ(filter->fill, (engine::Color{0, 0, 0, 220}));
  // The filter has no handler of its own here, yet a tap inside it counts as taken.
  EXPECT_TRUE(headless().tap(320, 500));
  auto tinted = createBlackFilter(10, 20, 100, 50, nullptr, engine::Color{255, 0, 0, 255});
  engine::Bounds box = tinted->contentBounds();
  // Bounds are left, top, right, bottom: 10 + 100 = 110 and 20 + 50 = 70.
  EXPECT_EQ(box, (engine::Bounds{10, 20, 110, 70}));
}

TEST_F(LibraryTest, images_from_resources_local_and_remote) {
  addPicture("Images/a.png", 30, 40);
  auto picture = newImage(nullptr, "Images/a.png", BaseFolder::Resource, 5, 6);
  EXPECT_EQ(picture->contentBounds(), (engine::Bounds{5, 6, 35, 46}));
  auto local = newImage(nullptr, "local://Images/a.png");
  EXPECT_EQ(local->kind(), engine::ObjectKind::image);

  ScriptedServer server([](const ScriptedServer::Received&, int) { return ScriptedServer::Answer{200, ""}; });
  // The cache goes by file name alone: the copy named b.png stands in for x/b.png on the server,
  // which is never asked.
  std::filesystem::copy_file(resources() / "Images/a.png", temporary() / "b.png");
  int completed = 0;
  auto cached = newImage(ImageOptions{nullptr, server.url() + "x/b.png", BaseFolder::Resource, 0, 0, [&] { ++completed; }});
  EXPECT_EQ(cached->kind(), engine::ObjectKind::image) << "a cached remote picture is the picture itself";
  headless().advance(17);
  EXPECT_EQ(completed, 1);
  EXPECT_TRUE(server.received().empty());
}

TEST_F(LibraryTest, a_remote_picture_arrives_in_its_placeholder_centred_where_it_was_moved) {
  addPicture("served.png", 40, 30);
  // The scripted server answers with bytes, so the picture made by the fixture is read back whole,
  // in binary mode to keep it unchanged.
  std::string png = [&] {
    std::ifstream in(resources() / "served.png", std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }();
  ScriptedServer server([png](const ScriptedServer::Received&, int) { return ScriptedServer::Answer{200, png}; });
  int completed = 0;
  auto kept = newImage(ImageOptions{nullptr, server.url() + "p/kept.png", BaseFolder::Resource, 10, 20, [&] { ++completed; }});
  auto moved = newImage(ImageOptions{nullptr, server.url() + "p/moved.png", BaseFolder::Resource, 10, 20, {}});
  ASSERT_EQ(kept->kind(), engine::ObjectKind::group) << "a placeholder until the download ends";
  // Moved while the download is still pending, before settle() lets the picture arrive.
  moved->x = 300;
  settle();
  EXPECT_EQ(completed, 0) << "onComplete waits 1 ms after the picture is in place";
  headless().advance(17);
  EXPECT_EQ(completed, 1);
  // Not moved, so the picture keeps its top-left corner at 10, 20 and, being 40 by 30, ends at 50,
  // 50.
  EXPECT_EQ(kept->contentBounds(), (engine::Bounds{10, 20, 50, 50}));
  // Half the width of 40 lies on either side of x = 300, giving 280 to 320, while y runs from 20
  // to 20 + 30 = 50.
  EXPECT_EQ(moved->contentBounds(), (engine::Bounds{280, 20, 320, 50})) << "centred on x, top-left on y";
}

}  // namespace
}  // namespace velmora::game
