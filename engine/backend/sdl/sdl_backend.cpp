#include "sdl_backend.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <string_view>

#include "damage.h"
#include "font_set.h"
#include "texture_cache.h"
#include "tree_painter.h"

namespace velmora::engine::sdl {

namespace {

// Looks only at the environment and opens no connection. A variable that is set but empty counts
// as no display.
bool hasDisplay() {
#ifdef __EMSCRIPTEN__
  return true;  // the page's canvas
#endif
  const char* x = std::getenv("DISPLAY");
  const char* w = std::getenv("WAYLAND_DISPLAY");
  return (x && *x) || (w && *w);
}

// A URL the desktop opener may get: a scheme ("http:", "line:", …) first, so nothing can be
// taken for a command-line option or a local path.
bool hasScheme(const std::string& url) {
  const auto colon = url.find(':');
  if (colon == std::string::npos || colon == 0) return false;
  // The first character must be a letter: "-x:1" and "/tmp/a:b" are refused here, while "line:abc"
  // goes on to have its prefix "line" checked.
  if (!std::isalpha(static_cast<unsigned char>(url[0]))) return false;
  return std::all_of(url.begin(), url.begin() + static_cast<std::ptrdiff_t>(colon), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
  });
}

// True when the renderer is OpenGL on a software rasteriser (Mesa's llvmpipe, softpipe, swrast).
bool rasterisedInSoftware(SDL_Renderer* renderer) {
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(renderer, &info) != 0 || !info.name) return false;
  if (std::string_view(info.name).find("opengl") == std::string_view::npos) return false;
  using GetString = const unsigned char* (*)(unsigned int);
  auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  if (!getString) return false;
  const unsigned char* name = getString(0x1F01);  // GL_RENDERER
  if (!name) return false;
  const std::string_view text(reinterpret_cast<const char*>(name));
  return text.find("llvmpipe") != std::string_view::npos || text.find("softpipe") != std::string_view::npos ||
         text.find("Software Rasterizer") != std::string_view::npos;
}

}  // namespace

SdlBackend::SdlBackend(SdlConfig config)
    : config_(std::move(config)), alerts_(*this, [this](const std::string& url) { openURL(url); }) {
  offscreen_ = config_.offscreen;
  if (!offscreen_ && !hasDisplay()) {
    SDL_Log("no display: rendering offscreen");
    offscreen_ = true;
  }
  DesktopNotificationConfig notifications = config_.notifications;
  if (offscreen_ && !config_.notificationsOffscreen) notifications.deliver = false;
  notifications_ = std::make_unique<DesktopNotificationCenter>(notifications);
  if (offscreen_) {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
    // The framebuffer stays plain memory, not a GL surface behind the software renderer.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  }
  // Touchscreens send fingers and mice send mice; neither is mirrored into the other.
  SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
  SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER) != 0) {
    error_ = std::string("SDL video: ") + SDL_GetError();
    if (!offscreen_) {
      SDL_Log("%s; rendering offscreen", error_.c_str());
      offscreen_ = true;
      SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
      if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER) == 0) error_.clear();
    }
  }
  // SDL picks a headless driver by itself when the display it was pointed at does not answer.
  if (const char* driver = SDL_GetCurrentVideoDriver(); !offscreen_ && driver) {
    const std::string name = driver;
    if (name == "offscreen" || name == "dummy") {
      SDL_Log("video driver '%s': rendering offscreen", driver);
      offscreen_ = true;
      SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    }
  }
  IMG_Init(IMG_INIT_PNG | IMG_INIT_JPG);
  TTF_Init();
  // Without video there is no window, but texts are still measured and sounds still kept, so the
  // platform built on this backend works; `ok()` tells the caller there is nothing on screen.
  if (error_.empty()) createWindow(config_);
  fonts_ = std::make_unique<FontSet>(config_.fonts);
  if (!fonts_->ok()) SDL_Log("%s", fonts_->error().c_str());
  audio_ = std::make_unique<MixerAudio>(Audio::channelCount);
  if (renderer_) {
    textures_ = std::make_unique<TextureCache>(renderer_, *fonts_, config_.pictureCacheBytes);
    painter_ = std::make_unique<TreePainter>(renderer_, *textures_);
    tracker_ = std::make_unique<DamageTracker>();
    webViews_.attach(renderer_, fonts_.get(), nullptr);
  }
}

SdlBackend::~SdlBackend() {
  if (textures_ && std::getenv("VELMORA_FRAME_STATS")) {
    const PictureCacheBooks books = pictureCache();
    SDL_Log("picture cache: peak %.1f MB of a %.1f MB budget, %llu loads, %llu evictions", books.peakBytes / 1048576.0,
            books.budget / 1048576.0, static_cast<unsigned long long>(books.loads),
            static_cast<unsigned long long>(books.evictions));
  }
  webViews_.clear();
  painter_.reset();
  textures_.reset();
  if (frame_) SDL_DestroyTexture(frame_);
  audio_.reset();
  fonts_.reset();
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (window_) SDL_DestroyWindow(window_);
  TTF_Quit();
  IMG_Quit();
  SDL_Quit();
}

void SdlBackend::createWindow(const SdlConfig& config) {
  int w = config.windowWidth;
  int h = config.windowHeight;
  if (w <= 0 || h <= 0) {
    SDL_Rect usable{0, 0, 0, 0};
    if (offscreen_ || SDL_GetDisplayUsableBounds(0, &usable) != 0) usable = {0, 0, 0, 0};
    defaultWindowSize(config.contentWidth, config.contentHeight, usable.w, usable.h, w, h);
  }
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  flags |= offscreen_ ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN;
  window_ = SDL_CreateWindow(config.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, flags);
  if (!window_) {
    error_ = std::string("window: ") + SDL_GetError();
    return;
  }
  SDL_SetWindowMinimumSize(window_, 160, 160);
  // A software renderer's pictures (ours, or SDL's when SDL_RENDER_DRIVER asks for it) reach the
  // window as a plain X image, not through a GL texture of a second, hidden renderer (SDL's
  // default on X11: the frame drawn twice). An accelerated renderer never uses that path.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (!offscreen_ && !config.softwareRenderer) {
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
  }
  if (renderer_ && rasterisedInSoftware(renderer_)) {
    // OpenGL without a GPU (llvmpipe) draws every pixel through a shader on the CPU: SDL's own 2D
    // software renderer costs a fraction of that. Asked for by name, OpenGL stays.
    const char* asked = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
    if (!asked || std::string_view(asked).find("opengl") == std::string_view::npos) {
      SDL_Log("OpenGL is rasterised on the CPU: drawing with the software renderer");
      SDL_DestroyRenderer(renderer_);
      renderer_ = nullptr;
      // The GL driver and its compiler go too: tens of megabytes nobody draws with.
      SDL_GL_UnloadLibrary();
    }
  }
  if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
  if (!renderer_) {
    error_ = std::string("renderer: ") + SDL_GetError();
    return;
  }
  SDL_RendererInfo info{};
  SDL_GetRendererInfo(renderer_, &info);
  SDL_DisplayMode mode{};
  const bool sixty = SDL_GetCurrentDisplayMode(0, &mode) == 0 && mode.refresh_rate >= 59 && mode.refresh_rate <= 61;
  vsync60_ = !offscreen_ && (info.flags & SDL_RENDERER_PRESENTVSYNC) && sixty;
  // The flag alone is no proof: under Xvfb, and on desktops with vsync off, presents return at
  // once and a loop that trusted it would spin a core. The first frames tell.
  pacing_ = vsync60_ ? Pacing::measuring : Pacing::clock;
}

// Decides once, from the time between presents, whether vsync really blocks. Leaving the measuring
// state makes later calls return at once.
void SdlBackend::measurePresent() {
  if (pacing_ != Pacing::measuring) return;
  presentTicks_.push_back(SDL_GetPerformanceCounter());
  const double perMs = static_cast<double>(SDL_GetPerformanceFrequency()) / 1000.0;
  const double spanMs = static_cast<double>(presentTicks_.back() - presentTicks_.front()) / perMs;
  // Ends at the sample count or after one second, whichever comes first, so slow frames cannot
  // prolong the measuring, during which present() draws even unchanged pictures.
  if (static_cast<int>(presentTicks_.size()) < pacingSamples && spanMs < 1000) return;
  // N time stamps enclose N - 1 intervals: 31 stamps over 500 ms give 500 / 30 = 16.7 ms. A single
  // stamp has no interval and would divide by zero.
  const double meanMs = presentTicks_.size() > 1 ? spanMs / static_cast<double>(presentTicks_.size() - 1) : 0;
  pacing_ = meanMs >= vsyncMinIntervalMs ? Pacing::vsync : Pacing::clock;
  SDL_Log("presents take %.1f ms apart: frames paced by %s", meanMs, pacing_ == Pacing::vsync ? "vsync" : "the clock");
  presentTicks_.clear();
}

// From here on contentW() and contentH() follow the platform's display instead of the config, so
// the alerts are resized to match.
void SdlBackend::attach(Platform& platform) {
  platform_ = &platform;
  if (renderer_) webViews_.attach(renderer_, fonts_.get(), &platform.network());
  alerts_.resize(contentW(), contentH());
}

double SdlBackend::contentW() const {
  return platform_ ? platform_->display().contentWidth() : config_.contentWidth;
}

double SdlBackend::contentH() const {
  return platform_ ? platform_->display().contentHeight() : config_.contentHeight;
}

// Computed afresh on each call, so drawing and pointer mapping agree right after a resize. Without
// a renderer the output counts as 1 × 1 pixel.
Letterbox SdlBackend::letterbox() const {
  int ow = 1;
  int oh = 1;
  if (renderer_) SDL_GetRendererOutputSize(renderer_, &ow, &oh);
  return Letterbox::fit(contentW(), contentH(), ow, oh);
}

void SdlBackend::setWindowSize(int w, int h) {
  if (window_) SDL_SetWindowSize(window_, w, h);
}

bool SdlBackend::webViewsChanged() const {
  return platform_ && renderer_ && webViews_.changed(platform_->display().webViews());
}

std::uint64_t SdlBackend::textRenders() const { return textures_ ? textures_->textRenders() : 0; }

void SdlBackend::redrawWhole() {
  if (tracker_) tracker_->reset();
}

SdlBackend::PictureCacheBooks SdlBackend::pictureCache() const {
  if (!textures_) return {};
  const TextureCache::PictureBooks b = textures_->pictureBooks();
  return PictureCacheBooks{b.bytes, b.peakBytes, b.budget, b.loads, b.evictions};
}

bool SdlBackend::drawFrame(const Group& stage, double timeMs, bool whole) {
  textures_->beginFrame();
  const Letterbox box = letterbox();
  int fw = 0;
  int fh = 0;
  if (frame_) SDL_QueryTexture(frame_, nullptr, nullptr, &fw, &fh);
  if (!frame_ || fw != box.outputW || fh != box.outputH) {
    if (frame_) SDL_DestroyTexture(frame_);
    frame_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, std::max(box.outputW, 1),
                               std::max(box.outputH, 1));
    if (!frame_) SDL_Log("no frame texture %d x %d: %s", box.outputW, box.outputH, SDL_GetError());
    if (frame_) {
      SDL_SetTextureBlendMode(frame_, SDL_BLENDMODE_NONE);
      SDL_SetRenderTarget(renderer_, frame_);
      SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
      SDL_RenderClear(renderer_);  // the bars
    }
    whole = true;
  }
  // Objects partly off the content area are cut at its edge: the bars stay black.
  const SDL_Rect view{box.viewX, box.viewY, box.viewW, box.viewH};
  const Transform toOutput{box.scale, 0, 0, box.scale, static_cast<double>(box.viewX),
                           static_cast<double>(box.viewY)};
  if (alerts_.active()) alerts_.resize(contentW(), contentH());
  std::vector<DrawnItem> items = painter_->collect(stage, toOutput, box.scale, timeMs, view);
  webViews_.setOnScreen(painter_->collectedWebViews());
  if (alerts_.active()) {
    std::vector<DrawnItem> dialog = painter_->collect(alerts_.tree(), toOutput, box.scale, timeMs, view);
    items.insert(items.end(), dialog.begin(), dialog.end());
  }
  std::vector<SDL_Rect> rects = tracker_->update(std::move(items), view);
#ifdef __EMSCRIPTEN__
  // The page places its web views' frames on every painted frame: a changed frame paints them all.
  if (!rects.empty()) whole = true;
#endif
  if (whole || !frame_) rects = {view};
  if (rects.empty()) return false;

  SDL_SetRenderTarget(renderer_, frame_);  // none: straight onto the back buffer
  if (!frame_) {
    SDL_RenderSetClipRect(renderer_, nullptr);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
  }
  damage_ = FrameDamage{};
  damage_.whole = rects.size() == 1 && rects[0].x == view.x && rects[0].y == view.y && rects[0].w == view.w &&
                  rects[0].h == view.h;
  painter_->resetCounters();
  for (const SDL_Rect& rect : rects) {
    // What lay there is painted over from the bottom: the ground first, then every object that
    // meets the rectangle, in order.
    SDL_RenderSetClipRect(renderer_, &rect);
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderFillRect(renderer_, &rect);
    painter_->setCull(rect);
    const PaintStats stats = painter_->paint(stage, toOutput, box.scale, timeMs);
#ifdef __EMSCRIPTEN__
    // The page's iframes lie above the canvas, so a dialog drawn on it would be under them and
    // their touches would never reach it: they stand down while a dialog is up.
    webViews_.paint(alerts_.active() ? std::vector<PaintedWebView>{} : stats.webViews, box.scale);
#else
    webViews_.paint(stats.webViews, box.scale);
#endif
    if (alerts_.active()) painter_->paint(alerts_.tree(), toOutput, box.scale, timeMs);
    damage_.rects.push_back({rect.x, rect.y, rect.w, rect.h});
  }
  painter_->setCull(std::nullopt);
  damage_.objects = painter_->objectsDrawn();
  damage_.pixels = painter_->pixelsDrawn();
  if (damage_.whole) ++wholeFrames_;
  pixelsDrawn_ += damage_.pixels;
  SDL_RenderSetClipRect(renderer_, nullptr);
  SDL_SetRenderTarget(renderer_, nullptr);
  showFrame();
  // Texts that left the tree give their textures back on every drawn frame, screenshots of a
  // scripted run (which draws nothing else) included.
  textures_->sweepTexts();
  return true;
}

void SdlBackend::showFrame() {
  if (!frame_) return;
  SDL_RenderSetClipRect(renderer_, nullptr);
  SDL_RenderCopy(renderer_, frame_, nullptr, nullptr);
}

void SdlBackend::logFrames() {
  static const bool wanted = std::getenv("VELMORA_FRAME_STATS") != nullptr;
  if (!wanted || ++framesSeen_ % 300 != 0) return;
  SDL_Log("frames: %llu drawn (%llu whole, %llu px), %llu skipped", static_cast<unsigned long long>(drawn_),
          static_cast<unsigned long long>(wholeFrames_), static_cast<unsigned long long>(pixelsDrawn_),
          static_cast<unsigned long long>(skipped_));
}

void SdlBackend::present(const Group& stage, const FrameInfo& frame) {
  logFrames();
  lastStage_ = &stage;
  lastTime_ = frame.time;
  lastPresented_ = false;
  if (platform_) {
    webViews_.update(platform_->display().webViews());
    // A page or one of its pictures arriving changes the picture outside the display tree.
    if (webViewsChanged()) platform_->redraw().invalidate();
  }
  if (!renderer_ || (offscreen_ && !config_.drawEveryFrame)) return;
  // While the pacing is measured every frame is presented, so the presents come back to back.
  bool whole = !config_.drawOnChange || pacing_ == Pacing::measuring;
  // A change outside the tree (a web view's page, a resize, an expose) may lie anywhere.
  if (platform_ && platform_->redraw().changes() != seenChanges_) {
    seenChanges_ = platform_->redraw().changes();
    whole = true;
  }
  if (config_.drawOnChange && platform_ && pacing_ != Pacing::measuring) {
    TreeSignature tree = signatureOf(stage);
    const Letterbox box = letterbox();
    std::uint64_t extra = static_cast<std::uint64_t>(box.outputW) << 32 | static_cast<std::uint32_t>(box.outputH);
    if (alerts_.active()) extra ^= signatureOf(alerts_.tree()).hash;
    if (!platform_->redraw().needsDraw(tree, extra)) {
      ++skipped_;
      return;
    }
  }
  // A move smaller than a pixel leaves the picture as it was: nothing to present.
  if (!drawFrame(stage, frame.time, whole)) {
    ++skipped_;
    return;
  }
  SDL_RenderPresent(renderer_);
  ++drawn_;
  lastPresented_ = true;
  measurePresent();
}

bool SdlBackend::screenshot(const std::filesystem::path& file) {
  if (!renderer_ || !lastStage_) return false;
  if (!drawFrame(*lastStage_, lastTime_)) showFrame();
  int w = 0;
  int h = 0;
  SDL_GetRendererOutputSize(renderer_, &w, &h);
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
  // Read from the kept frame itself: what the window shows, whatever the back buffer holds.
  SDL_SetRenderTarget(renderer_, frame_);
  bool ok = s && SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_ARGB8888, s->pixels, s->pitch) == 0;
  SDL_SetRenderTarget(renderer_, nullptr);
  ok = ok && IMG_SavePNG(s, file.string().c_str()) == 0;
  if (!ok) SDL_Log("screenshot '%s' failed: %s", file.string().c_str(), SDL_GetError());
  if (s) SDL_FreeSurface(s);
  SDL_RenderPresent(renderer_);
  return ok;
}

TextLayout SdlBackend::measureText(const TextStyle& style, std::string_view text, double wrapWidth) {
  // Without a usable main face the text is measured by the headless rules, so layout code still
  // gets a size.
  if (!fonts_ || !fonts_->ok()) return headlessLayout(text, style.fontSize, wrapWidth);
  // Measured at scale 1, so the result is in content units whatever the window size.
  return fonts_->layout(style.font, textPixelSize(style.fontSize, 1), text, wrapWidth);
}

// A file that cannot be loaded gives id 0, which playSound() then ignores.
int SdlBackend::loadSound(const std::filesystem::path& file) { return audio_->load(file); }

void SdlBackend::playSound(int soundId, int channel, int loops, int fadeInMs) {
  audio_->play(soundId, channel, loops, fadeInMs);
}

void SdlBackend::stopChannel(int channel) { audio_->stop(channel); }

void SdlBackend::fadeOutChannel(int channel, int ms) { audio_->fadeOut(channel, ms); }

void SdlBackend::setChannelVolume(int channel, double volume) { audio_->setVolume(channel, volume); }

bool SdlBackend::openURL(const std::string& url) {
  if (!hasScheme(url)) {
    SDL_Log("openURL: '%s' has no scheme; not opened", url.c_str());
    return false;
  }
  urls_.push_back(url);
  if (offscreen_ || !config_.launchUrls) return true;
#ifdef __EMSCRIPTEN__
  // A browser cannot open LINE's app scheme: LINE's own share page takes the same message, its
  // spaces written as %20 (the game's encoding writes "+", which a path keeps).
  constexpr std::string_view kLine = "line://msg/text/";
  std::string target = url;
  if (url.starts_with(kLine)) {
    target = "https://line.me/R/msg/text/?";
    for (char c : url.substr(kLine.size())) target += c == '+' ? std::string("%20") : std::string(1, c);
  }
  // window.open runs a "javascript:" URL in a window of this page's origin: only web pages open.
  if (!target.starts_with("http://") && !target.starts_with("https://")) {
    SDL_Log("openURL: '%s' is no web page; a browser does not open it", url.c_str());
    return false;
  }
  return SDL_OpenURL(target.c_str()) == 0;
#endif
  if (SDL_OpenURL(url.c_str()) != 0) {
    SDL_Log("openURL: '%s' could not be opened: %s", url.c_str(), SDL_GetError());
    return false;
  }
  return true;
}

void SdlBackend::presentAlert(const AlertInfo& alert) {
  // Fingers down on the game when the dialog comes up lose their touch: the dialog owns input now.
  for (int id : gameFingers_) {
    // Goes straight to the platform's input: touch() would erase the id from the set this loop
    // walks over.
    if (platform_) platform_->input().touch(TouchPhase::cancelled, -1, -1, id);
  }
  // With their ids forgotten, later moves and lifts of these fingers no longer reach the game,
  // even if the dialog closes while they are still down.
  gameFingers_.clear();
  alerts_.show(alert, contentW(), contentH());
}

void SdlBackend::dismissAlert(AlertHandle handle) { alerts_.dismiss(handle); }

void SdlBackend::webViewRemoved(const WebView& view) { webViews_.removed(view); }

// Paints one object into a texture of its own and saves it as JPEG. The picture covers the
// object's content bounds, at one pixel per content unit or at the window's current scale.
bool SdlBackend::capture(const DisplayObject& object, const std::filesystem::path& file,
                         const CaptureOptions& options) {
  if (!renderer_) return false;
  const Bounds bounds = object.contentBounds();
  const double scale = options.fullResolution ? letterbox().scale : 1.0;
  // Rounds up so a partly covered edge pixel is kept. The small subtraction absorbs floating-point
  // noise: 100.0000001 would otherwise become 101 pixels.
  const int w = static_cast<int>(std::ceil(bounds.width() * scale - 1e-6));
  const int h = static_cast<int>(std::ceil(bounds.height() * scale - 1e-6));
  if (w <= 0 || h <= 0 || w > 16384 || h > 16384) {
    SDL_Log("capture: nothing to capture (%d x %d)", w, h);
    return false;
  }
  SDL_Texture* target = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, w, h);
  if (!target) {
    SDL_Log("capture: %s", SDL_GetError());
    return false;
  }
  SDL_SetRenderTarget(renderer_, target);
  SDL_RenderSetClipRect(renderer_, nullptr);
  const Color bg = options.background;
  SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
  // Clamped before narrowing, since 256 would wrap to 0 in a Uint8.
  SDL_SetRenderDrawColor(renderer_, static_cast<Uint8>(std::clamp(bg.r, 0, 255)),
                         static_cast<Uint8>(std::clamp(bg.g, 0, 255)), static_cast<Uint8>(std::clamp(bg.b, 0, 255)), 255);
  SDL_RenderClear(renderer_);
  // The object is drawn where its parent puts it, then the whole is moved so its bounds start
  // at the picture's corner.
  const Transform local = Transform::make(object.x, object.y, object.rotation, object.xScale, object.yScale);
  // The world transform includes the object's own placement; multiplying by the inverse of that
  // leaves only what its ancestors contribute, and the painter adds the object's own part again.
  const Transform parentToContent = object.worldTransform() * local.inverse();
  // Moves the bounds' corner to the origin in scaled pixels: with xMin 50 and scale 2 the shift is
  // -100, so content x 50 lands on pixel 0.
  const Transform toPicture = Transform{scale, 0, 0, scale, -bounds.xMin * scale, -bounds.yMin * scale};
  painter_->paint(object, toPicture * parentToContent, scale, lastTime_);
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 24, SDL_PIXELFORMAT_RGB24);
  bool ok = s && SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGB24, s->pixels, s->pitch) == 0;
  // The pixels are read while the texture is still the target. The window is made the target again
  // before the texture is destroyed, also when reading failed, or later frames would not reach the
  // screen.
  SDL_SetRenderTarget(renderer_, nullptr);
  SDL_DestroyTexture(target);
  if (ok) ok = IMG_SaveJPG(s, file.string().c_str(), std::clamp(options.quality, 1, 100)) == 0;
  if (!ok) SDL_Log("capture '%s' failed: %s", file.string().c_str(), SDL_GetError());
  if (s) SDL_FreeSurface(s);
  return ok;
}

// Once set, the clock advances with game time, not real time. Set to 1000 s at game time 250.7 ms,
// it reads 1000999 at 1250.2 ms, as the elapsed 999.5 is floored.
std::int64_t SdlBackend::wallClockMs() {
  if (wallBaseMs_) {
    const double game = platform_ ? platform_->timeMs() : 0;
    return *wallBaseMs_ + static_cast<std::int64_t>(std::floor(game - wallBaseGameMs_));
  }
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

void SdlBackend::setWallClock(std::int64_t epochSeconds) {
  wallBaseMs_ = epochSeconds * 1000;
  wallBaseGameMs_ = platform_ ? platform_->timeMs() : 0;
}

// The offset is looked up for the given moment, so a summer date and a winter date can differ. A
// fixed utcOffset_ overrides it, and a failed conversion counts as UTC.
int SdlBackend::utcOffsetSeconds(std::int64_t epochSeconds) {
  if (utcOffset_) return *utcOffset_;
  const std::time_t t = static_cast<std::time_t>(epochSeconds);
  std::tm local{};
  if (!localtime_r(&t, &local)) return 0;
  return static_cast<int>(local.tm_gmtoff);
}

Point SdlBackend::windowToContent(double wx, double wy) const {
  // Mouse positions are in window points; the renderer draws in pixels (more of them on HiDPI).
  int winW = 1;
  int winH = 1;
  if (window_) SDL_GetWindowSize(window_, &winW, &winH);
  const Letterbox box = letterbox();
  // In a window 800 points wide with 1600 output pixels, x 400 becomes pixel 800 before the bars
  // and scale are taken out. The lower limit of 1 prevents a division by zero.
  return box.toContent(Point{wx * box.outputW / std::max(winW, 1), wy * box.outputH / std::max(winH, 1)});
}

// Takes content units and returns whether something took the touch. An open dialog swallows all
// touches, even those that choose no button.
bool SdlBackend::touch(TouchPhase phase, double x, double y, int id) {
  if (!platform_) return false;
  if (alerts_.active()) {
    if (auto chosen = alerts_.touch(phase, Point{x, y})) {
      // The dialog goes first: answering may present the next alert in the queue at once.
      const AlertHandle handle = *alerts_.handle();
      alerts_.dismiss(handle);
      platform_->alerts().answer(handle, *chosen);
    }
    return true;
  }
  // Web views lie above the scene, as native views do.
  if (!gameFingers_.count(id) && webViews_.touch(*platform_->display().stage(), phase, Point{x, y}, id)) return true;
  if (phase == TouchPhase::began) {
    // A touch that starts on a bar is not a touch of the game.
    if (!letterbox().contains(Point{x, y})) return false;
    // From now on the finger belongs to the game until it lifts: its moves skip the web views and
    // may leave the content area. A finger that began elsewhere is not in the set and is refused
    // below.
    gameFingers_.insert(id);
  } else if (!gameFingers_.count(id)) {
    return false;
  }
  // Forgotten before the event is passed on, so an alert presented by the game in response does
  // not cancel a touch that has already ended.
  if (phase == TouchPhase::ended || phase == TouchPhase::cancelled) gameFingers_.erase(id);
  return platform_->input().touch(phase, x, y, id);
}

bool SdlBackend::tap(double x, double y) {
  if (!platform_) return false;
  // Both flags are read before the ending touch, which can close the dialog and removes id 0 from
  // gameFingers_.
  const bool dialog = alerts_.active();
  const bool taken = touch(TouchPhase::began, x, y, 0);
  const bool onGame = gameFingers_.count(0) > 0;
  touch(TouchPhase::ended, x, y, 0);
  if (dialog || (taken && !onGame)) return true;  // the dialog or a web view took it
  return onGame && platform_->input().lastTapConsumed();
}

// Offers the step to the platform, then to the handler, and quits only if neither takes it.
void SdlBackend::back() {
  if (!platform_) return;
  if (platform_->back()) return;
  if (backHandler_ && backHandler_()) return;
  requestQuit();
}

void SdlBackend::suspend() {
  // Minimizing a window usually also takes its focus; the flag makes the pair pause the sound and
  // notify the game once. resume() mirrors this.
  if (suspended_) return;
  suspended_ = true;
  audio_->pauseAll();
  if (platform_) platform_->dispatchSystemEvent(SystemEvent{SystemEventType::applicationSuspend, {}});
}

void SdlBackend::resume() {
  if (!suspended_) return;
  suspended_ = false;
  audio_->resumeAll();
  if (platform_) platform_->dispatchSystemEvent(SystemEvent{SystemEventType::applicationResume, {}});
}

void SdlBackend::requestQuit() {
  // Closing the last window makes SDL send a quit event after the close event, and the game must
  // hear of the exit only once.
  if (quit_) return;
  quit_ = true;
  if (platform_) platform_->dispatchSystemEvent(SystemEvent{SystemEventType::applicationExit, {}});
}

// With a null event SDL only waits and leaves what arrived in the queue for pumpEvents().
void SdlBackend::waitEvent(int ms) { SDL_WaitEventTimeout(nullptr, ms); }

bool SdlBackend::listenForUrls(const std::string& socketPath) {
  if (urlInbox_.listen(socketPath)) return true;
  SDL_Log("app-opening URLs: %s", urlInbox_.error().c_str());
  return false;
}

// Without a platform, opened URLs and finished channels are not taken, so they wait for a later
// call.
void SdlBackend::pumpEvents() {
  SDL_Event e;
  while (SDL_PollEvent(&e)) handle(e);
  if (platform_) {
    for (std::string& url : urlInbox_.take()) {
      platform_->dispatchSystemEvent(SystemEvent{SystemEventType::applicationOpen, std::move(url)});
    }
    // Runs after the input events, so if one of them restarted a channel, an end the audio thread
    // reported for the earlier sound is dropped as stale by takeFinished().
    for (int channel : audio_->takeFinished()) platform_->audio().channelFinished(channel);
  }
}

void SdlBackend::handle(const SDL_Event& e) {
  switch (e.type) {
    case SDL_QUIT:
      requestQuit();
      break;
    case SDL_WINDOWEVENT:
      switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          requestQuit();
          break;
#ifdef __EMSCRIPTEN__
        // A page is in the background when its tab is hidden, not when it loses the keyboard.
        case SDL_WINDOWEVENT_HIDDEN:
          suspend();
          break;
        case SDL_WINDOWEVENT_SHOWN:
          resume();
          break;
#else
        case SDL_WINDOWEVENT_MINIMIZED:
        case SDL_WINDOWEVENT_FOCUS_LOST:
          suspend();
          break;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_FOCUS_GAINED:
          resume();
          break;
#endif
        case SDL_WINDOWEVENT_SIZE_CHANGED:
          if (platform_) platform_->redraw().invalidate();
          break;
        case SDL_WINDOWEVENT_EXPOSED:
          // Drawn again at once: while suspended no frame step would repaint the window.
          if (lastStage_ && renderer_) {
            if (!drawFrame(*lastStage_, lastTime_)) showFrame();
            SDL_RenderPresent(renderer_);
          }
          break;
        default:
          break;
      }
      break;
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET:
      // The kept frame's contents are gone.
      redrawWhole();
      if (platform_) platform_->redraw().invalidate();
      break;
    case SDL_MOUSEBUTTONDOWN:
      if (e.button.button == SDL_BUTTON_LEFT && e.button.which != SDL_TOUCH_MOUSEID) {
        mouseDown_ = true;
        const Point p = windowToContent(e.button.x, e.button.y);
        touch(TouchPhase::began, p.x, p.y, 0);
      }
      break;
    case SDL_MOUSEWHEEL:
      if (platform_ && e.wheel.which != SDL_TOUCH_MOUSEID && !alerts_.active()) {
        // Away from the user shows what lies above, as a finger dragging down does.
        const double notches = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.preciseY : e.wheel.preciseY;
        const Point p = windowToContent(e.wheel.mouseX, e.wheel.mouseY);
        platform_->input().wheel(p.x, p.y, notches * wheelStep);
      }
      break;
    case SDL_MOUSEMOTION:
      if (mouseDown_ && e.motion.which != SDL_TOUCH_MOUSEID) {
        const Point p = windowToContent(e.motion.x, e.motion.y);
        touch(TouchPhase::moved, p.x, p.y, 0);
      }
      break;
    case SDL_MOUSEBUTTONUP:
      if (e.button.button == SDL_BUTTON_LEFT && mouseDown_ && e.button.which != SDL_TOUCH_MOUSEID) {
        mouseDown_ = false;
        const Point p = windowToContent(e.button.x, e.button.y);
        touch(TouchPhase::ended, p.x, p.y, 0);
      }
      break;
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
      // Finger positions are 0..1 across the window.
      const Letterbox box = letterbox();
      const Point p = box.toContent(Point{e.tfinger.x * box.outputW, e.tfinger.y * box.outputH});
      const auto key = static_cast<std::int64_t>(e.tfinger.fingerId);
      if (e.type == SDL_FINGERDOWN) {
        int id = 1;
        while (std::any_of(fingerIds_.begin(), fingerIds_.end(), [&](const auto& kv) { return kv.second == id; })) ++id;
        fingerIds_[key] = id;
        touch(TouchPhase::began, p.x, p.y, id);
      } else if (auto it = fingerIds_.find(key); it != fingerIds_.end()) {
        const int id = it->second;
        if (e.type == SDL_FINGERUP) fingerIds_.erase(it);
        touch(e.type == SDL_FINGERUP ? TouchPhase::ended : TouchPhase::moved, p.x, p.y, id);
      }
      break;
    }
    case SDL_KEYDOWN:
      if (!e.key.repeat && (e.key.keysym.sym == SDLK_ESCAPE || e.key.keysym.sym == SDLK_AC_BACK)) back();
      break;
    default:
      break;
  }
}

}  // namespace velmora::engine::sdl
