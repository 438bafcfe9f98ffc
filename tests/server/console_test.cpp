// The operator console over HTTP on SQLite and on PostgreSQL (a database of each test's own, since
// the console's password and figures are the whole database's): off until a password is set,
// signing in and out, the CSRF token on every form, the limit on wrong passwords, the figures of a
// small fixture whose answers are known, and a push composed on the page reaching a held poll.
#include "server/console/console_store.h"
#include "server/console/password.h"
#include "server/http/auth.h"
#include "tests/server/postgres_cluster.h"
#include "tests/server/test_server.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <future>
#include <regex>

namespace velmora::server::test {
namespace {

using nlohmann::json;

constexpr const char *kPassword = "a long enough password";
constexpr const char *kAppKey = "console-test-app";

struct Page {
  int status = 0;
  std::string body;
  httplib::Headers headers;

  std::string header(const std::string &name) const {
    auto it = headers.find(name);
    return it == headers.end() ? std::string() : it->second;
  }
  std::vector<std::string> cookies() const {
    std::vector<std::string> out;
    auto [from, to] = headers.equal_range("Set-Cookie");
    for (auto it = from; it != to; ++it) out.push_back(it->second);
    return out;
  }
};

// A database of its own on the shared cluster, dropped afterwards.
class OwnDatabase {
 public:
  OwnDatabase() {
    std::string shared = sharedPostgresUrl();
    admin_ = shared;
    name_ = "console_" + randomHex(6);
    run("CREATE DATABASE " + name_);
    url_ = shared.substr(0, shared.rfind('/') + 1) + name_;
  }
  ~OwnDatabase() { run("DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)"); }
  const std::string &url() const { return url_; }

 private:
  void run(const std::string &sql) {
    PGconn *c = PQconnectdb(admin_.c_str());
    PGresult *r = PQexec(c, sql.c_str());
    bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    std::string error = PQerrorMessage(c);
    PQclear(r);
    PQfinish(c);
    if (!ok) throw std::runtime_error(sql + ": " + error);
  }
  std::string admin_, name_, url_;
};

std::string formEncode(const std::vector<std::pair<std::string, std::string>> &fields) {
  std::string out;
  for (const auto &[k, v] : fields) {
    if (!out.empty()) out += '&';
    out += k + '=';
    for (unsigned char c : v) {
      if (std::isalnum(c)) out += static_cast<char>(c);
      else {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%%%02X", c);
        out += hex;
      }
    }
  }
  return out;
}

std::string hiddenCsrf(const std::string &html) {
  std::smatch m;
  if (!std::regex_search(html, m, std::regex(R"re(name="csrf" value="([0-9a-f]+)")re"))) return {};
  return m[1];
}

class Console : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override { start(""); }
  void start(const std::string &publicUrl) {
    if (GetParam() == Backend::postgres && !database) database = std::make_unique<OwnDatabase>();
    TestServerSetup setup;
    setup.databaseUrl = database ? database->url() : std::string();
    setup.config = [](GameConfig &c) { c.pushAppKey = kAppKey; };
    setup.options = [publicUrl](ServerOptions &o) { o.publicUrl = publicUrl; };
    server = std::make_unique<TestServer>(GetParam(), setup);
    // Tests count from a day of their own.
    server->advanceClock(40 * 86400);
  }
  void TearDown() override {
    server.reset();
    database.reset();
  }

  std::int64_t now() {
    // The server's clock: the test server starts at 2026-01-01 00:00 UTC and was moved on.
    return 1'767'225'600 + offset;
  }
  void advance(std::int64_t seconds) {
    server->advanceClock(seconds);
    offset += seconds;
  }
  void setPassword(const std::optional<std::string> &password) {
    ConsoleStore(server->store(), 0).setPasswordHash(password ? std::optional(hashPassword(*password)) : std::nullopt, now());
  }

  Page request(const std::string &method, const std::string &path, const std::string &body = {},
               const std::string &cookie = {}) {
    httplib::Client client("127.0.0.1", server->port());
    httplib::Headers headers;
    if (!cookie.empty()) headers.emplace("Cookie", cookie);
    std::string full = "/side/velmora/admin/" + path;
    auto res = method == "POST" ? client.Post(full.c_str(), headers, body, "application/x-www-form-urlencoded")
                                : client.Get(full.c_str(), headers);
    if (!res) return {};
    return Page{res->status, res->body, res->headers};
  }
  static std::string cookiePair(const std::vector<std::string> &setCookies, const std::string &name) {
    for (const auto &c : setCookies) {
      if (c.rfind(name + "=", 0) == 0) return c.substr(0, c.find(';'));
    }
    return {};
  }
  // The login form's cookie and token, then the password.
  Page postLogin(const std::string &password) {
    Page form = request("GET", "login");
    std::string cookie = cookiePair(form.cookies(), "velmora_console_login");
    return request("POST", "login", formEncode({{"csrf", hiddenCsrf(form.body)}, {"password", password}}), cookie);
  }
  std::string signIn() {
    Page r = postLogin(kPassword);
    EXPECT_EQ(r.status, 303) << r.body;
    session = cookiePair(r.cookies(), "velmora_console");
    EXPECT_FALSE(session.empty());
    Page home = request("GET", "", {}, session);
    csrf = hiddenCsrf(home.body);
    return session;
  }
  Page get(const std::string &path) { return request("GET", path, {}, session); }
  Page post(const std::string &path, std::vector<std::pair<std::string, std::string>> fields) {
    fields.insert(fields.begin(), {"csrf", csrf});
    return request("POST", path, formEncode(fields), session);
  }
  json game(const std::string &path, const Fields &fields) {
    Reply r = server->post(path, fields);
    EXPECT_EQ(r.status, 200) << path << ": " << r.raw;
    return r.body;
  }
  std::vector<std::vector<std::string>> csv(const std::string &path) {
    Page r = get(path);
    EXPECT_EQ(r.status, 200) << r.body;
    EXPECT_EQ(r.header("Content-Type"), "text/csv; charset=utf-8");
    std::vector<std::vector<std::string>> rows;
    std::istringstream in(r.body);
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      std::vector<std::string> cells;
      std::string cell;
      bool quoted = false;
      for (char c : line) {
        if (c == '"') quoted = !quoted;
        else if (c == ',' && !quoted) cells.push_back(cell), cell.clear();
        else cell += c;
      }
      cells.push_back(cell);
      rows.push_back(cells);
    }
    return rows;
  }

  std::unique_ptr<OwnDatabase> database;
  std::unique_ptr<TestServer> server;
  std::int64_t offset = 40 * 86400;
  std::string session, csrf;
};

TEST_P(Console, is_not_there_until_a_password_is_set_nor_after_it_is_removed) {
  for (const char *path : {"", "login", "static/console.js", "economy"}) EXPECT_EQ(request("GET", path).status, 404) << path;
  setPassword(kPassword);
  EXPECT_EQ(request("GET", "login").status, 200);
  Page unsigned_ = request("GET", "economy");
  EXPECT_EQ(unsigned_.status, 303);
  EXPECT_EQ(unsigned_.header("Location"), "/side/velmora/admin/login");
  signIn();
  EXPECT_EQ(get("economy").status, 200);
  setPassword(std::nullopt);
  EXPECT_EQ(get("economy").status, 404);
  EXPECT_EQ(request("GET", "login").status, 404);
}

TEST_P(Console, signs_in_with_its_password_and_out_again_and_keeps_an_audit) {
  setPassword(kPassword);
  EXPECT_EQ(postLogin("wrong password").status, 401);
  Page in = postLogin(kPassword);
  ASSERT_EQ(in.status, 303);
  std::string cookie;
  for (const auto &c : in.cookies()) {
    if (c.rfind("velmora_console=", 0) == 0) cookie = c;
  }
  EXPECT_NE(cookie.find("HttpOnly"), std::string::npos) << cookie;
  EXPECT_NE(cookie.find("SameSite=Strict"), std::string::npos) << cookie;
  EXPECT_NE(cookie.find("Path=/side/velmora/admin/"), std::string::npos) << cookie;
  EXPECT_EQ(cookie.find("Secure"), std::string::npos) << "plain http: " << cookie;
  session = cookiePair(in.cookies(), "velmora_console");
  Page home = get("");
  ASSERT_EQ(home.status, 200);
  csrf = hiddenCsrf(home.body);
  for (const char *path : {"", "progress", "economy", "ads", "pushes", "config", "audit"}) {
    Page p = get(path);
    EXPECT_EQ(p.status, 200) << path;
    EXPECT_NE(p.body.find("<table>"), std::string::npos) << path;
    EXPECT_EQ(p.header("Cache-Control"), "no-store") << path;
    EXPECT_NE(p.header("Content-Security-Policy").find("frame-ancestors 'none'"), std::string::npos) << path;
  }
  Page out = post("logout", {});
  EXPECT_EQ(out.status, 303);
  EXPECT_EQ(get("").status, 303) << "the session ended with the sign-out";
  auto audit = ConsoleStore(server->store(), 0).auditLog(10);
  std::vector<std::string> actions;
  for (const auto &e : audit) actions.insert(actions.begin(), e.action);
  EXPECT_EQ(actions, (std::vector<std::string>{"login-failed", "login", "logout"}));
  EXPECT_EQ(audit.front().remote, "127.0.0.1");
}

TEST_P(Console, marks_its_cookie_secure_behind_https) {
  server.reset();
  start("https://game.example");
  setPassword(kPassword);
  Page in = postLogin(kPassword);
  ASSERT_EQ(in.status, 303);
  EXPECT_NE(cookiePair(in.cookies(), "velmora_console"), "");
  bool secure = false;
  for (const auto &c : in.cookies()) secure |= c.rfind("velmora_console=", 0) == 0 && c.find("; Secure") != std::string::npos;
  EXPECT_TRUE(secure);
}

TEST_P(Console, refuses_a_form_without_its_csrf_token) {
  setPassword(kPassword);
  signIn();
  struct Case {
    const char *what;
    std::string body;
  };
  for (const Case &c : {Case{"no token", formEncode({{"message", "hi"}, {"action", "send"}})},
                        Case{"another token", formEncode({{"csrf", std::string(64, 'a')}, {"message", "hi"}, {"action", "send"}})}}) {
    Page r = request("POST", "pushes", c.body, session);
    EXPECT_EQ(r.status, 403) << c.what;
  }
  EXPECT_TRUE(ConsoleStore(server->store(), 0).pushSends(10).empty()) << "nothing was sent";
  // The sign-in form has a token of its own.
  Page form = request("GET", "login");
  EXPECT_EQ(request("POST", "login", formEncode({{"csrf", hiddenCsrf(form.body)}, {"password", kPassword}})).status, 403)
      << "without the form's cookie";
  EXPECT_EQ(request("POST", "pushes", formEncode({{"csrf", csrf}, {"message", "hi"}})).status, 403) << "not signed in";
}

TEST_P(Console, makes_the_sixth_wrong_password_in_a_minute_wait) {
  setPassword(kPassword);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(postLogin("guess " + std::to_string(i)).status, 401) << i;
  advance(20);
  Page sixth = postLogin(kPassword);
  EXPECT_EQ(sixth.status, 429) << "even the right one waits";
  EXPECT_EQ(sixth.header("Retry-After"), "40");
  advance(41);
  EXPECT_EQ(postLogin(kPassword).status, 303);
}

TEST_P(Console, reports_the_figures_of_a_known_fixture) {
  setPassword(kPassword);
  // Day 1: two players register (a first launch) and launch again, one of them twice; that one
  // clears 3 stages, shares once, spins a potion, uses an item and sees two ads, tapping one.
  // Day 2: a third player registers and launches once more.
  Player a = server->registerPlayer(), b = server->registerPlayer();
  for (int i = 0; i < 2; ++i) game("user/init.php", server->withSession(a, {{"app_ver", "1"}}));
  game("user/init.php", server->withSession(b, {{"app_ver", "1"}}));
  auto event = [&](const Player &p, const char *name, json params) {
    json r = game("analytics/log.php", server->withSession(p, {{"name", name}, {"params", params.dump()}}));
    EXPECT_EQ(r["result"], "success") << r;
  };
  for (int level = 1; level <= 3; ++level) event(a, "story-clear", {{"level", level}, {"stage", level}});
  event(b, "story-clear", {{"level", "1"}, {"stage", 1}});  // the game may send a number as text
  event(a, "ads-show", {{"type", "native_ads_header"}, {"url", "banner.html"}});
  event(b, "ads-show", {{"type", "native_ads_header"}, {"url", "banner.html"}});
  event(a, "ads-action", {{"type", "native_ads_header"}, {"url", "banner.html"}});
  event(a, "ads-show", {{"type", "=HYPERLINK(\"x\")"}, {"url", "icon.html"}});
  game("incentive/share.php", server->withSession(a, {{"type", "stage-3"}}));
  game("incentive/share.php", server->withSession(a, {{"type", "roulette-20260210"}}));
  json deal = game("item/get_item.php", server->withSession(a, {{"product_id", "2"}}));
  json used = game("item/consume_unmanaged.php", server->withSession(a, {{"product_id", "-1"}, {"transaction_id", "t1"},
                                                                          {"deal_token", deal["deal_token"].get<std::string>()}}));
  ASSERT_EQ(used["result"], "success") << used;
  advance(86400);
  Player c = server->registerPlayer();
  game("user/init.php", server->withSession(c, {{"app_ver", "1"}}));

  signIn();
  Page players = get("");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(players.body, m, std::regex(R"re(name="to" value="(\d{4})-(\d\d)-(\d\d)")re")));
  std::string today = std::string(m[1]) + "-" + std::string(m[2]) + "-" + std::string(m[3]);
  int dd = std::stoi(m[3]);
  ASSERT_GT(dd, 1) << "the fixture's days fall in one month";
  char yesterday[16];
  std::snprintf(yesterday, sizeof yesterday, "%s-%s-%02d", std::string(m[1]).c_str(), std::string(m[2]).c_str(), dd - 1);
  std::string range = std::string("?from=") + yesterday + "&to=" + today + "&format=csv";

  auto rows = csv(range);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0], (std::vector<std::string>{"day", "registrations", "active players", "launches", "launches per active player"}));
  EXPECT_EQ(rows[1], (std::vector<std::string>{yesterday, "2", "2", "5", "2.50"}));
  EXPECT_EQ(rows[2], (std::vector<std::string>{today, "1", "1", "2", "2.00"}));

  rows = csv("progress" + range);
  ASSERT_EQ(rows.size(), 5u) << "0 to 3 stages cleared";
  EXPECT_EQ(rows[1], (std::vector<std::string>{"0", "lap 1 · stage 1", "3", "100.00 %", "1"}));
  EXPECT_EQ(rows[2], (std::vector<std::string>{"1", "lap 1 · stage 2", "2", "66.67 %", "1"}));
  EXPECT_EQ(rows[3], (std::vector<std::string>{"2", "lap 1 · stage 3", "1", "33.33 %", "0"}));
  EXPECT_EQ(rows[4], (std::vector<std::string>{"3", "lap 1 · stage 4", "1", "33.33 %", "1"}));

  rows = csv("economy" + range);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0][1], "granted: start");
  // start 3 + 3, share 1, roulette 1; one item used.
  EXPECT_EQ(rows[1], (std::vector<std::string>{yesterday, "6", "1", "0", "0", "1", "0", "8", "1"}));
  EXPECT_EQ(rows[2], (std::vector<std::string>{today, "3", "0", "0", "0", "0", "0", "3", "0"}));

  rows = csv("ads" + range);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[1], (std::vector<std::string>{yesterday, "'=HYPERLINK(x)", "1", "0", "0.00 %"}))
      << "a cell a spreadsheet would run is written as text";
  EXPECT_EQ(rows[2], (std::vector<std::string>{yesterday, "native_ads_header", "2", "1", "50.00 %"}));
  EXPECT_EQ(get("ads").body.find("=HYPERLINK(\"x\")"), std::string::npos) << "escaped in the page";
}

TEST_P(Console, sends_a_push_composed_on_the_page_to_a_held_poll) {
  setPassword(kPassword);
  json reg = game("push/register", {{"app_key", kAppKey}, {"sender", "703322744261"}, {"platform", "Android"}});
  std::string id = reg["push_id"], token = reg["push_token"];
  signIn();
  Page preview = post("pushes", {{"action", "preview"}, {"message", "今天的故事更新了"}, {"data", R"({"page":"home"})"}, {"target", "all"}});
  ASSERT_EQ(preview.status, 200) << preview.body;
  EXPECT_NE(preview.body.find("Send to 1 device"), std::string::npos);
  EXPECT_TRUE(ConsoleStore(server->store(), 0).pushSends(10).empty()) << "a preview sends nothing";
  Page bad = post("pushes", {{"action", "send"}, {"message", "x"}, {"data", "[1]"}});
  EXPECT_EQ(bad.status, 400);
  EXPECT_NE(bad.body.find("the additional data must be a JSON object"), std::string::npos);

  auto poll = std::async(std::launch::async, [&] {
    return game("push/poll", {{"push_id", id}, {"push_token", token}, {"ack", "0"}, {"wait_ms", "20000"}});
  });
  Page sent = post("pushes", {{"action", "send"}, {"message", "今天的故事更新了"}, {"data", R"({"page":"home"})"}, {"target", "all"}});
  EXPECT_EQ(sent.status, 303);
  EXPECT_EQ(sent.header("Location"), "/side/velmora/admin/pushes?sent=1");
  ASSERT_EQ(poll.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  json notes = poll.get();
  ASSERT_EQ(notes["messages"].size(), 1u) << notes;
  EXPECT_EQ(notes["messages"][0]["message"], "今天的故事更新了");
  auto sends = ConsoleStore(server->store(), 0).pushSends(10);
  ASSERT_EQ(sends.size(), 1u);
  EXPECT_EQ(sends[0].waiting, 1);
  game("push/poll", {{"push_id", id}, {"push_token", token}, {"ack", std::to_string(notes["messages"][0]["id"].get<std::int64_t>())}, {"wait_ms", "0"}});
  sends = ConsoleStore(server->store(), 0).pushSends(10);
  EXPECT_EQ(sends[0].waiting, 0) << "acknowledged";
  auto rows = csv("pushes?format=csv");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1][3], "all devices");
  EXPECT_EQ(rows[1][5], "1") << "acknowledged";
}

INSTANTIATE_TEST_SUITE_P(Backends, Console, ::testing::Values(Backend::sqlite, Backend::postgres),
                         [](const auto &info) { return backendName(info.param); });

}  // namespace
}  // namespace velmora::server::test
