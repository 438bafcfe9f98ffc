// Social sharing (Plugin.share.share-v1). This build carries the daily share check that the start
// scene runs and the entry points the screens post through (`twitter`, `line`, `post`); the posts
// themselves arrive with the sharing screens, and until then every entry point logs that sharing is
// not available yet and calls no listener.
#pragma once

#include "game/module/json.h"
#include "game/module/object.h"

#include <functional>
#include <string>

namespace velmora::game {

/// What a post carries; `listener` hears the post's outcome once sharing exists.
struct ShareOptions {
  std::string type;
  std::string service = "twitter";
  std::string name;
  std::string message;
  std::string image;
  std::string url;
  bool fever = false;
  std::function<void(const Event&)> listener;
};

class Share {
 public:
  /// 0 and `is_share` = 1 (saved) when today (yyyymmdd) is past `share_date`; -1 otherwise.
  int check();
  void twitter(const ShareOptions& options);
  void line(const ShareOptions& options);
  /// The Twitter/LINE choice.
  void post(const ShareOptions& options);
  /// Every post asked for, in order (its service as asked: "twitter", "line" or "post").
  const std::vector<std::pair<std::string, ShareOptions>>& requested() const { return requested_; }

 private:
  void unavailable(const std::string& entry, const ShareOptions& options);
  std::vector<std::pair<std::string, ShareOptions>> requested_;
};

Share& share();

}  // namespace velmora::game
