#pragma once
/// \file
/// Native-style alert dialogs. The engine owns the queue and the callbacks; a backend only
/// presents the alert at the front of the queue and reports which button was chosen. Alerts
/// shown while another is up wait their turn. The callback runs on the event thread.
///
/// The same queue gives turns to modal things that are not alerts (a popup, a panel drawn by the
/// game): `queueTurn` waits behind what is queued, the turn's owner shows its thing when called
/// and ends the turn with `endTurn` once it is answered or gone. So one thing at a time is in
/// front of the player, alerts and popups alike, in the order they were asked for.

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace velmora::engine {

class Backend;

struct AlertHandle {
  std::uint64_t id = 0;
  explicit operator bool() const { return id != 0; }
  friend bool operator==(const AlertHandle&, const AlertHandle&) = default;
};

enum class AlertAction { clicked, cancelled };

struct AlertEvent {
  AlertAction action = AlertAction::clicked;
  int index = 0;  ///< 1-based button index; 0 when cancelled
  AlertHandle handle{};
};

struct AlertDef {
  std::string title{};
  std::string message{};
  /// Button labels, left to right; none gives the single button "OK".
  std::vector<std::string> buttons{};
  std::function<void(const AlertEvent&)> onComplete{};
  /// A PNG or JPEG file shown under the message, fitted to the dialog (a share sheet's post).
  std::string picture{};
  /// A URL shown under the message as a link; a tap on it opens it and leaves the dialog up.
  std::string link{};
};

/// One alert as the queue keeps it.
struct AlertInfo {
  AlertHandle handle{};
  std::string title{};
  std::string message{};
  std::vector<std::string> buttons{};
  std::string picture{};
  std::string link{};
};

class Alerts {
 public:
  explicit Alerts(Backend& backend) : backend_(backend) {}

  AlertHandle showAlert(AlertDef def);
  /// Queues a turn for a modal thing that is not an alert: `onTurn` runs once everything queued
  /// before it is answered (at once when nothing is). Until `endTurn`, what is queued later waits.
  AlertHandle queueTurn(std::function<void()> onTurn);
  /// Ends a turn (or withdraws one still waiting: its `onTurn` never runs). `inPlace` runs first,
  /// with the turn still in front: the alerts and turns it queues come next, before what was
  /// already waiting (a turn held for a delay hands its place to the dialog it leads to).
  /// Unknown handles are ignored, and `inPlace` still runs.
  void endTurn(AlertHandle turn, const std::function<void()>& inPlace = {});
  /// A popup's own dialogs: the alerts and turns `fn` queues come in front of `turn` (over the
  /// popup), and so do those their answers queue. When `turn` is not queued, `fn` just runs.
  void over(AlertHandle turn, const std::function<void()>& fn);
  /// True while a turn (not an alert) is in front.
  bool turnInFront() const;
  /// True while `turn` is waiting or in front.
  bool queued(AlertHandle turn) const;
  /// Dismisses without a button (the callback gets `cancelled`). Unknown handles are ignored.
  void cancelAlert(AlertHandle handle);
  /// Called by the backend: the front alert's button `index` (1-based) was chosen. An index out
  /// of range is ignored and returns false.
  bool answer(AlertHandle handle, int index);
  /// The back key: the front alert is answered with its last button, the dismissive choice of a
  /// phone dialog ("取消", or "OK" alone). False when no alert is up.
  bool answerBack();
  /// The alerts of the queue, front first; turns are left out (see `turnInFront`).
  std::vector<AlertInfo> pending() const;
  bool empty() const { return queue_.empty(); }

 private:
  struct Item {
    AlertInfo info;
    std::function<void(const AlertEvent&)> onComplete;
    bool turn = false;
    std::function<void()> onTurn{};
    std::uint64_t over = 0;  // the turn this dialog came over, 0 for none
  };
  enum class Place { back, behind, before };
  void placed(Place place, std::uint64_t anchor, const std::function<void()>& fn);
  void enqueue(Item item);
  void presentFront();
  void finish(std::deque<Item>::iterator it, AlertEvent event);
  Backend& backend_;
  std::deque<Item> queue_{};
  std::uint64_t nextId_ = 1;
  std::uint64_t presented_ = 0;
  // Where new items go: at the back, right behind a turn handing over its place (in order), or
  // in front of a popup's turn (its own dialogs).
  Place place_ = Place::back;
  std::uint64_t anchor_ = 0;
  std::size_t placedCount_ = 0;
};

}  // namespace velmora::engine
