// The charge scene (Controller.charge): the core loop. Opening and closing, the ad slots of the
// screen, touching and collecting potions, short stories at the stage's thresholds, the stage
// clear, the per-frame roulette clock and helper timing, navigation and the app's system events.
// The answers to the screen's buttons and the rewards they lead to live in ChargeRewards
// (charge_reward.h), which works on this scene's state.
#pragma once

#include <velmora/engine/alert.h>

#include "game/module/json.h"
#include "game/module/object.h"
#include "game/module/sceneflow.h"

#include <velmora/engine/display.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace velmora::game {

class ChargeView;
class ChargeModel;
class ChargeRewards;

/// Calls into screens that other parts of the game bring (the story popup, the tutorial steps,
/// the story and growth unlocks, sharing, the review prompt, local notifications). The scene
/// links the story and home modules and the global `share` itself; the others are set by whoever
/// brings them, and an unset link says in a developer line what was skipped.
struct ChargeLinks {
  std::function<void(int stage, int shortStory)> openShortStory;
  std::function<void()> hideStoryPopup;
  /// The story popup's typed text is shown at once (a tap while it is still being typed).
  std::function<void()> showStoryText;
  std::function<void()> initStory;
  std::function<void(int step, bool finger)> showTutorial;
  std::function<void()> hideTutorial;
  std::function<void(int storyPhase)> unlockEpisode;
  std::function<void(int storyPhase)> unlockGrowth;
  std::function<void(const Json& options, std::function<void()> done)> sharePost;
  std::function<void(const Json& options, std::function<void()> done)> shareTwitter;
  std::function<void(const Json& options, std::function<void()> done)> shareLine;
  std::function<void()> showReview;
  std::function<void()> removeReview;
  std::function<void(const std::string& name, std::int64_t seconds)> setNotification;
};

ChargeLinks& chargeLinks();

/// The counters and marks the scene module keeps between visits (reset with a new launch).
struct ChargeCounters {
  int touch = 1;
  int waiting = 0;
  std::optional<std::int64_t> suspendTime;
  std::int64_t rouletteMark = 0;
  std::int64_t helperMark = 0;
  /// The global `is_review`: the player left for the store review and has no reward yet.
  bool is_review = false;
};

ChargeCounters& chargeCounters();

/// The charge screen's short story (the stage's `story`-th) as it opens by default: in its turn,
/// behind what is in front of the player.
void openShortStoryInTurn(int stage, int story);

class ChargeScene : public SceneController {
 public:
  static constexpr const char* name = "Controller.charge";
  /// Leaving with at least this long to a full charge sets the "charge" reminder.
  static constexpr std::int64_t reminderSeconds = 180;

  ChargeScene();
  ~ChargeScene() override;

  void willEnter(const engine::SceneEvent& event) override;
  void exit(const engine::SceneEvent& event) override;
  void overlayBegan(const engine::SceneEvent& event) override;
  void overlayEnded(const engine::SceneEvent& event) override;

  // Scene fields other code reads.
  ChargeView* viewer = nullptr;
  ChargeModel* model = nullptr;
  int stage = 1;
  bool is_initialized = false;
  bool is_limited = false;
  std::optional<int> boarder;
  bool ss_is_view = false;
  Json geted_share_option;
  /// The new-icon popup's place in the queue of what is in front of the player.
  engine::AlertHandle popupTurn{};

  /// Hides every ad slot on screen but the interstitial, remembering them; and shows them again.
  void hideBanners();
  void showBanners();

  // The story popup's announcements, for the story view to deliver.
  void storyPopupShown(const engine::DisplayObjectPtr& popup);
  void storyPopupTapped(const std::string& value);
  void storyPopupHidden();
  /// The tutorial view's "tutorial_view-tap-finish".
  void tutorialTapped(const std::string& status);

  /// The ad slots of the screen, in the order they are requested.
  static Json adSlots(bool isBlockZero, const std::string& adsType, bool android, double W, double H);

  ChargeRewards& rewards() { return *rewards_; }

  /// The charge scene while it is on screen (between will-enter and exit), else null. The screens
  /// that deliver to it (story popup, tutorial, review prompt) find it here.
  static ChargeScene* current();

 private:
  void modelEvent(const Event& event);
  void viewEvent(const Event& event);
  void meterEvent(const Event& event);
  void barEvent(const Event& event);
  void adsEvent(const Event& event);
  void touched(const Event& event);
  void collected(const Event& event);
  void stageClear();
  void frame(double timeMs);
  void systemEvent(int type);
  void showAdSlots();
  void listen(bool on);
  std::optional<int> threshold(int index) const;

  std::unique_ptr<ChargeRewards> rewards_;
  Listener modelListener_;
  Listener viewListener_;
  Listener storyListener_;
  Listener meterListener_;
  Listener barListener_;
  Listener adsListener_;
  Listener reviewListener_;
  engine::ListenerId frameListener_ = 0;
  engine::ListenerId systemListener_ = 0;
  bool listening_ = false;
};

}  // namespace velmora::game
