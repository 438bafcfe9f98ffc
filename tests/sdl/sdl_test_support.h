// Shared pieces of the desktop backend's tests: an offscreen desktop of a chosen window size,
// screenshots read back as pixels, and picture and sound fixtures written at run time.
#pragma once

#include <SDL.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include <velmora/engine/geometry.h>

#include "sdl/desktop.h"

namespace velmora::engine::sdl::test {

/// A fresh folder under the system's temporary folder, removed with the object.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

/// An offscreen desktop (software renderer) with a `w` × `h` window over a 640 × `contentH`
/// content area. VELMORA_SDL_WINDOWED=1 makes it a real window instead (the same pictures come
/// out under Xvfb).
DesktopConfig offscreenConfig(int w = 640, int h = 1136, double contentH = 1136);

/// A picture read back into memory (ARGB8888).
class Picture {
 public:
  explicit Picture(const std::filesystem::path& file);
  ~Picture();
  Picture(const Picture&) = delete;
  Picture& operator=(const Picture&) = delete;
  bool ok() const { return surface_ != nullptr; }
  int width() const { return surface_ ? surface_->w : 0; }
  int height() const { return surface_ ? surface_->h : 0; }
  Color at(int x, int y) const;
  /// Bounding box of the pixels that differ from `background` by more than `threshold` on any
  /// channel; an empty Bounds (all zero) when none do.
  Bounds inkBounds(Color background, int threshold = 40) const;

 private:
  SDL_Surface* surface_ = nullptr;
};

/// How far two pictures of the same size are apart, for golden comparisons.
struct PictureDiff {
  double mean = 0;     ///< mean of the largest channel difference per pixel
  double changed = 0;  ///< fraction of pixels off by more than 24
};
PictureDiff compare(const Picture& a, const Picture& b);

/// Takes a screenshot of the desktop's last frame and reads it back.
std::unique_ptr<Picture> grab(Desktop& desktop, const TempDir& dir, const std::string& name = "shot.png");

/// Writes a PNG of `w` × `h` whose pixels come from `colour`.
void writePng(const std::filesystem::path& file, int w, int h, const std::function<Color(int, int)>& colour);

/// Re-encodes a picture file as JPEG.
bool writeJpeg(const std::filesystem::path& jpeg, const std::filesystem::path& from);

/// Writes an MP3 of `ms` milliseconds of a quiet tone (44.1 kHz mono).
bool writeMp3(const std::filesystem::path& file, int ms);

/// True when every channel of `a` is within `tolerance` of `b`.
bool near(Color a, Color b, int tolerance = 3);

}  // namespace velmora::engine::sdl::test
