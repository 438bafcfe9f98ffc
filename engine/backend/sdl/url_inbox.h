// The app-opening URL on the desktop. A Linux desktop starts `velmora velmora://…` for a link of
// our scheme (the play command registers the scheme with a .desktop entry); that second process
// hands the URL to the game already running over a local socket in the user's runtime folder and
// exits, and the running game raises it as the "opened by URL" system event, as a phone would.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::engine::sdl {

/// The socket: $XDG_RUNTIME_DIR/velmora.sock, or /tmp/velmora-UID/velmora.sock without one.
std::string urlSocketPath();

/// True for a URL a running game takes: our scheme, at most 4096 bytes, no control characters.
bool isAppUrl(std::string_view url);

/// Hands `url` to the game listening at `socketPath`. False when none listens (or the URL is not
/// one of ours).
bool forwardUrl(const std::string& url, const std::string& socketPath = urlSocketPath());

/// The running game's end: listens at the socket (made private to the user) and collects the
/// URLs sent to it without blocking.
class UrlInbox {
 public:
  UrlInbox() = default;
  ~UrlInbox();
  UrlInbox(const UrlInbox&) = delete;
  UrlInbox& operator=(const UrlInbox&) = delete;

  /// Starts listening; false (with `error()`) when another game already listens there or the
  /// socket cannot be made. A socket left behind by a game that is gone is replaced.
  bool listen(const std::string& socketPath = urlSocketPath());
  bool listening() const { return fd_ >= 0; }
  const std::string& error() const { return error_; }
  /// The URLs that arrived since the last call, in order (never blocks).
  std::vector<std::string> take();

 private:
  int fd_ = -1;
  std::string path_;
  std::string error_;
};

}  // namespace velmora::engine::sdl
