#include "game/plugin/share/share_sheet.h"

#include "game/module/package.h"
#include "game/module/platform.h"

#include <velmora/engine/alert.h>

namespace velmora::game {

ShareSheet& shareSheet() { return package::loaded<ShareSheet>(); }

std::string ShareSheet::compose(const ShareSheetRequest& request) {
  std::string text = request.message;
  for (const std::string& url : request.url) text += "\n" + url;
  for (const auto& [file, folder] : request.image) text += "\n[图片] " + file;
  return text;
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
        if (result) {
          result(Json{{"name", "popup"},
                      {"type", "social"},
                      {"action", sent ? "sent" : "cancelled"},
                      {"limitReached", false}});
        }
      }});
}

}  // namespace velmora::game
