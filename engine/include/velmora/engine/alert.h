#pragma once
/// \file
/// Native-style alert dialogs. The engine owns the queue and the callbacks; a backend only
/// presents the alert at the front of the queue and reports which button was chosen. Alerts
/// shown while another is up wait their turn. The callback runs on the event thread.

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
  /// Dismisses without a button (the callback gets `cancelled`). Unknown handles are ignored.
  void cancelAlert(AlertHandle handle);
  /// Called by the backend: the front alert's button `index` (1-based) was chosen. An index out
  /// of range is ignored and returns false.
  bool answer(AlertHandle handle, int index);
  /// Queue, front (shown) first.
  std::vector<AlertInfo> pending() const;
  bool empty() const { return queue_.empty(); }

 private:
  struct Item {
    AlertInfo info;
    std::function<void(const AlertEvent&)> onComplete;
  };
  void presentFront();
  void finish(std::deque<Item>::iterator it, AlertEvent event);
  Backend& backend_;
  std::deque<Item> queue_{};
  std::uint64_t nextId_ = 1;
  std::uint64_t presented_ = 0;
};

}  // namespace velmora::engine
