// The charge screen's view (View.charge_view): builds the screen, keeps the potions wandering,
// turns touches and taps into events for the charge scene, opens the new-icon popup, shows the
// item and experience counts and the roulette clock, and plays the clear animation. It follows
// the potion model on its own: every rebuild, regenerated potion and full charge shows up here.
#pragma once

#include "game/controller/charge_avatar.h"
#include "game/controller/doll.h"
#include "game/controller/footer.h"
#include "game/controller/header.h"
#include "game/controller/helper.h"
#include "game/module/json.h"
#include "game/module/number.h"
#include "game/module/object.h"

#include <velmora/engine/display.h>
#include <velmora/engine/timer.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace velmora::game {

/// A potion on screen: an icon sprite with its wandering and its state.
struct Potion {
  std::shared_ptr<Doll> sprite;
  std::string value;     ///< its key
  bool is_dead = false;  ///< opened by a first tap
  engine::TimerHandle waiting;
  engine::ListenerId touch = 0;
};

class ChargeView : public EventObject {
 public:
  ChargeView();
  ~ChargeView() override;

  /// Builds the screen once; nothing while `group` exists.
  engine::GroupPtr create(const engine::GroupPtr& parent = nullptr);
  void destroy();
  /// Opens a potion (first tap) or collects it (second tap).
  void remove(const std::string& key);
  void showPopup(const Json& icon);
  void hidePopup(bool now = false);
  void complete(std::function<void()> callback);
  void updateItem(const Json& n);
  void updateRoulette(const Json& seconds);
  void updateExp(const Json& n = Json());
  void changeStatus();

  /// Rebuilds every potion from the potion model; the last one gets the rarity or the icon.
  void createPotions(std::optional<double> rarity = std::nullopt, std::optional<Json> icon = std::nullopt);
  /// Puts one potion on screen; returns the icon record it shows (nothing when the view is down).
  Json createPotion(const DollOptions& options);

  engine::GroupPtr group;
  engine::GroupPtr popupGroup;
  std::shared_ptr<ChargeAvatar> charge_avatar;
  engine::GroupPtr charge_avatar_obj;
  std::shared_ptr<HelperFigure> helper;
  engine::GroupPtr helper_group;
  engine::GroupPtr screen_group;
  engine::GroupPtr effecter_group;
  engine::GroupPtr contents;
  engine::DisplayObjectPtr share;
  engine::DisplayObjectPtr review;
  engine::DisplayObjectPtr charge;
  engine::DisplayObjectPtr roulette;
  std::shared_ptr<engine::Text> rouletteClock;
  engine::GroupPtr exp_group;
  engine::DisplayObjectPtr exp;
  std::shared_ptr<DigitNumber> expCount;
  std::shared_ptr<DigitNumber> itemCount;
  std::shared_ptr<engine::Rect> itemArea;
  std::shared_ptr<HeaderBar> headerBar;
  std::shared_ptr<FooterBar> footerBar;
  /// The potions on screen by key.
  std::map<std::string, std::shared_ptr<Potion>> potions;
  /// The header's centre; the option plate and the item count hang below it.
  double headerY = 0;

 private:
  void listen(bool on);
  void modelEvent(const Event& event);
  void wander(const std::shared_ptr<Potion>& potion);
  void stopWandering(Potion& potion);
  void clearPotions();
  void placeItemCount();
  void placeClock();
  void placeExpCount();
  bool potionTouch(const std::string& key, const engine::TouchEvent& event);
  engine::DisplayObjectPtr button(const std::string& image, double x, double y, const std::string& value);

  Listener modelListener_;
  std::string touchedKey_;
  bool popupReady_ = false;
  bool popupClosing_ = false;
  bool listening_ = false;
  engine::GroupPtr clearOverlay_;
  std::shared_ptr<ChargeAvatar> clearAvatar_;
};

ChargeView& charge_view();

}  // namespace velmora::game
