// The access log: every line reaches the file whole and in order even though it is written in the
// background, and each line holds what operators read (and never a token).
#include "server/http/access_log.h"
#include "tests/server/test_server.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

namespace velmora::server::test {
namespace {

using nlohmann::json;

// A last line without a newline is returned too, so a torn write shows up as an extra or broken
// line. A file that cannot be opened gives an empty list.
std::vector<std::string> readLines(const std::string &path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Eight threads write numbered lines at once, 32000 in all, and the file is read back only after
// the log is gone.
TEST(AccessLogFile, KeepsEveryLineWholeAndInOrder) {
  ScratchDir dir;
  const std::string path = dir.path() + "/access.log";
  constexpr int kThreads = 8;
  // More than the early-write threshold, so the writer runs while lines keep arriving.
  constexpr int kLines = 4000;
  {
    AccessLog log(path);
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t) {
      writers.emplace_back([&log, t] {
        for (int i = 0; i < kLines; ++i) log.write("{\"t\":" + std::to_string(t) + ",\"i\":" + std::to_string(i) + "}");
      });
    }
    // The writers must be joined before the block ends, or they would write to a destroyed log.
    for (auto &w : writers) w.join();
  }  // destruction writes what is still waiting
  std::vector<std::string> lines = readLines(path);
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(kThreads * kLines));
  // Holds the number expected next from each writer. Lines of different threads may mix freely,
  // but those of one thread must count 0, 1, 2 and so on.
  std::vector<int> next(kThreads, 0);
  for (const std::string &line : lines) {
    // With exceptions turned off a torn line parses to a discarded value, so the failure can print
    // the line itself.
    json j = json::parse(line, nullptr, false);
    ASSERT_FALSE(j.is_discarded()) << line;
    int t = j["t"];
    EXPECT_EQ(j["i"], next[t]++) << "lines of one writer out of order";
  }
}

TEST(AccessLogFile, FlushPutsWaitingLinesOnTheFileAndLaterLinesAppend) {
  ScratchDir dir;
  const std::string path = dir.path() + "/access.log";
  // The temporary stream closes at the end of this statement, so the line is in the file before
  // the log opens it. The log has to append to it, not start over.
  std::ofstream(path) << "{\"earlier\":1}\n";
  AccessLog log(path);
  log.write("{\"a\":1}");
  log.write("{\"b\":2}");
  log.flush();
  // The log is still open here, so it is flush() and not the destructor that must have written
  // these lines.
  EXPECT_EQ(readLines(path), (std::vector<std::string>{"{\"earlier\":1}", "{\"a\":1}", "{\"b\":2}"}));
  log.flush();  // nothing waiting
  EXPECT_EQ(readLines(path).size(), 3u);
}

TEST(AccessLogFile, RefusesAFileItCannotOpen) {
  EXPECT_THROW(AccessLog("/nonexistent-folder/access.log"), std::runtime_error);
  // The word "off" turns logging away instead of naming a file, and writing and flushing must then
  // do nothing.
  AccessLog off("off");
  EXPECT_FALSE(off.enabled());
  off.write("ignored");
  off.flush();
}

TEST(AccessLogLines, NameTheRequestAndNeverItsSecrets) {
  ScratchDir dir;
  const std::string path = dir.path() + "/access.log";
  Player player;
  {
    TestServer server(Backend::sqlite, GameConfig::defaults(), 4, path);
    player = server.registerPlayer();
    server.post("user/init.php", server.withSession(player, {{"device_id", "d-secret-1"}}));
    server.post("user/init.php", {{"uid", player.uid}, {"token", "0bad"}});
    server.post("user/register.php", {{"app_ver", "1"}});
    // The path decodes to a quote, a backslash, a three-byte UTF-8 character and the control byte
    // 1, so the line only parses as JSON if the log escapes them.
    server.get("/side/velmora/%22q%5C%E5%A5%BD%01.php");
  }  // stopping the server puts every line on the file
  std::vector<std::string> lines = readLines(path);
  // registerPlayer() accounts for the first line and the four requests after it for the rest.
  ASSERT_EQ(lines.size(), 5u);

  struct Expected {
    const char *method;
    std::string path;
    int status;
    std::string result, reason, uid;
  };
  // In the order the requests were sent. The refused init sent a uid, but the log must not name it
  // since the token did not match.
  const Expected expected[] = {
      {"POST", "/side/velmora/user/register.php", 200, "success", "", player.uid},
      {"POST", "/side/velmora/user/init.php", 200, "success", "", player.uid},
      {"POST", "/side/velmora/user/init.php", 200, "error", "unauthorized", ""},
      {"POST", "/side/velmora/user/register.php", 400, "error", "missing field: platform", ""},
      {"GET", "/side/velmora/\"q\\\xE5\xA5\xBD\x01.php", 404, "error", "not found", ""},
  };
  const std::regex iso(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)");
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const Expected &e = expected[i];
    json j = json::parse(lines[i], nullptr, false);
    ASSERT_TRUE(j.is_object()) << lines[i];
    // The keys in this order, the optional ones only when they have a value.
    std::vector<std::string> keys = {"ts", "method", "path", "status"};
    if (!e.result.empty()) keys.push_back("result");
    if (!e.reason.empty()) keys.push_back("reason");
    if (!e.uid.empty()) keys.push_back("uid");
    keys.insert(keys.end(), {"ms", "remote"});
    std::vector<std::string> seen;
    // Collects the keys from the raw text, since a parsed object would not keep their order. Each
    // "\":" ends a key, and the nearest ",\"" before it starts one. For the first key there is
    // none, so open is 0 and the two characters skipped are the brace and quote: in {"ts": the
    // match is at 4, and substr(2, 2) gives ts.
    for (std::size_t at = 0; (at = lines[i].find("\":", at)) != std::string::npos; ++at) {
      std::size_t open = lines[i].rfind(",\"", at);
      if (open == std::string::npos) open = 0;
      seen.push_back(lines[i].substr(open + 2, at - open - 2));
    }
    EXPECT_EQ(seen, keys) << lines[i];
    EXPECT_TRUE(std::regex_match(j["ts"].get<std::string>(), iso)) << lines[i];
    EXPECT_EQ(j["method"], e.method) << lines[i];
    EXPECT_EQ(j["path"], e.path) << lines[i];
    EXPECT_EQ(j["status"], e.status) << lines[i];
    // A key that was left out reads as an empty string here, which is how the table writes it.
    EXPECT_EQ(j.value("result", ""), e.result) << lines[i];
    EXPECT_EQ(j.value("reason", ""), e.reason) << lines[i];
    EXPECT_EQ(j.value("uid", ""), e.uid) << lines[i];
    EXPECT_TRUE(j["ms"].is_number() && j["ms"].get<double>() >= 0) << lines[i];
    EXPECT_EQ(j["remote"], "127.0.0.1") << lines[i];
    // The whole raw line is searched, so a secret would be found under any key.
    EXPECT_EQ(lines[i].find(player.token), std::string::npos) << "a token in the log";
    EXPECT_EQ(lines[i].find("d-secret-1"), std::string::npos) << "a field value in the log";
  }
}

}  // namespace
}  // namespace velmora::server::test
