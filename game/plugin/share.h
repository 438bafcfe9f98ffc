// Social sharing (Plugin.share.share-v1, global `share`, on top of the base poster
// Plugin.share.share): posts to Twitter (or the generic share on Android) through the platform's
// share sheet and to LINE through its URL scheme or the game server's "line.php"; texts, links
// and pictures can be replaced per share type by the server's share configuration
// (`__share_data`); "@name", "@rarity", "@action" and "@response" are filled in. A LINE post
// counts as done when the player comes back after more than 10 seconds away; it is announced as
// "line-post-finish" on the global `line`. The daily share flag lives in the player record.
#pragma once

#include "game/module/json.h"
#include "game/module/object.h"

#include <velmora/engine/runtime.h>
#include <velmora/engine/timer.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velmora::game {

/// One share, built by the calling screen.
struct ShareOptions {
  std::string type;
  /// "twitter", "share" (Android's generic sheet) or "murmuro"; empty: the platform's default.
  std::string service;
  std::string message;
  /// Index (1-based) into a list of server texts.
  std::optional<int> stage;
  std::string name;
  std::string rarity;
  std::string action;
  std::string response;
  /// Picture attached to the post: a file in `imageDir` ("documents", "temporary" or the app's
  /// resources when empty), or an absolute path.
  std::string image;
  std::string imageDir;
  std::string url;
  bool fever = false;
  bool recover = false;
  std::string tags;
  std::function<void(const Event&)> listener;
  /// Called instead when the post ends without being done: the choice left with "返回", or a
  /// return from LINE that does not count as a post. A screen that goes on after a share (the
  /// next offer) waits for one of the two.
  std::function<void()> abandoned;

  /// From the table form the screens build ({type, service, message, stage, name, rarity, ...,
  /// image = text or {filename, dir}}).
  static ShareOptions fromJson(const Json& options, std::function<void(const Event&)> listener = {});
};

/// What the share sheet is opened with (the base poster's options).
struct ShareSheetRequest {
  std::string service;
  std::string message;
  std::vector<std::string> url;
  /// {filename, folder} when a picture is attached.
  std::vector<std::pair<std::string, std::string>> image;
  std::string tags;
};

/// The global `line`: announces finished LINE posts.
class Line : public EventObject {};
Line& line();

class Share {
 public:
  static constexpr std::int64_t lineAwaySeconds = 10;
  static constexpr int stopWatchingMs = 2000;

  Share();
  ~Share();

  void twitter(ShareOptions options);
  void line(ShareOptions options);
  /// Asks with a dialog whether to post to Twitter (Android: "其他SNS") or LINE.
  void post(ShareOptions options);
  /// 0 and `is_share` = 1 (saved) when today (yyyymmdd) is past `share_date`; -1 otherwise.
  int check();
  /// Records a taken daily share: `share_date` = today, `is_share` = 0.
  void save();
  /// The base poster: opens the share sheet (nothing for "murmuro").
  void _post(const ShareOptions& options);

  /// Applies the server share configuration and the placeholders.
  static ShareOptions prepared(ShareOptions options);
  /// The LINE target for a prepared share on the running platform.
  static std::string lineTarget(const ShareOptions& options);

  bool line_share_tap() const { return lineShareTap_; }
  bool watching() const { return systemListener_ != 0; }
  /// Every post asked for, in order ("twitter", "line" or "post" with its options as prepared).
  const std::vector<std::pair<std::string, ShareOptions>>& requested() const { return requested_; }

 private:
  void tweet(ShareOptions options);
  void lineSteps(ShareOptions options);
  void watch();
  void stopWatchingLater();
  void system(const engine::SystemEvent& event);
  void lineFinished(const Event& event);

  std::optional<ShareOptions> current_;
  bool lineShareTap_ = false;
  std::optional<std::int64_t> suspendedAt_;
  engine::ListenerId systemListener_ = 0;
  engine::TimerHandle stopTimer_;
  Listener lineListener_;
  std::vector<std::pair<std::string, ShareOptions>> requested_;
};

Share& share();

}  // namespace velmora::game
