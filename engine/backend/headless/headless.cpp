// The headless backend keeps books instead of drawing, so tests and the headless runner can
// play the game deterministically: a virtual clock, an inspectable tree, scripted input, and
// records of every sound, URL, alert and capture.

#include "velmora/engine/headless.h"

#include <cmath>

#include "solid_jpeg.h"
#include "velmora/engine/storage.h"

namespace velmora::engine {

// Implements a backend that records what the engine asks of it, and the driver that owns the
// platform and moves it. The driver's advance calls turn time into whole frames and step the
// platform through runFrame; the backend's present counts the objects and tells the audio module
// which channels have ended. Records carry the platform's virtual time, not real time. The find,
// info and dump methods read the live display tree, while touches, alert answers and web view
// events are fed into the same platform.
std::string_view audioActionName(AudioRecord::Action action) {
  switch (action) {
    case AudioRecord::Action::load: return "load";
    case AudioRecord::Action::play: return "play";
    case AudioRecord::Action::stop: return "stop";
    case AudioRecord::Action::fadeOut: return "fadeOut";
    case AudioRecord::Action::volume: return "volume";
  }
  return "?";
}

namespace {

// Counts the object itself and everything below it: a group with two leaves gives 3.
std::size_t countObjects(const DisplayObject& o) {
  std::size_t n = 1;
  if (const auto* g = dynamic_cast<const Group*>(&o)) {
    for (const auto& c : g->children()) n += countObjects(*c);
  }
  return n;
}

// Gives 0 until a platform is attached, so records can be made before then.
double now(const Platform* p) { return p ? p->timeMs() : 0; }

}  // namespace

HeadlessBackend::HeadlessBackend() = default;

void HeadlessBackend::attach(Platform& platform) { platform_ = &platform; }

void HeadlessBackend::present(const Group& stage, const FrameInfo& frame) {
  ++frames_;
  // The stage itself is not counted.
  lastObjects_ = countObjects(stage) - 1;
  if (!platform_) return;
  // Sounds have no length here: a one-shot ends at the next frame, a fade when its time is up.
  auto ending = std::move(oneShots_);
  // A moved-from vector has no guaranteed content, so it is emptied explicitly before new entries
  // go in.
  oneShots_.clear();
  for (auto it = fades_.begin(); it != fades_.end();) {
    if (it->second <= frame.time) {
      ending.push_back(it->first);
      it = fades_.erase(it);
    } else {
      ++it;
    }
  }
  // Reported last, from a separate list: if a finished channel starts another sound, playSound
  // changes oneShots_ and fades_, which must not be under iteration then. The new sound ends at a
  // later frame.
  for (int ch : ending) platform_->audio().channelFinished(ch);
}

TextLayout HeadlessBackend::measureText(const TextStyle& style, std::string_view text, double wrapWidth) {
  return headlessLayout(text, style.fontSize, wrapWidth);
}

int HeadlessBackend::loadSound(const std::filesystem::path& file) {
  sounds_.push_back(file.string());
  audio_.push_back({.action = AudioRecord::Action::load, .file = file.string(), .time = now(platform_)});
  // Ids start at 1, the size after the push; playSound subtracts 1 to index.
  return static_cast<int>(sounds_.size());
}

void HeadlessBackend::playSound(int soundId, int channel, int loops, int fadeInMs) {
  // An id outside 1 to the number of loaded sounds is recorded with an empty file name instead of
  // being used as an index.
  const std::string file = soundId >= 1 && soundId <= static_cast<int>(sounds_.size()) ? sounds_[soundId - 1] : "";
  audio_.push_back({.action = AudioRecord::Action::play, .file = file, .channel = channel, .loops = loops,
                    .ms = fadeInMs, .time = now(platform_)});
  // A fade left from the channel's previous sound would otherwise end the new one when its time
  // came.
  std::erase_if(fades_, [channel](const auto& f) { return f.first == channel; });
  // A sound with a zero or positive loop count ends at the next frame; a negative count plays on
  // until it is stopped or faded out.
  if (loops >= 0) oneShots_.push_back(channel);
}

void HeadlessBackend::stopChannel(int channel) {
  audio_.push_back({.action = AudioRecord::Action::stop, .channel = channel, .time = now(platform_)});
  // Dropped from both lists, or present would later report an end for a channel already stopped.
  std::erase(oneShots_, channel);
  std::erase_if(fades_, [channel](const auto& f) { return f.first == channel; });
}

void HeadlessBackend::fadeOutChannel(int channel, int ms) {
  audio_.push_back({.action = AudioRecord::Action::fadeOut, .channel = channel, .ms = ms, .time = now(platform_)});
  // Keeps one deadline per channel, the latest fade's. A 500 ms fade asked for at 1000 ends at the
  // first frame at or after 1500.
  std::erase_if(fades_, [channel](const auto& f) { return f.first == channel; });
  fades_.emplace_back(channel, now(platform_) + ms);
}

void HeadlessBackend::setChannelVolume(int channel, double volume) {
  audio_.push_back({.action = AudioRecord::Action::volume, .channel = channel, .volume = volume, .time = now(platform_)});
}

bool HeadlessBackend::openURL(const std::string& url) {
  urls_.push_back(url);
  // The result is preset, and the URL is recorded whichever it is.
  return urlResult_;
}

void HeadlessBackend::presentAlert(const AlertInfo&) {}
void HeadlessBackend::dismissAlert(AlertHandle) {}
void HeadlessBackend::webViewRemoved(const WebView&) {}

bool HeadlessBackend::capture(const DisplayObject& object, const std::filesystem::path& file, const CaptureOptions& options) {
  const Bounds b = object.contentBounds();
  // Sizes round up and are at least 1, so bounds 10.2 wide give 11 pixels and an empty object
  // still gives a 1 × 1 picture.
  const int w = std::max(1, static_cast<int>(std::ceil(b.width())));
  const int h = std::max(1, static_cast<int>(std::ceil(b.height())));
  // A failed write returns before the record is made, so captures_ lists only files that were
  // written.
  if (writeFileAtomic(file, solidJpeg(w, h, options.background)) != StorageError::ok) return false;
  captures_.push_back({file, b, options});
  return true;
}

std::int64_t HeadlessBackend::wallClockMs() {
  // Wall time is the base plus the virtual time passed since it was set: a base of 1,000,000 ms
  // set at virtual 200 reads 1,001,500 at virtual 1700.5.
  return wallBaseMs_ + static_cast<std::int64_t>(std::floor(now(platform_) - wallBaseVirtual_));
}

int HeadlessBackend::utcOffsetSeconds(std::int64_t) { return utcOffset_; }

void HeadlessBackend::setWallClock(std::int64_t epochSeconds) {
  wallBaseMs_ = epochSeconds * 1000;
  // Resets the virtual origin together with the base; otherwise time already played would be added
  // to the new clock.
  wallBaseVirtual_ = now(platform_);
}

// --- driver

Headless::Headless(HeadlessConfig config) {
  // Only the platform part of config is moved away; the lines below read its other members.
  platform_ = std::make_unique<Platform>(backend_, std::move(config.platform));
  backend_.setWallClock(config.wallClock);
  backend_.setUtcOffset(config.utcOffsetSeconds);
}

Headless::~Headless() = default;

void Headless::runFrame() {
  ++frame_;
  // Frame n runs at n × 1000 / fps ms, computed from the integer count so time never drifts.
  const double fps = platform_->frameRate();
  // At 60 fps, frame 1 runs at 16.67 ms and frame 3 at exactly 50 ms.
  platform_->stepTo(static_cast<double>(frame_) * 1000.0 / fps);
}

void Headless::advance(std::int64_t ms) {
  if (ms <= 0) return;
  // The target accumulates, so time too short for a frame carries over: at 60 fps a first
  // advance(10) runs nothing, and a second reaches 20 ms and runs one frame.
  targetMs_ += ms;
  const auto fps = static_cast<std::int64_t>(std::llround(platform_->frameRate()));
  while ((frame_ + 1) * 1000 <= targetMs_ * fps) runFrame();
}

void Headless::advanceFrames(std::int64_t frames) {
  const auto fps = static_cast<std::int64_t>(std::llround(platform_->frameRate()));
  for (std::int64_t i = 0; i < frames; ++i) runFrame();
  // Moves the target up to the frames just run, rounded up to a whole millisecond: one frame at 60
  // fps gives 17. Without this, a later advance would run too few frames; max keeps a target that
  // is already ahead.
  targetMs_ = std::max(targetMs_, (frame_ * 1000 + fps - 1) / fps);
}

// Waits in real time, without running frames. Delivery comes before the check, so a request
// started by a delivered answer is waited for too, and a zero timeout still delivers once. Returns
// false if requests remain at the deadline.
bool Headless::settleNetwork(int timeoutMs) {
  Http& http = platform_->network();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    http.deliver();
    if (http.inFlight() == 0) return true;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    http.waitForCompletion(static_cast<int>(left.count()));
  }
}

// Walks depth first, parents before children, and does not test the stage itself. topmost relies
// on this order.
std::vector<DisplayObjectPtr> Headless::findAll(const std::function<bool(const DisplayObject&)>& pred) const {
  std::vector<DisplayObjectPtr> out;
  std::function<void(const Group&)> walk = [&](const Group& g) {
    for (const auto& c : g.children()) {
      if (pred(*c)) out.push_back(c);
      if (const auto* inner = dynamic_cast<const Group*>(c.get())) walk(*inner);
    }
  };
  walk(*platform_->display().stage());
  return out;
}

namespace {

// The last drawn match that can be seen, else the last drawn match.
DisplayObjectPtr topmost(const std::vector<DisplayObjectPtr>& found) {
  for (auto it = found.rbegin(); it != found.rend(); ++it) {
    if ((*it)->isVisibleInTree()) return *it;
  }
  return found.empty() ? nullptr : found.back();
}

}  // namespace

DisplayObjectPtr Headless::findByValue(std::string_view value) const {
  return topmost(findAll([&](const DisplayObject& o) { return o.value == value; }));
}

DisplayObjectPtr Headless::findByName(std::string_view name) const {
  return topmost(findAll([&](const DisplayObject& o) { return o.name == name; }));
}

DisplayObjectPtr Headless::findByText(std::string_view text) const {
  return topmost(findAll([&](const DisplayObject& o) {
    // The kind is checked first, which makes the static_cast valid.
    return o.kind() == ObjectKind::text && static_cast<const Text&>(o).text() == text;
  }));
}

DisplayObjectPtr Headless::findByImage(std::string_view path) const {
  return topmost(findAll([&](const DisplayObject& o) {
    return o.kind() == ObjectKind::image && static_cast<const Image&>(o).path == path;
  }));
}

ObjectInfo Headless::info(const DisplayObject& o) {
  ObjectInfo i;
  i.kind = o.kind();
  i.name = o.name;
  i.value = o.value;
  if (o.kind() == ObjectKind::text) i.text = static_cast<const Text&>(o).text();
  if (o.kind() == ObjectKind::image) i.image = static_cast<const Image&>(o).path;
  // This is the object's own origin in content coordinates, which need not be a corner of its
  // bounds.
  i.position = o.localToContent(Point{0, 0});
  i.bounds = o.contentBounds();
  i.visible = o.isVisibleInTree();
  i.alpha = o.worldAlpha();
  return i;
}

namespace {

double tidy(double v) {
  const double r = std::round(v * 100) / 100;  // hundredths keep dumps stable and readable
  // Turns negative zero into plain zero: -0.001 rounds to -0, which could otherwise print
  // differently and change the hash.
  return r == 0 ? 0 : r;
}

Json dumpObject(const DisplayObject& o, bool visibleOnly) {
  const ObjectInfo i = Headless::info(o);
  Json j;
  j["type"] = kindName(i.kind);
  if (!i.name.empty()) j["name"] = i.name;
  if (!i.value.empty()) j["value"] = i.value;
  j["x"] = tidy(i.position.x);
  j["y"] = tidy(i.position.y);
  j["width"] = tidy(i.bounds.width());
  j["height"] = tidy(i.bounds.height());
  j["visible"] = i.visible;
  j["alpha"] = tidy(i.alpha);
  if (!i.image.empty()) j["image"] = i.image;
  if (o.kind() == ObjectKind::text) j["text"] = i.text;
  // Only when set, so trees without embossed labels keep their shape (and hash).
  if (o.kind() == ObjectKind::text && static_cast<const Text&>(o).embossed) j["embossed"] = true;
  if (const auto* g = dynamic_cast<const Group*>(&o)) {
    Json kids = Json::array();
    for (const auto& c : g->children()) {
      // Skipping a child drops its whole subtree; the object the dump starts from is written even
      // when hidden.
      if (visibleOnly && !c->isVisibleInTree()) continue;
      kids.push_back(dumpObject(*c, visibleOnly));
    }
    j["children"] = std::move(kids);
  }
  return j;
}

}  // namespace

Json Headless::dumpTree(bool visibleOnly) const { return dumpObject(*platform_->display().stage(), visibleOnly); }

// Hashes the encoded dump, so a field added to dumpObject, or a change in its rounding, changes
// the hash of trees it touches.
std::string Headless::treeHash() const { return sha256Hex(encodeJson(dumpTree())); }

bool Headless::touch(TouchPhase phase, double x, double y, int id) { return platform_->input().touch(phase, x, y, id); }

bool Headless::tap(double x, double y) {
  Input& in = platform_->input();
  in.touch(TouchPhase::began, x, y);
  in.touch(TouchPhase::ended, x, y);
  return in.lastTapConsumed();
}

bool Headless::tap(const DisplayObjectPtr& object) {
  // A hidden object is accepted if it is marked hit-testable, but it must be on the stage.
  if (!object || (!object->isVisibleInTree() && !object->isHitTestable) || !object->isOnStage()) return false;
  const Bounds b = object->contentBounds();
  // Only the centre of the bounds is passed on, not the object.
  return tap((b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2);
}

void Headless::drag(double x0, double y0, double x1, double y1, int steps) {
  Input& in = platform_->input();
  in.touch(TouchPhase::began, x0, y0);
  // At least one step, so the division below is never by zero. Four steps from 0 to 100 move to
  // 25, 50, 75 and 100, then the touch ends there.
  steps = std::max(1, steps);
  for (int i = 1; i <= steps; ++i) {
    const double t = static_cast<double>(i) / steps;
    in.touch(TouchPhase::moved, x0 + (x1 - x0) * t, y0 + (y1 - y0) * t);
  }
  in.touch(TouchPhase::ended, x1, y1);
}

std::vector<AlertInfo> Headless::alerts() const { return platform_->alerts().pending(); }

bool Headless::answerAlert(int index) {
  const auto pending = platform_->alerts().pending();
  // A popup's turn in front: the dialogs behind it are not on screen yet.
  if (pending.empty() || platform_->alerts().turnInFront()) return false;
  return platform_->alerts().answer(pending.front().handle, index);
}

bool Headless::dismissAlert() {
  const auto pending = platform_->alerts().pending();
  if (pending.empty() || platform_->alerts().turnInFront()) return false;
  platform_->alerts().cancelAlert(pending.front().handle);
  return true;
}

std::vector<std::shared_ptr<WebView>> Headless::webViews() const {
  std::vector<std::shared_ptr<WebView>> out;
  for (const auto& o : findAll([](const DisplayObject& o) { return o.kind() == ObjectKind::webView; })) {
    // The filter above lets only web views through, so the cast needs no check.
    out.push_back(std::static_pointer_cast<WebView>(o));
  }
  return out;
}

void Headless::navigate(const std::shared_ptr<WebView>& view, std::string url, bool isLink) {
  if (!view) return;
  if (isLink) {
    view->followLink(url);
  } else {
    view->notify(UrlRequestEvent{std::move(url), UrlRequestType::other, 0, {}});
  }
}

}  // namespace velmora::engine
