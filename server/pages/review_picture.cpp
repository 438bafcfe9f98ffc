/*
 * Paints the picture pixel by pixel from simple shapes and compresses it to JPEG in memory with
 * libjpeg. renderReviewPicture() goes row by row from the top and asks pixel() for each colour,
 * and pixel() asks insideRoundedRect() and insideStar() which shape covers the point. A libjpeg
 * error comes back through onJpegError() and leaves as std::runtime_error.
 */
#include "server/pages/review_picture.h"

#include <cstdio>
#include <jpeglib.h>

#include <cmath>
#include <csetjmp>
#include <cstdlib>
#include <stdexcept>
#include <vector>

namespace velmora::server {
namespace {

struct Rgb {
  unsigned char r, g, b;
};

// Right and bottom are exclusive. The point is measured against the nearest corner centre, or
// against its own coordinate along the straight sides. With radius 40, (0, 0) is 40 and 40 away
// from (40, 40), and 3200 > 1600 puts it outside; (40, 0) gives exactly 1600 and is inside.
bool insideRoundedRect(int x, int y, int left, int top, int right, int bottom, int radius) {
  if (x < left || x >= right || y < top || y >= bottom) return false;
  int cx = x < left + radius ? left + radius : (x >= right - radius ? right - radius - 1 : x);
  int cy = y < top + radius ? top + radius : (y >= bottom - radius ? bottom - radius - 1 : y);
  int dx = x - cx, dy = y - cy;
  return dx * dx + dy * dy <= radius * radius;
}

struct Star {
  double px[10], py[10];
  // Corners alternate between the outer and the inner radius every 36 degrees, starting straight
  // up because y grows downwards: the star at (80, 300) has its first tip at (80, 258).
  Star(double cx, double cy, double outer) {
    constexpr double kPi = 3.14159265358979323846;
    for (int i = 0; i < 10; ++i) {
      double r = i % 2 == 0 ? outer : outer * 0.45;
      double a = -kPi / 2 + i * kPi / 5;
      px[i] = cx + r * std::cos(a);
      py[i] = cy + r * std::sin(a);
    }
  }
};

// A five-pointed star as a point-in-polygon test on its ten corners.
bool insideStar(double x, double y, const Star &star) {
  const double *px = star.px, *py = star.py;
  bool inside = false;
  for (int i = 0, j = 9; i < 10; j = i++) {
    // Each edge crossed to the right of the point flips the result, so an odd count means inside.
    // The first test also rules out a division by zero, as it holds only when the edge's ends
    // differ in y.
    if ((py[i] > y) != (py[j] > y) && x < (px[j] - px[i]) * (y - py[i]) / (py[j] - py[i]) + px[i]) inside = !inside;
  }
  return inside;
}

Rgb pixel(int x, int y) {
  const int w = kReviewPictureWidth, h = kReviewPictureHeight;
  Rgb c{255, 245, 248};
  // The shapes are tested in turn and the first hit wins, so this order decides what covers what.
  // JPEG has no transparency, so the corners outside the frame turn black.
  if (!insideRoundedRect(x, y, 0, 0, w, h, 40)) return Rgb{0, 0, 0};
  if (!insideRoundedRect(x, y, 10, 10, w - 10, h - 10, 32)) return Rgb{240, 98, 146};
  // Soft pink gradient towards the bottom.
  c.g = static_cast<unsigned char>(245 - 40 * y / h);
  c.b = static_cast<unsigned char>(248 - 20 * y / h);
  static const Star stars[] = {{80, 300, 42}, {180, 300, 42}, {280, 300, 42}, {380, 300, 42}, {480, 300, 42}};
  for (const Star &star : stars) {
    if (insideStar(x, y, star)) return Rgb{255, 193, 7};
  }
  if (insideRoundedRect(x, y, 60, 80, w - 60, 200, 24)) return Rgb{255, 255, 255};
  // The button band covers rows 560 to 679; its middle, 620, lies 80 above the bottom edge.
  if (insideRoundedRect(x, y, 60, h - 140, w - 60, h - 20, 50)) return Rgb{216, 27, 96};
  return c;
}

// libjpeg reports errors through a callback that must not return; unwinding a C++ exception through
// its C frames is not safe, so the callback jumps back to the encoder instead.
struct JpegErrors {
  // Must stay the first member: onJpegError() casts the pointer to it back to the whole struct.
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

[[noreturn]] void onJpegError(j_common_ptr cinfo) { std::longjmp(reinterpret_cast<JpegErrors *>(cinfo->err)->jump, 1); }

}  // namespace

std::string renderReviewPicture() {
  jpeg_compress_struct cinfo{};
  JpegErrors errors{};
  cinfo.err = jpeg_std_error(&errors.manager);
  errors.manager.error_exit = onJpegError;
  unsigned char *buffer = nullptr;
  unsigned long size = 0;
  std::vector<unsigned char> row(kReviewPictureWidth * 3);  // before setjmp: nothing to unwind
  // Set up before jpeg_create_compress(), which can already report an error.
  if (setjmp(errors.jump)) {
    // The output buffer is not freed here: after the jump its pointer's value is indeterminate.
    jpeg_destroy_compress(&cinfo);
    throw std::runtime_error("jpeg encoding failed");
  }
  jpeg_create_compress(&cinfo);
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = kReviewPictureWidth;
  cinfo.image_height = kReviewPictureHeight;
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 90, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    int y = static_cast<int>(cinfo.next_scanline);
    for (int x = 0; x < kReviewPictureWidth; ++x) {
      Rgb c = pixel(x, y);
      row[3 * x] = c.r;
      row[3 * x + 1] = c.g;
      row[3 * x + 2] = c.b;
    }
    JSAMPROW rows[] = {row.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  // The size is final only after jpeg_finish_compress(). The buffer was allocated by the memory
  // destination and is freed here once copied.
  std::string out(reinterpret_cast<char *>(buffer), size);
  jpeg_destroy_compress(&cinfo);
  std::free(buffer);
  return out;
}

}  // namespace velmora::server
