// The album scene (Controller.album): the growth stages, the icons and the episodes in three tabs
// with the collected percentage of the open tab. An unlocked cell opens the character or icon
// overlay or replays the episode; a locked one explains itself in an alert. The screen answers the
// footer, the status bar (the profile overlay) and its review button with the store-review reward.
#pragma once

#include "game/controller/review.h"

#include "game/module/json.h"
#include "game/module/object.h"
#include "game/module/sceneflow.h"

#include <velmora/engine/runtime.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace velmora::game {

/// The review prompt the album's review button opens: `Controller.review` unless a test puts its
/// own call in place (an unset link says in a developer line what was skipped). The prompt's
/// announcements ("review-show", "review-remove", "review-tapEventListener") reach the album through
/// `AlbumScene::reviewEvent` while it is on screen.
struct AlbumLinks {
  std::function<void()> showReview;
  std::function<void()> removeReview;
};

AlbumLinks& albumLinks();

class AlbumScene : public SceneController {
 public:
  static constexpr const char* name = "Controller.album";
  /// The recovery potion limit the album's review reward sets.
  static constexpr int reviewPotionLimit = 15;

  AlbumScene();
  ~AlbumScene() override;
  void willEnter(const engine::SceneEvent& event) override;
  void exit(const engine::SceneEvent& event) override;

  /// The review prompt's announcements.
  void reviewEvent(const Event& event);

  /// The album while it is on screen (between will-enter and exit), else null.
  static AlbumScene* current();

  Json params;
  std::string tab = "growth";
  StorePageVisit storePage;

  /// The ad slot of the screen for the session's `ads_type`: {name, options}.
  static Json adSlot(const std::string& adsType, bool android, double W, double H);

 private:
  void load(const std::string& kind);
  void viewEvent(const Event& event);
  void barEvent(const Event& event);
  void systemEvent(const engine::SystemEvent& event);
  void tapped(const std::string& value, const Json& record);
  void removeReview();

  Listener viewListener_;
  Listener barListener_;
  Listener reviewListener_;
  engine::ListenerId systemListener_ = 0;
};

}  // namespace velmora::game
