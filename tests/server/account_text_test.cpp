// What no store may tell apart: a registration that carries the credentials of an account the
// device gave up gets that account back when they are still good, and text fields that are not
// UTF-8 or hold a NUL byte are refused with 400, on SQLite and PostgreSQL alike.
#include "tests/server/test_server.h"

#include <gtest/gtest.h>

namespace velmora::server::test {
namespace {

using nlohmann::json;

class AccountAndText : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override { server = std::make_unique<TestServer>(GetParam()); }
  Fields device(Fields more = {}) const {
    Fields f = {{"app_ver", "1"}, {"platform", "Android"}, {"model", "test"}, {"platform_ver", "4.4"}};
    f.insert(f.end(), more.begin(), more.end());
    return f;
  }
  std::unique_ptr<TestServer> server;
};

TEST_P(AccountAndText, a_registration_with_good_old_credentials_gives_the_same_account_back) {
  const Player old = server->registerPlayer();
  Reply back = server->post("user/register.php", device({{"previous_uid", old.uid}, {"previous_token", old.token}}));
  ASSERT_EQ(back.status, 200) << back.raw;
  EXPECT_EQ(back.body["profile"]["uid"], old.uid);
  EXPECT_EQ(back.body["profile"]["token"], old.token);
  EXPECT_FALSE(back.body.contains("superseded"));

  struct Case {
    const char* name;
    std::string uid, token;
  };
  const Case refused[] = {
      {"a wrong token", old.uid, std::string(32, '0')},
      {"an unknown uid", "999999999", old.token},
      {"a uid that is no number", "abc", old.token},
      {"a token longer than any", old.uid, std::string(100, 'a')},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.name);
    Reply fresh = server->post("user/register.php", device({{"previous_uid", c.uid}, {"previous_token", c.token}}));
    ASSERT_EQ(fresh.status, 200) << fresh.raw;
    EXPECT_NE(fresh.body["profile"]["uid"], old.uid) << "a new account";
    EXPECT_EQ(fresh.body["superseded"], c.uid) << "the answer names the account it stands in for";
  }
}

TEST_P(AccountAndText, text_that_is_not_utf8_or_holds_a_nul_is_refused_alike) {
  const Player p = server->registerPlayer();
  using namespace std::string_literals;
  struct Case {
    std::string type;
    int status;
  };
  const Case cases[] = {
      {"a\0b"s, 400},   {"a\0c"s, 400},   {"\0"s, 400},          {"\xff"s, 400},        {"\xc0\xaf"s, 400},
      {"\xed\xa0\x80"s, 400}, {"\xf4\x90\x80\x80"s, 400}, {"ab\xe6\x98"s, 400}, {"a", 200}, {"星", 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.type));
    Reply r = server->post("incentive/share.php", server->withSession(p, {{"type", c.type}}));
    EXPECT_EQ(r.status, c.status) << r.raw;
    if (c.status == 400) {
      EXPECT_NE(r.raw.find("not UTF-8"), std::string::npos) << r.raw;
    }
  }
  // Only "a" and "星" granted: the NUL cases are no grants of "a" in disguise.
  Reply again = server->post("incentive/share.php", server->withSession(p, {{"type", "a"}}));
  EXPECT_EQ(again.body["result"], "duplicate");
  EXPECT_EQ(server->store().grantedTotal(std::stoll(p.uid)), 3 + 2 * 1) << "start items and two share grants";
  EXPECT_EQ(server->post("user/register.php", device({{"model", "\xfe\xff"}})).status, 400);
}

INSTANTIATE_TEST_SUITE_P(Backends, AccountAndText, ::testing::Values(Backend::sqlite, Backend::postgres),
                         [](const auto &info) { return backendName(info.param); });

}  // namespace
}  // namespace velmora::server::test
