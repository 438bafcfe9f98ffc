// The profile view (View.profile_view): the player's collection summary in a panel that slides
// down over a darkening veil: the rarity count, the completion of the whole collection, the
// player's figure, the recovery potions held, the two boosters, the share and back buttons, and
// below the panel the "数据继承" button with the transfer code once there is one.
// It announces "profile_view-create-finish" when in place; taps are "profile_view-tapEventListener".
#pragma once

#include "game/controller/charge_avatar.h"
#include "game/module/json.h"
#include "game/module/object.h"

#include <velmora/engine/display.h>

#include <memory>
#include <string>

namespace velmora::game {

class ProfileView : public EventObject {
 public:
  static constexpr const char* tapEvent = "profile_view-tapEventListener";
  static constexpr double slide = 500;
  static constexpr int slideMs = 200;

  /// (icons ÷ icon count + stories ÷ story count + stages ÷ stage count) ÷ 3 × 100, "%3.1f"; a
  /// part without a count adds nothing.
  static std::string completion(double icons, double iconCount, double stories, double storyCount, double stages,
                                double stageCount);

  engine::GroupPtr create();
  void destroy();
  /// Shows a transfer code ("ABCD-EFGH") and when it stops working, under the "数据继承" button.
  void showCode(const std::string& code, std::int64_t expiresAt);
  /// "有效期至 2026/01/02 08:00（仅限使用一次）" in the device's local time.
  static std::string expiryText(std::int64_t expiresAt);

  engine::GroupPtr group;
  std::shared_ptr<engine::Rect> veil;
  engine::GroupPtr panel;
  std::shared_ptr<ChargeAvatar> figure;
  std::shared_ptr<engine::Text> transferCode;
  std::shared_ptr<engine::Text> transferExpiry;
};

ProfileView& profile_view();

}  // namespace velmora::game
