// The web-view ad adapter (Plugin.ads.webviewAds) for the services "nend" and "applipromotion":
// every slot is a page of the configuration's URL, shown in a web view at the slot's rectangle (its
// defaults with the show options put in their place). A link to another page opens the browser,
// logs "ads-action" and shows the slot again in place; an anchor link stays. Pages of the
// applipromotion network (on the `web_ad_host` setting's host) are shown only while one of its
// walls is open. The rewarded video is the server's page in the system browser with a fresh
// 7-character session id ("session_id.txt"); the app-opening URL that brings the player back is
// checked (`hash` = lower-case hex SHA-256 of the id + `solt`) before "reward" is announced.
#pragma once

#include "game/module/json.h"
#include "game/module/object.h"

#include <velmora/engine/display.h>
#include <velmora/engine/runtime.h>
#include <velmora/engine/web_view.h>

#include <map>
#include <memory>
#include <optional>
#include <string>

namespace velmora::game {

class WebviewAds : public EventObject {
 public:
  static constexpr const char* sessionFile = "session_id.txt";
  /// The applipromotion network's host when the settings name none.
  static constexpr const char* defaultAdHost = "ad.applipromotion.com";

  WebviewAds();
  ~WebviewAds() override;

  struct Slot {
    std::string url;
    bool isVisible = false;
    std::shared_ptr<engine::WebView> view;
  };
  struct Rectangle {
    double x = 0, y = 0, width = 0, height = 0;
  };

  /// Replaces every slot record, one per slot with its URL.
  void init(const std::map<std::string, std::string>& urls);
  void show(const std::string& slot, const Json& options = Json::object());
  /// Dispatches "prepared" when the slot has a URL, "fail" otherwise.
  void prepare(const std::string& slot);
  void remove(const std::string& slot);
  void reveal(const std::string& slot);
  void unreveal(const std::string& slot);

  /// The rectangle a show with these options uses; fatal when the slot has no default and the
  /// options do not give all four values.
  static Rectangle rectangleFor(const std::string& slot, const Json& options);
  /// The session check of an app-opening URL: "reward" and the session file deleted when its
  /// `hash` is the digest of the stored session id and its `solt`, "failed" otherwise.
  void checkSession(const std::string& url);
  /// The network's host (the `web_ad_host` setting).
  std::string adHost() const;

  const std::map<std::string, Slot>& slots() const { return slots_; }
  /// slot → the options it was last shown with.
  Json option = Json::object();
  /// True while a page of the applipromotion network's wall is open.
  bool wallOpen = false;

 private:
  void navigation(const std::string& slot, const std::weak_ptr<engine::WebView>& view,
                  const engine::UrlRequestEvent& event);
  void startVideo(const std::string& url);
  bool isNetworkPage(const std::string& url) const;
  void removeView(const std::string& slot);

  std::map<std::string, Slot> slots_;
  engine::ListenerId systemListener_{};
};

}  // namespace velmora::game
