// The app-opening URL socket between a second `velmora` and the running game: only a folder of
// this user's that nobody else can enter, only a socket of this user's, and a game that reads its
// senders without waiting on them.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "sdl/url_inbox.h"

namespace velmora::engine::sdl {
namespace {

namespace fs = std::filesystem;

class UrlInboxTest : public ::testing::Test {
 protected:
  fs::path dir = fs::temp_directory_path() / ("velmora-url-inbox-" + std::to_string(::getpid()));
  fs::path folder = dir / "run";
  std::string socket = (folder / "velmora.sock").string();

  void SetUp() override {
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  // A sender that connects and writes only what the test says.
  static int connectRaw(const std::string& path) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.data(), path.size());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    return fd;
  }
};

TEST_F(UrlInboxTest, the_folder_must_be_private_to_the_user) {
  struct Case {
    const char* what;
    fs::perms mode;
    bool othersOwn;
    bool taken;
  };
  const Case cases[] = {
      {"made by the game", fs::perms::none, false, true},
      {"0700", fs::perms::owner_all, false, true},
      {"0777", fs::perms::all, false, false},
      {"0750", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec, false, false},
      {"another user's 0700", fs::perms::owner_all, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(folder);
    if (c.mode != fs::perms::none) {
      fs::create_directory(folder);
      fs::permissions(folder, c.mode);
      if (c.othersOwn) {
        if (::getuid() != 0) continue;  // only root can hand a folder to someone else
        ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
      }
    }
    UrlInbox inbox;
    EXPECT_EQ(inbox.listen(socket), c.taken) << inbox.error();
    if (c.taken) {
      struct stat st {};
      ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 0777, 0700u);
      EXPECT_TRUE(forwardUrl("velmora://open?a=1", socket));
      EXPECT_EQ(inbox.take(), std::vector<std::string>{"velmora://open?a=1"});
      // The same folder opened to others after start: the forwarder no longer sends into it.
      fs::permissions(folder, fs::perms::all);
      EXPECT_FALSE(forwardUrl("velmora://open?a=2", socket));
      fs::permissions(folder, fs::perms::owner_all);
    } else {
      EXPECT_FALSE(inbox.error().empty());
    }
  }
}

TEST_F(UrlInboxTest, the_forwarder_sends_only_to_a_socket_of_this_user) {
  UrlInbox inbox;
  ASSERT_TRUE(inbox.listen(socket)) << inbox.error();
  EXPECT_TRUE(forwardUrl("velmora://open?mine=1", socket));
  EXPECT_EQ(inbox.take().size(), 1u);
  if (::getuid() == 0) {
    ASSERT_EQ(::lchown(socket.c_str(), 65534, 65534), 0);
    EXPECT_FALSE(forwardUrl("velmora://open?proof=secret", socket)) << "another user's socket gets nothing";
    ASSERT_EQ(::lchown(socket.c_str(), 0, 0), 0);
  }
  // Something else than a socket in its place.
  const std::string file = (folder / "plain").string();
  std::FILE* f = std::fopen(file.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  EXPECT_FALSE(forwardUrl("velmora://open?x=1", file));
  EXPECT_TRUE(inbox.take().empty());
}

TEST_F(UrlInboxTest, a_slow_sender_never_holds_up_the_game_or_the_other_senders) {
  UrlInbox inbox;
  ASSERT_TRUE(inbox.listen(socket)) << inbox.error();
  const auto start = std::chrono::steady_clock::now();
  // One sender drips a byte at a time and never finishes; another hands over a whole line.
  const int slow = connectRaw(socket);
  ASSERT_EQ(::send(slow, "v", 1, MSG_NOSIGNAL), 1);
  EXPECT_TRUE(inbox.take(start).empty());
  EXPECT_EQ(inbox.pendingSenders(), 1u) << "the unfinished line waits for the next call";
  ASSERT_EQ(::send(slow, "elmora://open?slow=1", 20, MSG_NOSIGNAL), 20);
  ASSERT_TRUE(forwardUrl("velmora://open?quick=1", socket));
  EXPECT_EQ(inbox.take(start), std::vector<std::string>{"velmora://open?quick=1"});
  EXPECT_EQ(inbox.pendingSenders(), 1u);
  // Past its deadline the slow sender is dropped with nothing handed on.
  EXPECT_TRUE(inbox.take(start + UrlInbox::senderDeadline + std::chrono::milliseconds(1)).empty());
  EXPECT_EQ(inbox.pendingSenders(), 0u);
  ::close(slow);

  // A line written in pieces across calls still arrives whole; so does one closed without "\n".
  const int pieces = connectRaw(socket);
  ASSERT_EQ(::send(pieces, "velmora://open?", 15, MSG_NOSIGNAL), 15);
  EXPECT_TRUE(inbox.take(start).empty());
  ASSERT_EQ(::send(pieces, "p=2\n", 4, MSG_NOSIGNAL), 4);
  const int closing = connectRaw(socket);
  ASSERT_EQ(::send(closing, "velmora://open?c=3", 18, MSG_NOSIGNAL), 18);
  ::close(closing);
  std::vector<std::string> got;
  for (int i = 0; i < 100 && got.size() < 2; ++i) {
    for (std::string& url : inbox.take(start)) got.push_back(url);
  }
  EXPECT_EQ(got, (std::vector<std::string>{"velmora://open?p=2", "velmora://open?c=3"}));
  ::close(pieces);

  // Many silent senders at once: a bounded number is read, the rest wait in the queue.
  std::vector<int> silent;
  for (std::size_t i = 0; i < UrlInbox::maxSenders + 4; ++i) {
    silent.push_back(connectRaw(socket));
    inbox.take(start);  // keeps the listen queue short enough for the next connect
  }
  EXPECT_EQ(inbox.pendingSenders(), UrlInbox::maxSenders);
  for (int fd : silent) ::close(fd);
  for (int i = 0; i < 100 && inbox.pendingSenders() > 0; ++i) inbox.take(start);
  EXPECT_EQ(inbox.pendingSenders(), 0u);
}

}  // namespace
}  // namespace velmora::engine::sdl
