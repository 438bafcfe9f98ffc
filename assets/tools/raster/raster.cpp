// velmora_raster: renders one SVG source to a PNG or JPEG of an exact size for the resource folder.
// The build runs it once per picture so Ninja can show progress and redo only what changed; the file
// is written beside its final name and renamed into place, so an interrupted build never leaves a
// half-written picture that a later build would take as up to date.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

// jpeglib.h needs size_t and FILE declared before it.
#include <cairo.h>
#include <jpeglib.h>
#include <librsvg/rsvg.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

int fail(const std::string& message) {
  std::fprintf(stderr, "velmora_raster: %s\n", message.c_str());
  return 1;
}

bool endsWith(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// JPEG has no alpha: the pictures stored as JPEG are opaque backgrounds, so anything the source leaves
// transparent is laid on white rather than on black.
bool writeJpeg(cairo_surface_t* surface, const std::string& path, int quality) {
  const int width = cairo_image_surface_get_width(surface);
  const int height = cairo_image_surface_get_height(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) return false;
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  jpeg_stdio_dest(&info, out);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  jpeg_start_compress(&info, TRUE);
  std::vector<unsigned char> row(static_cast<size_t>(width) * 3);
  for (int y = 0; y < height; ++y) {
    const auto* pixels = reinterpret_cast<const uint32_t*>(data + static_cast<ptrdiff_t>(y) * stride);
    for (int x = 0; x < width; ++x) {
      // cairo keeps premultiplied ARGB: over white, each channel becomes c + (255 - a).
      const uint32_t p = pixels[x];
      const unsigned a = p >> 24;
      const unsigned r = (p >> 16) & 0xff, g = (p >> 8) & 0xff, b = p & 0xff;
      row[static_cast<size_t>(x) * 3 + 0] = static_cast<unsigned char>(r + (255 - a));
      row[static_cast<size_t>(x) * 3 + 1] = static_cast<unsigned char>(g + (255 - a));
      row[static_cast<size_t>(x) * 3 + 2] = static_cast<unsigned char>(b + (255 - a));
    }
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return std::fclose(out) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) return fail("usage: velmora_raster SOURCE.svg OUTPUT.(png|jpg) WIDTH HEIGHT");
  const std::string source = argv[1];
  const std::string output = argv[2];
  const int width = std::atoi(argv[3]);
  const int height = std::atoi(argv[4]);
  if (width <= 0 || height <= 0 || width > 8192 || height > 16384)
    return fail("size " + std::string(argv[3]) + " x " + argv[4] + " is not a picture size (1..8192 x 1..16384)");
  const bool jpeg = endsWith(output, ".jpg");
  if (!jpeg && !endsWith(output, ".png")) return fail("output " + output + " must end in .png or .jpg");

  GError* error = nullptr;
  RsvgHandle* handle = rsvg_handle_new_from_file(source.c_str(), &error);
  if (handle == nullptr) {
    const std::string why = error != nullptr ? error->message : "unknown error";
    if (error != nullptr) g_error_free(error);
    return fail("cannot read " + source + ": " + why);
  }
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cairo_t* cr = cairo_create(surface);
  const RsvgRectangle viewport{0.0, 0.0, static_cast<double>(width), static_cast<double>(height)};
  const bool drawn = rsvg_handle_render_document(handle, cr, &viewport, &error);
  cairo_destroy(cr);
  g_object_unref(handle);
  if (!drawn) {
    const std::string why = error != nullptr ? error->message : "unknown error";
    if (error != nullptr) g_error_free(error);
    cairo_surface_destroy(surface);
    return fail("cannot render " + source + ": " + why);
  }
  cairo_surface_flush(surface);

  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(output).parent_path(), ec);
  const std::string temporary = output + ".part";
  const bool written = jpeg ? writeJpeg(surface, temporary, 90)
                            : cairo_surface_write_to_png(surface, temporary.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  if (!written) {
    std::filesystem::remove(temporary, ec);
    return fail("cannot write " + output);
  }
  std::filesystem::rename(temporary, output, ec);
  if (ec) return fail("cannot move " + temporary + " to " + output + ": " + ec.message());
  return 0;
}
