#pragma once
/// \file
/// The SDL2 desktop backend: the engine's display tree in a real, resizable window with letterbox
/// bars, mouse and touchscreen input in content coordinates, SDL2_mixer sound, system-dialog
/// styled alerts, URLs opened through the desktop and JPEG capture. With no display, or when
/// asked, the same backend renders into an offscreen window on SDL's dummy video driver with the
/// software renderer, so screenshots of any screen can be taken on servers and in CI.

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <velmora/engine/backend.h>
#include <velmora/engine/platform.h>

#include "alert_layer.h"
#include "desktop_notifications.h"
#include "font_paths.h"
#include "letterbox.h"
#include "mixer_audio.h"
#include "url_inbox.h"
#include "web_view_layer.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
union SDL_Event;

namespace velmora::engine::sdl {

class DamageTracker;
class FontSet;
class TextureCache;
class TreePainter;

struct SdlConfig {
  /// Render into a hidden window on the dummy video driver (software renderer) instead of a
  /// desktop window. Chosen automatically when there is no display.
  bool offscreen = false;
  /// Window size in pixels; 0 picks the default (fits the desktop; the content size offscreen).
  int windowWidth = 0;
  int windowHeight = 0;
  /// Content area the window letterboxes (the device profile's width and actual height).
  double contentWidth = 640;
  double contentHeight = 1136;
  std::string title = "Velmora";
  FontPaths fonts = FontPaths::fromEnvironment();
  /// The software renderer even with a display (always used offscreen).
  bool softwareRenderer = false;
  /// Offscreen, URLs are only recorded; in a window they also go to the desktop's opener.
  bool launchUrls = true;
  /// Offscreen, false draws only when a screenshot is taken: a scripted run that advances minutes
  /// of game time skips the frames nobody looks at. A window always draws every frame.
  bool drawEveryFrame = true;
  /// Draw a frame only when something on screen changed (the platform's RedrawWatch): a static
  /// screen then costs the frame step alone.
  bool drawOnChange = true;
  /// Bytes of decoded pictures kept for drawing; past it the least recently used go (the screen
  /// in front always keeps what it shows).
  std::size_t pictureCacheBytes = std::size_t{32} << 20;
  /// Local notifications through the desktop's notification service and session scheduler.
  DesktopNotificationConfig notifications{};
  /// Offscreen they are only logged unless this is set (QA on a desktop, tests on a private bus).
  bool notificationsOffscreen = false;
};

/// How the real-time loop waits between frames.
enum class Pacing {
  measuring,  ///< the first frames present back to back to learn whether presents block
  vsync,      ///< presents were measured to wait for the display's refresh
  clock,      ///< presents return at once (Xvfb, vsync off): the loop sleeps to the next frame
};

class SdlBackend final : public Backend {
 public:
  /// Content units one notch of the mouse wheel scrolls.
  static constexpr double wheelStep = 80;

  explicit SdlBackend(SdlConfig config = {});
  ~SdlBackend() override;
  SdlBackend(const SdlBackend&) = delete;
  SdlBackend& operator=(const SdlBackend&) = delete;

  /// False when no window or renderer could be made at all (`error()` says why).
  bool ok() const { return renderer_ != nullptr; }
  const std::string& error() const { return error_; }
  bool isOffscreen() const { return offscreen_; }

  // --- Backend
  void attach(Platform& platform) override;
  void present(const Group& stage, const FrameInfo& frame) override;
  TextLayout measureText(const TextStyle& style, std::string_view text, double wrapWidth) override;
  int loadSound(const std::filesystem::path& file) override;
  void playSound(int soundId, int channel, int loops, int fadeInMs) override;
  void stopChannel(int channel) override;
  void fadeOutChannel(int channel, int ms) override;
  void setChannelVolume(int channel, double volume) override;
  bool openURL(const std::string& url) override;
  void presentAlert(const AlertInfo& alert) override;
  void dismissAlert(AlertHandle handle) override;
  void webViewRemoved(const WebView& view) override;
  bool capture(const DisplayObject& object, const std::filesystem::path& file,
               const CaptureOptions& options) override;
  void requestExit() override { requestQuit(); }
  std::int64_t wallClockMs() override;
  int utcOffsetSeconds(std::int64_t epochSeconds) override;
  NotificationCenter& notificationCenter() override { return *notifications_; }

  // --- driving
  /// Handles every pending window, mouse, finger and key event and reports finished sounds.
  void pumpEvents();
  /// The window was closed (the exit event has been dispatched).
  bool quitRequested() const { return quit_; }
  bool isSuspended() const { return suspended_; }
  /// Waits for the next event (or `ms`) while nothing needs drawing.
  void waitEvent(int ms);
  /// True when the last frame's present waited for the display's refresh, so the loop need not
  /// sleep. A frame that drew nothing never waited.
  bool pacedByVsync() const { return pacing_ == Pacing::vsync && lastPresented_; }
  Pacing pacing() const { return pacing_; }
  /// Frames presented and frames skipped because nothing changed.
  std::uint64_t framesDrawn() const { return drawn_; }
  std::uint64_t framesSkipped() const { return skipped_; }
  /// What the last drawn frame redrew: its rectangles (output pixels; one covering the content
  /// area when everything was drawn), the objects drawn and the output pixels they covered.
  struct FrameDamage {
    std::vector<std::array<int, 4>> rects;  ///< x, y, w, h
    bool whole = true;
    std::uint64_t objects = 0;
    std::uint64_t pixels = 0;
  };
  const FrameDamage& lastDamage() const { return damage_; }
  /// The picture cache's books: bytes held now and at most, its budget, loads and evictions.
  struct PictureCacheBooks {
    std::size_t bytes = 0;
    std::size_t peakBytes = 0;
    std::size_t budget = 0;
    std::uint64_t loads = 0;
    std::uint64_t evictions = 0;
  };
  PictureCacheBooks pictureCache() const;
  /// The next frame is drawn whole instead of only where something changed.
  void redrawWhole();
  /// Presents measured back to back before deciding on the pacing; mean intervals of at least
  /// `vsyncMinIntervalMs` mean the presents block.
  static constexpr int pacingSamples = 20;
  static constexpr double vsyncMinIntervalMs = 12;

  /// A finger at content coordinates, through the same path as the mouse (alert first). True
  /// when the dialog or a web view took it, or a game listener consumed it.
  bool touch(TouchPhase phase, double x, double y, int id = 0);
  /// began and ended at one point; true when the dialog or a web view took it or the tap that
  /// followed was consumed.
  bool tap(double x, double y);
  /// Called on the back key (Escape) when neither an alert nor the platform's back handler took
  /// it; return true when handled. Unhandled, the back key closes the app as a phone's does.
  void setBackHandler(std::function<bool()> handler) { backHandler_ = std::move(handler); }
  /// The back key, as if pressed.
  void back();

  /// A PNG of the last presented frame at the window's resolution (bars included).
  bool screenshot(const std::filesystem::path& file);
  /// Window size in pixels (resizable windows change it; offscreen tests set it).
  void setWindowSize(int w, int h);
  /// From now on the game's wall clock starts at `epochSeconds` and moves with the game's clock
  /// (scripted offscreen runs), instead of being the system's.
  void setWallClock(std::int64_t epochSeconds);
  /// A fixed offset from UTC instead of the system's time zone.
  void setUtcOffset(int seconds) { utcOffset_ = seconds; }

  // --- books for tests and drivers
  const std::vector<std::string>& openedUrls() const { return urls_; }
  Letterbox letterbox() const;
  const AlertLayer& alertLayer() const { return alerts_; }
  MixerAudio::Mode audioMode() const { return audio_->mode(); }
  std::uint64_t textRenders() const;
  FontSet& fonts() { return *fonts_; }
  const WebViewLayer& webViewLayer() const { return webViews_; }

  /// Takes app-opening URLs sent by a second `velmora velmora://…` (raised as the "opened by URL"
  /// system event as they arrive). False with the reason logged when another game listens.
  bool listenForUrls(const std::string& socketPath = urlSocketPath());

  /// True when a web view's picture changed since it was last drawn (its page or a picture of it
  /// arrived, it was made or resized): a loop that draws only on change draws again.
  bool webViewsChanged() const;

 private:
  void createWindow(const SdlConfig& config);
  /// Brings the kept frame up to date with `stage` (only where something changed unless `whole`)
  /// and copies it to the window's back buffer. False when nothing changed and nothing was done.
  bool drawFrame(const Group& stage, double timeMs, bool whole = false);
  /// Copies the kept frame to the back buffer.
  void showFrame();
  /// With VELMORA_FRAME_STATS set, a line every 300 frames: drawn (whole), pixels, skipped.
  void logFrames();
  void measurePresent();
  void handle(const SDL_Event& e);
  void suspend();
  void resume();
  void requestQuit();
  Point windowToContent(double wx, double wy) const;
  double contentW() const;
  double contentH() const;

  SdlConfig config_;
  std::string error_;
  bool offscreen_ = false;
  bool vsync60_ = false;
  Pacing pacing_ = Pacing::clock;
  bool lastPresented_ = false;
  std::vector<std::uint64_t> presentTicks_;
  std::uint64_t drawn_ = 0;
  std::uint64_t skipped_ = 0;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  Platform* platform_ = nullptr;
  std::unique_ptr<FontSet> fonts_;
  std::unique_ptr<TextureCache> textures_;
  std::unique_ptr<TreePainter> painter_;
  std::unique_ptr<DamageTracker> tracker_;
  SDL_Texture* frame_ = nullptr;  // the kept frame at the output size
  std::uint64_t seenChanges_ = ~std::uint64_t{0};
  FrameDamage damage_;
  std::uint64_t framesSeen_ = 0;
  std::uint64_t wholeFrames_ = 0;
  std::uint64_t pixelsDrawn_ = 0;
  std::unique_ptr<MixerAudio> audio_;
  std::unique_ptr<DesktopNotificationCenter> notifications_;
  AlertLayer alerts_;
  WebViewLayer webViews_;
  UrlInbox urlInbox_;
  const Group* lastStage_ = nullptr;
  double lastTime_ = 0;
  std::vector<std::string> urls_;
  bool quit_ = false;
  bool suspended_ = false;
  std::function<bool()> backHandler_;
  bool mouseDown_ = false;
  std::map<std::int64_t, int> fingerIds_;  // SDL finger → engine finger id (1, 2, …)
  std::set<int> gameFingers_;              // fingers down on the game (not on the dialog)
  std::optional<std::int64_t> wallBaseMs_;  // set: the wall clock follows the game's clock
  double wallBaseGameMs_ = 0;
  std::optional<int> utcOffset_;
};

}  // namespace velmora::engine::sdl
