// The remote popup (showRemotePopup of Module.library): a popup described by the server as a JSON
// array of elements (pictures, texts, rectangles, web views, actions). Pictures are fetched into
// the temporary folder first; the elements go on screen in array order, at most one per frame, and
// when all are placed the popup grows in while every ad on screen is taken down, to come back when
// the popup closes.
#pragma once

#include "game/module/json.h"

#include <velmora/engine/display.h>
#include <velmora/engine/runtime.h>

#include <memory>
#include <string>
#include <vector>

namespace velmora::game {

class RemotePopup : public std::enable_shared_from_this<RemotePopup> {
 public:
  explicit RemotePopup(Json elements);
  ~RemotePopup();

  /// Starts the downloads and the per-frame placing.
  void start();
  void close();

  engine::GroupPtr group;
  bool shown() const { return shown_; }
  bool closed() const { return closed_; }

 private:
  struct Element {
    Json layout;
    int waiting = 0;  // pictures still downloading
    bool failed = false;
  };
  void step();
  void place(const Json& layout);
  void runAction(const Json& releaseAction);
  void closeWebViews();
  void open();

  std::vector<Element> elements_;
  std::size_t next_ = 0;
  engine::GroupPtr content_;
  engine::ListenerId frameListener_ = 0;
  std::vector<std::shared_ptr<engine::WebView>> webViews_;
  Json rememberedAds_ = Json::object();
  bool shown_ = false;
  bool closed_ = false;
};

/// The popups on screen or being built (the newest last).
std::vector<std::shared_ptr<RemotePopup>>& remotePopups();

}  // namespace velmora::game
