// The review prompt (Controller.review): a full-screen invitation to review the game in exchange
// for a higher potion limit. Its picture comes from the game server through the image loader's
// cache. The prompt only shows itself and reports taps; the screen that shows it (home, charge,
// album) opens the store page and grants the reward when the player comes back.
//
// Announcements, in order of a visit: "review-show" once the prompt has grown in;
// "review-tapEventListener" with `value` "review" (the store area) or "close" (the close button);
// "review-remove" as soon as `remove` starts the fade-out. A screen listens while it is shown:
//
//     review().addEventListener(listener);      // on will-enter
//     review().show();                           // from its review button
//     review().remove();                         // on "review" / "close", and on exit
//
// The prompt sits on the stage above every scene, so it stays up across a scene change until
// somebody removes it.
#pragma once

#include "game/module/object.h"

#include <velmora/engine/display.h>
#include <velmora/engine/runtime.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace velmora::game {

class Review : public EventObject {
 public:
  /// The picture's place under the game server base URL (which ends in "/", hence the double slash).
  static constexpr const char* picturePath = "/assets/review_popup.jpg";
  /// The size the prompt lays its buttons out for while the picture is still downloading (the
  /// server's own picture); the real picture's size takes over when it arrives.
  static constexpr double nominalWidth = 560;
  static constexpr double nominalHeight = 700;
  static constexpr int growMs = 300;
  static constexpr int fadeMs = 230;

  ~Review() override;

  /// Starts the picture's download into the cache (once) and calls `callback`. Called at start-up
  /// when walls are shown.
  void prepare(std::function<void()> callback = {});
  /// Shows the prompt: nothing while one is up or while walls are hidden; prepares first if needed.
  void show();
  /// Announces "review-remove" at once and fades the prompt out; nothing without a prompt. True.
  bool remove();

  std::string pictureUrl() const;
  bool isShown() const { return group != nullptr; }

  bool prepared = false;
  /// The shown prompt and its parts (null when none is shown).
  engine::GroupPtr group;
  engine::DisplayObjectPtr veil;
  engine::GroupPtr body;  ///< picture and buttons, grown around the screen centre
  engine::DisplayObjectPtr picture;
  engine::DisplayObjectPtr closeButton;
  engine::DisplayObjectPtr reviewArea;
  /// Shown in the picture's place until it has arrived.
  engine::DisplayObjectPtr loading;

 private:
  // Centre of the close button in the body's coordinates (origin at the screen centre).
  static double closeX();
  static double closeY(double pictureHeight);
  void layout();
  void pictureArrived();
  void tapped(const std::string& value);
};

Review& review();

/// The player sent from the prompt to the store page: the resume that comes more than
/// `awaySeconds` after the suspend counts as coming back from it, once per visit.
class StorePageVisit {
 public:
  static constexpr std::int64_t awaySeconds = 10;

  void opened() { opened_ = true; }
  /// Takes every system event; true on the resume that ends the visit.
  bool returned(const engine::SystemEvent& event);

 private:
  bool opened_ = false;
  std::optional<std::int64_t> suspendedAt_;
};

}  // namespace velmora::game
