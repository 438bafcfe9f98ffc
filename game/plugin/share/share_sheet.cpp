#include "game/plugin/share/share_sheet.h"

#include "game/module/library.h"
#include "game/module/package.h"
#include "game/module/platform.h"

#include <velmora/engine/alert.h>
#include <velmora/engine/device.h>
#include <velmora/engine/platform.h>
#include <velmora/engine/storage.h>

#include <filesystem>
#include <optional>

namespace velmora::game {

ShareSheet& shareSheet() { return package::loaded<ShareSheet>(); }

std::string ShareSheet::compose(const ShareSheetRequest& request) {
  // The first link and the picture are shown as themselves (see picturePath); further links follow the text.
  std::string text = request.message;
  // Starts at 1 because open hands link 0 to the alert separately: "hi" with links a, b and c
  // gives "hi", b and c on three lines.
  for (std::size_t i = 1; i < request.url.size(); ++i) text += "\n" + request.url[i];
  return text;
}

std::string ShareSheet::picturePath(const ShareSheetRequest& request) {
  if (request.image.empty()) return {};
  const auto& [file, folder] = request.image.front();
  // A folder name other than these two, an empty one included, means the resource folder.
  engine::BaseDir base = folder == "documents"   ? engine::BaseDir::documents
                         : folder == "temporary" ? engine::BaseDir::temporary
                                                 : engine::BaseDir::resource;
  std::optional<std::filesystem::path> path = storage().pathFor(file, base);
  return path ? path->string() : std::string();
}

std::string ShareSheet::webIntent(const ShareSheetRequest& request) {
  std::string url = "https://twitter.com/intent/tweet?text=" + url_encode(request.message).value_or("");
  if (!request.url.empty()) url += "&url=" + url_encode(request.url.front()).value_or("");
  return url;
}

void ShareSheet::open(const ShareSheetRequest& request, Result result) {
  std::string title = request.service == "twitter" ? "分享到 Twitter" : "分享";
  alerts().showAlert(engine::AlertDef{
      .title = title,
      .message = compose(request),
      .buttons = {"发布", "取消"},
      .onComplete = [this, request, result](const engine::AlertEvent& answer) {
        bool sent = answer.action == engine::AlertAction::clicked && answer.index == 1;
        if (sent) published_.push_back(request);
        // A browser has no share sheet: the post goes to the service's own page, opened within
        // the tap that answered the dialog.
        if (sent && device().inBrowser) platform().openURL(webIntent(request));
        if (result) {
          result(Json{{"name", "popup"},
                      {"type", "social"},
                      {"action", sent ? "sent" : "cancelled"},
                      {"limitReached", false}});
        }
      },
      .picture = picturePath(request),
      .link = request.url.empty() ? std::string() : request.url.front()});
}

}  // namespace velmora::game
