/*
 * Runs a popup described by JSON from a server through its whole life: fetch the list, fetch its
 * pictures, build the elements, show, close. showRemotePopup() starts it, settle() delivers the
 * HTTP answers, and advancing frames builds the elements into a hidden group that becomes visible
 * one frame after the last of them. Showing takes the ads down and closing restores them.
 */
#include "game/module/remote_popup.h"

#include "game/module/library.h"
#include "game/module/network.h"
#include "game/plugin/ads.h"
#include "support/game_fixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace velmora::game {
namespace {

using testing::ScriptedServer;

class RemotePopupTest : public testing::GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    addPicture("fixture.png", 40, 30);
    std::ifstream in(resources() / "fixture.png", std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    // Real PNG bytes are kept in memory, so that the server can answer a picture request with a
    // valid file.
    png_ = bytes.str();
    ads().ready = true;
  }
  std::unique_ptr<ScriptedServer> serve(std::string popup) {
    // The list is captured by value, but hint_ and png_ are read through this at request time, so
    // a test may set hint_ after the server is up. Paths not named here get the picture.
    return std::make_unique<ScriptedServer>([this, popup](const ScriptedServer::Received& got, int) {
      if (got.path == "/popup.php") return ScriptedServer::Answer{200, popup};
      if (got.path == "/hint.php") return ScriptedServer::Answer{200, hint_};
      if (got.path == "/missing.png") return ScriptedServer::Answer{404, ""};
      return ScriptedServer::Answer{200, png_};
    });
  }
  std::string png_;
  std::string hint_;
};

TEST_F(RemotePopupTest, elements_go_on_in_order_one_per_frame_and_the_ads_come_back_on_close) {
  ads().show("footer", Json{{"x", 0}, {"y", 1036}});
  std::string url;
  auto server = serve("");
  url = server->url();
  Json popup = Json::array({
      {{"type", "image"}, {"normalImage", url + "img/banner.png"}, {"x", 10}, {"y", 20}, {"name", "banner"}},
      {{"type", "text"}, {"str", "你好"}, {"x", 5}, {"y", 6}, {"name", "hello"}},
      {{"type", "rect"}, {"x", 0}, {"y", 0}, {"width", 50}, {"height", 50}, {"releaseAction", "close"}, {"name", "x"}},
  });
  // Picture addresses go into the list, so a first server has to exist before the text for the
  // second can be written.
  auto second = serve(popup.dump());
  showRemotePopup(second->url() + "popup.php");
  // Two rounds: the answer with the list leads to a picture request, whose answer needs a delivery
  // of its own.
  settle();
  settle();
  ASSERT_EQ(remotePopups().size(), 1u);
  auto& shown = remotePopups()[0];
  EXPECT_FALSE(shown->group->isVisible);
  auto received = second->received();
  ASSERT_GE(received.size(), 1u);
  EXPECT_EQ(testing::formField(received[0].body, "width"), "640");
  EXPECT_EQ(testing::formField(received[0].body, "height"), "1136");
  EXPECT_EQ(testing::formField(received[0].body, "platform"), "Android");

  headless().advanceFrames(1);
  EXPECT_TRUE(headless().findByName("banner"));
  EXPECT_FALSE(headless().findByName("hello")) << "at most one element per frame";
  // Frames two and three add the text and the rect; the fourth shows the group.
  headless().advanceFrames(2);
  EXPECT_TRUE(headless().findByName("x"));
  EXPECT_FALSE(shown->shown());
  headless().advanceFrames(1);
  EXPECT_TRUE(shown->shown());
  EXPECT_TRUE(shown->group->isVisible);
  EXPECT_TRUE(ads().showing_ads.empty()) << "the popup takes every ad down";
  headless().advance(400);
  EXPECT_DOUBLE_EQ(shown->group->alpha, 1);
  EXPECT_DOUBLE_EQ(shown->group->xScale, 1);

  // The point lies inside the 50 by 50 rect, whose releaseAction closes the popup.
  ASSERT_TRUE(headless().tap(25, 25));
  EXPECT_TRUE(shown->closed());
  EXPECT_TRUE(shown->group->isRemoved());
  EXPECT_EQ(ads().showing_ads["footer"]["y"], 1036) << "and puts them back with their options";
}

TEST_F(RemotePopupTest, a_picture_that_cannot_be_fetched_keeps_the_popup_away) {
  auto server = serve("");
  Json popup = Json::array({{{"type", "image"}, {"normalImage", server->url() + "missing.png"}}});
  auto second = serve(popup.dump());
  showRemotePopup(second->url() + "popup.php");
  settle();
  settle();
  headless().advanceFrames(10);
  // The list itself was valid, so the popup object exists; it is still not shown after ten frames,
  // far more than one element needs.
  ASSERT_EQ(remotePopups().size(), 1u);
  EXPECT_FALSE(remotePopups()[0]->shown());
}

TEST_F(RemotePopupTest, answers_that_are_not_a_list_show_nothing_and_the_hint_fetches_the_popup) {
  // An empty list, an object and a text that is not JSON leave no popup object behind at all.
  for (const char* answer : {"[]", "{}", "nope"}) {
    auto server = serve(answer);
    showRemotePopup(server->url() + "popup.php");
    settle();
  }
  EXPECT_TRUE(remotePopups().empty());
  auto server = serve(Json::array({{{"type", "text"}, {"str", "hi"}}}).dump());
  hint_ = Json{{"result", "success"}, {"remote_popup", server->url() + "popup.php"}}.dump();
  fnetwork().request(server->url() + "hint.php", "POST", [](const NetworkEvent&) {}, Json::object());
  settle();
  settle();
  EXPECT_EQ(remotePopups().size(), 1u);
}

}  // namespace
}  // namespace velmora::game
