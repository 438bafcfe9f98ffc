// The players kept in memory for init: a request that reads a player without its rewards and
// then grants one (a share, a review) must never leave an init answered from memory with the
// flags and items of before.
#include "tests/server/test_server.h"

#include <gtest/gtest.h>

namespace velmora::server::test {
namespace {

class PlayerCacheOverHttp : public ::testing::TestWithParam<Backend> {};

TEST_P(PlayerCacheOverHttp, AnInitAfterAShareOrAReviewShowsItsFlagAndItems) {
  TestServer server(GetParam());
  const Player p = server.registerPlayer();
  const Fields device = {{"app_ver", "1"}, {"platform", "Android"}, {"model", "Pixel"}, {"platform_ver", "14"}};
  auto init = [&] { return server.post("user/init.php", server.withSession(p, device)).body["profile"]; };
  // Twice: the second is the one a server keeping players answers from memory.
  init();
  nlohmann::json before = init();
  EXPECT_EQ(before["is_share"], false);
  EXPECT_EQ(before["is_review"], false);
  struct Step {
    const char *path;
    Fields fields;
    const char *flag;
    int items;
  };
  const Step steps[] = {{"incentive/share.php", {{"type", "x"}}, "is_share", 4},
                        {"incentive/review.php", {}, "is_review", 5}};
  for (const Step &s : steps) {
    SCOPED_TRACE(s.path);
    ASSERT_EQ(server.post(s.path, server.withSession(p, s.fields)).body["result"], "success");
    for (int i = 0; i < 2; ++i) {
      nlohmann::json now = init();
      EXPECT_EQ(now[s.flag], true) << i;
      EXPECT_EQ(now["item"], s.items) << i;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Backends, PlayerCacheOverHttp, ::testing::Values(Backend::sqlite, Backend::postgres),
                         [](const auto &info) { return backendName(info.param); });

}  // namespace
}  // namespace velmora::server::test
