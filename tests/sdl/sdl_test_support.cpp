/*
 * Sets up configurations for offscreen desktops, turns their screenshots into pixels that tests
 * can measure and compare, and writes PNG, JPEG and MP3 fixtures to disk. Everything passes
 * through files: grab() saves a screenshot into a TempDir and loads it again as a Picture, and
 * writeJpeg() starts from a picture file that already exists. Loaded and written pictures share
 * the ARGB8888 layout, so the shifts in Picture::at() and writePng() have to stay mirror images of
 * each other. A picture that fails to load becomes an empty Picture, not an exception, which ok()
 * reports.
 */
#include "sdl_test_support.h"

#include <SDL_image.h>
#include <gtest/gtest.h>
#include <lame/lame.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <random>
#include <vector>

#include <unistd.h>

namespace velmora::engine::sdl::test {

TempDir::TempDir() {
  static std::atomic<int> counter{0};
  // The process id keeps test processes running side by side apart; the counter keeps the folders
  // of one process apart, also across threads.
  path_ = std::filesystem::temp_directory_path() /
          ("velmora-sdl-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
  std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
  // The error_code form of remove_all does not report a failed delete by throwing, which in a
  // destructor would end the whole test program.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

DesktopConfig offscreenConfig(int w, int h, double contentH) {
  DesktopConfig config;
  // The nominal height stays 1136 whatever contentH is; only the actual height follows the
  // argument.
  config.platform.device.contentHeight = 1136;
  config.platform.device.actualContentHeight = contentH;
  const char* windowed = std::getenv("VELMORA_SDL_WINDOWED");
  // Only the exact value "1" opens a real window; unset, empty or any other value stays offscreen.
  config.sdl.offscreen = !(windowed && std::string(windowed) == "1");
  config.sdl.softwareRenderer = true;
  config.sdl.launchUrls = false;
  config.sdl.windowWidth = w;
  config.sdl.windowHeight = h;
  return config;
}

Picture::Picture(const std::filesystem::path& file) {
  if (SDL_Surface* raw = IMG_Load(file.string().c_str())) {
    // One fixed format lets at() read each pixel as a single 32-bit value whatever the file's own
    // depth. The conversion makes a new surface, so the loaded one is freed here.
    surface_ = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(raw);
  }
}

Picture::~Picture() {
  if (surface_) SDL_FreeSurface(surface_);
}

Color Picture::at(int x, int y) const {
  // Reads outside the picture give transparent black, so compare() can walk one picture with the
  // other's size.
  if (!surface_ || x < 0 || y < 0 || x >= surface_->w || y >= surface_->h) return {0, 0, 0, 0};
  // The pitch counts bytes and may include padding, so the row offset is added before the cast to
  // 32-bit pixels.
  const auto* row = static_cast<const Uint8*>(surface_->pixels) + y * surface_->pitch;
  const Uint32 p = reinterpret_cast<const Uint32*>(row)[x];
  return {static_cast<int>((p >> 16) & 0xFF), static_cast<int>((p >> 8) & 0xFF), static_cast<int>(p & 0xFF),
          static_cast<int>((p >> 24) & 0xFF)};
}

Bounds Picture::inkBounds(Color bg, int threshold) const {
  // The box starts inside out, so the first differing pixel sets all four sides, and x1 is still
  // -1 when there was none.
  int x0 = width(), y0 = height(), x1 = -1, y1 = -1;
  for (int y = 0; y < height(); ++y) {
    for (int x = 0; x < width(); ++x) {
      const Color c = at(x, y);
      if (std::abs(c.r - bg.r) > threshold || std::abs(c.g - bg.g) > threshold || std::abs(c.b - bg.b) > threshold) {
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x);
        y1 = std::max(y1, y);
      }
    }
  }
  if (x1 < 0) return {};
  // The right and bottom edges are exclusive: a single pixel at (3, 5) gives 3, 5, 4, 6.
  return {static_cast<double>(x0), static_cast<double>(y0), static_cast<double>(x1 + 1), static_cast<double>(y1 + 1)};
}

std::unique_ptr<Picture> grab(Desktop& desktop, const TempDir& dir, const std::string& name) {
  const auto file = dir / name;
  if (!desktop.screenshot(file)) return nullptr;
  // VELMORA_SDL_SHOTS=<folder> keeps every screenshot, named after its test, to look at.
  if (const char* keep = std::getenv("VELMORA_SDL_SHOTS"); keep && *keep) {
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    static int n = 0;
    const std::string base = info ? std::string(info->test_suite_name()) + "." + info->name() : "shot";
    // Errors of the copy end up in ec and are ignored: keeping a picture must not fail the test
    // that took it.
    std::error_code ec;
    std::filesystem::create_directories(keep, ec);
    std::filesystem::copy_file(file, std::filesystem::path(keep) / (base + "-" + std::to_string(n++) + ".png"),
                               std::filesystem::copy_options::overwrite_existing, ec);
  }
  return std::make_unique<Picture>(file);
}

void writePng(const std::filesystem::path& file, int w, int h, const std::function<Color(int, int)>& colour) {
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
  for (int y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(s->pixels) + y * s->pitch);
    for (int x = 0; x < w; ++x) {
      const Color c = colour(x, y);
      // Color{0, 200, 0, 255} becomes 0xFF00C800. The casts come before the shifts because 255 <<
      // 24 does not fit a signed int.
      row[x] = (static_cast<Uint32>(c.a) << 24) | (static_cast<Uint32>(c.r) << 16) |
               (static_cast<Uint32>(c.g) << 8) | static_cast<Uint32>(c.b);
    }
  }
  IMG_SavePNG(s, file.string().c_str());
  SDL_FreeSurface(s);
}

bool writeJpeg(const std::filesystem::path& jpeg, const std::filesystem::path& from) {
  SDL_Surface* s = IMG_Load(from.string().c_str());
  if (!s) return false;
  const bool ok = IMG_SaveJPG(s, jpeg.string().c_str(), 95) == 0;
  SDL_FreeSurface(s);
  return ok;
}

bool writeMp3(const std::filesystem::path& file, int ms) {
  lame_global_flags* lame = lame_init();
  if (!lame) return false;
  lame_set_num_channels(lame, 1);
  lame_set_in_samplerate(lame, 44100);
  lame_set_mode(lame, MONO);
  lame_set_brate(lame, 64);
  if (lame_init_params(lame) < 0) {
    lame_close(lame);
    return false;
  }
  const int samples = 44100 * ms / 1000;
  std::vector<short> pcm(static_cast<size_t>(samples));
  for (int i = 0; i < samples; ++i) pcm[i] = static_cast<short>(3000 * std::sin(i * 2 * 3.14159265 * 440 / 44100));
  // LAME's worst case for one encode call is 1.25 times the samples plus 7200 bytes; the second
  // 7200 is room for the flush.
  std::vector<unsigned char> out(static_cast<size_t>(samples * 5 / 4 + 7200 + 7200));
  int n = lame_encode_buffer(lame, pcm.data(), pcm.data(), samples, out.data(), static_cast<int>(out.size()));
  // A negative count is an encoder error and skips the flush; otherwise the last frames go right
  // behind the bytes already written.
  if (n >= 0) n += lame_encode_flush(lame, out.data() + n, static_cast<int>(out.size()) - n);
  lame_close(lame);
  if (n <= 0) return false;
  std::ofstream f(file, std::ios::binary);
  f.write(reinterpret_cast<const char*>(out.data()), n);
  return static_cast<bool>(f);
}

bool near(Color a, Color b, int tolerance) {
  // Alpha is left out of the comparison.
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

PictureDiff compare(const Picture& a, const Picture& b) {
  PictureDiff d;
  const double n = static_cast<double>(a.width()) * a.height();
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      const Color p = a.at(x, y);
      const Color q = b.at(x, y);
      // The worst channel stands for the pixel: (10, 20, 30) against (10, 50, 35) counts as 30,
      // which also passes the limit of 24 for a changed pixel.
      const int m = std::max({std::abs(p.r - q.r), std::abs(p.g - q.g), std::abs(p.b - q.b)});
      d.mean += m / n;
      if (m > 24) d.changed += 1 / n;
    }
  }
  return d;
}

}  // namespace velmora::engine::sdl::test
