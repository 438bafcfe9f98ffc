#pragma once
/// \file
/// What a backend implements. The engine core owns the frame step, the display tree, input
/// routing, alert queue, audio books and timing; a backend draws, measures text, makes sound,
/// shows native dialogs and web views, captures pictures and feeds input in. Two backends exist:
/// headless (deterministic, inspectable) and sdl (a real window). Every call comes from the
/// event thread.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "velmora/engine/alert.h"
#include "velmora/engine/display.h"
#include "velmora/engine/notifications.h"
#include "velmora/engine/text_layout.h"

namespace velmora::engine {

class Platform;
class WebView;

struct FrameInfo {
  std::int64_t frame = 0;  ///< 1-based
  double time = 0;         ///< ms since start
};

/// How a text is set: what `measureText` gets.
struct TextStyle {
  std::string font{};  ///< systemFont, systemFontBold or a font file path
  double fontSize = 24;
};

struct CaptureOptions {
  bool fullResolution = false;  ///< device pixels instead of content units
  Color background{255, 255, 255, 255};  ///< shows through transparent parts
  int quality = 90;  ///< JPEG quality
};

class Backend {
 public:
  virtual ~Backend() = default;

  /// Called once when the platform is built; the backend keeps it to feed input in.
  virtual void attach(Platform& platform) = 0;

  /// Draw (or account for) one frame of the tree under `stage`. Web views, spinners and scroll
  /// views are nodes of that tree.
  virtual void present(const Group& stage, const FrameInfo& frame) = 0;

  /// Size of a text in content units. Wrapping at `wrapWidth` (0: only at line feeds).
  virtual TextLayout measureText(const TextStyle& style, std::string_view text, double wrapWidth) = 0;

  // --- audio: the engine picks channels (1..Audio::channelCount) and keeps the books.
  /// Returns a backend sound id > 0, or 0 when the file cannot be loaded.
  virtual int loadSound(const std::filesystem::path& file) = 0;
  /// loops: extra repetitions, -1 endless. Report the natural end with Audio::channelFinished.
  virtual void playSound(int soundId, int channel, int loops, int fadeInMs) = 0;
  virtual void stopChannel(int channel) = 0;
  virtual void fadeOutChannel(int channel, int ms) = 0;
  virtual void setChannelVolume(int channel, double volume) = 0;

  // --- system
  /// Open a URL through the system (browser, other app). False when nothing handles it.
  virtual bool openURL(const std::string& url) = 0;
  /// Show the alert now at the front of the queue; answer through Alerts::answer /
  /// Alerts::cancelAlert. `dismissAlert` takes a shown alert away (cancelled by the game).
  virtual void presentAlert(const AlertInfo& alert) = 0;
  virtual void dismissAlert(AlertHandle handle) = 0;
  /// A web view was removed from the tree (or the platform is shutting down).
  virtual void webViewRemoved(const WebView& view) = 0;
  /// Write a JPEG of `object` (and its children) to `file`; false on failure.
  virtual bool capture(const DisplayObject& object, const std::filesystem::path& file, const CaptureOptions& options) = 0;

  /// The app asked to be closed (the game's own "退出"): end the run as the window's close would.
  virtual void requestExit() {}

  // --- time: the wall clock the game reads
  virtual std::int64_t wallClockMs() = 0;
  /// Local offset from UTC in seconds at `epochSeconds`.
  virtual int utcOffsetSeconds(std::int64_t epochSeconds) = 0;

  // --- notifications
  /// The system's notification service and scheduler; by default one that only logs.
  virtual NotificationCenter& notificationCenter() { return loggingNotificationCenter(); }
};

}  // namespace velmora::engine
