// Social sharing (Plugin.share.share-v1). This build carries the daily share check that the start
// scene runs; the posts themselves arrive with the sharing screens.
#pragma once

namespace velmora::game {

class Share {
 public:
  /// 0 and `is_share` = 1 (saved) when today (yyyymmdd) is past `share_date`; -1 otherwise.
  int check();
};

Share& share();

}  // namespace velmora::game
