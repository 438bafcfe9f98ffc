// The desktop's share sheet, a stand-in of ours for the phone's: a dialog that shows the
// composed post (its text, the attached picture itself and the link as a link) with "发布" and "取消". Either answer reports
// the sheet's result event ({name = "popup", type = "social", action = "sent" or "cancelled",
// limitReached = false}); published posts are kept in order for the runner and tests.
#pragma once

#include "game/module/json.h"
#include "game/plugin/share.h"

#include <functional>
#include <vector>

namespace velmora::game {

class ShareSheet {
 public:
  using Result = std::function<void(const Json& result)>;

  void open(const ShareSheetRequest& request, Result result);
  /// The dialog's text for a request: the post's words (its first link and its picture are shown
  /// as a link and as the picture itself).
  static std::string compose(const ShareSheetRequest& request);
  /// The file of the post's picture, or empty without one.
  static std::string picturePath(const ShareSheetRequest& request);
  /// The post as Twitter's web intent (the browser build's 发布).
  static std::string webIntent(const ShareSheetRequest& request);
  /// Posts published so far.
  const std::vector<ShareSheetRequest>& published() const { return published_; }

 private:
  std::vector<ShareSheetRequest> published_;
};

ShareSheet& shareSheet();

}  // namespace velmora::game
