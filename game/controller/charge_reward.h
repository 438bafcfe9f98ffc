// The charge screen's recoveries and rewards: using a recovery potion item with a single-use deal
// token, the way to the shop without one, raising the potion limit by a share or a store review,
// refilling by a share or a rewarded video, the helper's video, the experience items and the
// new-icon share, each with the dialog and message the player sees. It runs inside the charge
// scene and works on its state.
#pragma once

#include "game/module/json.h"
#include "game/module/object.h"

#include <velmora/engine/alert.h>

#include <optional>
#include <string>

namespace velmora::game {

class ChargeScene;

class ChargeRewards {
 public:
  explicit ChargeRewards(ChargeScene& scene) : scene_(scene) {}

  /// Which question the open dialog asks: "", "share", "consume", "purchase", "charge", "reward",
  /// "review".
  std::string pending;
  /// What a completed rewarded video earns: "", "recover", "ticket".
  std::string videoPurpose;
  Json consumeCount;
  /// The server's potion-item count of this visit has arrived; until then the item use waits.
  bool itemCountKnown = false;
  std::optional<std::string> dealToken;
  std::string transactionId;

  /// A tap on the view's "consume", "share", "review", "charge", "exp", "twitter" or "line".
  void tapped(const std::string& value);
  /// Answers of the item service: "shop_model-consumeInit", "-consumeUnmanaged", "-share", and
  /// "shop_model-failed" for a request that gave up (the screen stays playable).
  void shopEvent(const Event& event);
  void fullChargeFinished();
  void helperTapped();
  /// Ad mediation's "reward" (a rewarded video was completed) and "closed".
  void videoRewarded();
  void videoClosed();
  /// The review prompt's "review-show", "review-tapEventListener" (value) and "review-remove".
  void reviewEvent(const Event& event);
  /// The app came back: the review reward when the player was away long enough.
  void resumed();
  void waitingDialog();
  /// Builds `geted_share_option` for the new-icon popup of this icon.
  void prepareGetedShare(const Json& icon);
  void claimShare(const std::string& type);
  void raiseLimit(int limit, const std::string& flag);
  void useItem();

  /// The two words the texts insert: the potion item and the collectible.
  static std::string P();
  static std::string I();
  /// Dialog texts, exactly as the player reads them.
  static std::string useItemMessage();
  static std::string noItemsMessage(bool fromWaiting);

 private:
  void answered(const engine::AlertEvent& event);
  void dialog(const std::string& choice, const std::string& title, const std::string& message,
              std::vector<std::string> buttons);
  void message(const std::string& text);
  /// While the stage clear runs no offer of this screen opens over it: what was due is dropped.
  bool clearing() const;
  void recovery();
  void share(const std::string& type, int limit, const std::string& flag);
  Json shareOptions(const std::string& type) const;
  void stopMusic();

  ChargeScene& scene_;
  bool claimFromPopup_ = false;
};

}  // namespace velmora::game
