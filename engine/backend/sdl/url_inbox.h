// The app-opening URL on the desktop. A Linux desktop starts `velmora velmora://…` for a link of
// our scheme (the play command registers the scheme with a .desktop entry); that second process
// hands the URL to the game already running over a local socket in the user's runtime folder and
// exits, and the running game raises it as the "opened by URL" system event, as a phone would.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::engine::sdl {

/// The socket: $XDG_RUNTIME_DIR/velmora.sock, or /tmp/velmora-UID/velmora.sock without one.
std::string urlSocketPath();

/// True for a URL a running game takes: our scheme, at most 4096 bytes, no control characters.
bool isAppUrl(std::string_view url);

/// Empty when `folder` is a folder of this user that nobody else can enter (mode 0700, not a link);
/// otherwise what is wrong with it.
std::string privateFolderProblem(const std::string& folder);

/// Hands `url` to the game listening at `socketPath`. False when none listens, the URL is not one
/// of ours, or the socket, its folder or the process listening there is not this user's: a URL
/// can carry a session proof.
bool forwardUrl(const std::string& url, const std::string& socketPath = urlSocketPath());

/// The running game's end: listens at the socket (made private to the user) and collects the
/// URLs sent to it without blocking.
class UrlInbox {
 public:
  UrlInbox() = default;
  ~UrlInbox();
  UrlInbox(const UrlInbox&) = delete;
  UrlInbox& operator=(const UrlInbox&) = delete;

  /// How long a sender may take to hand over its line; a slower one is dropped.
  static constexpr std::chrono::milliseconds senderDeadline{1000};
  /// Senders read at once; more wait in the listen queue.
  static constexpr std::size_t maxSenders = 16;

  /// Starts listening; false (with `error()`) when another game already listens there, the socket
  /// cannot be made, or its folder is not private to this user (it is made, mode 0700, when
  /// missing). A socket left behind by a game that is gone is replaced.
  bool listen(const std::string& socketPath = urlSocketPath());
  bool listening() const { return fd_ >= 0; }
  const std::string& error() const { return error_; }
  /// The URLs that arrived since the last call, in order (never blocks: a sender whose line is
  /// not complete yet is read again on the next call, up to its deadline).
  std::vector<std::string> take(std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());
  std::size_t pendingSenders() const { return senders_.size(); }

 private:
  struct Sender {
    int fd;
    std::chrono::steady_clock::time_point deadline;
    std::string text;
  };
  int fd_ = -1;
  std::vector<Sender> senders_;
  std::string path_;
  std::string error_;
};

}  // namespace velmora::engine::sdl
