#pragma once
/// \file
/// Natural size of a picture file, read from the PNG IHDR chunk or the JPEG SOF marker, so every
/// backend agrees on image sizes without decoding pixels.

#include <filesystem>
#include <optional>
#include <string_view>

namespace velmora::engine {

struct ImageSize {
  int width = 0;
  int height = 0;
};

/// nullopt when the file is missing, unreadable, or not a PNG/JPEG.
std::optional<ImageSize> readImageSize(const std::filesystem::path& file);
/// The same from bytes already in memory.
std::optional<ImageSize> parseImageSize(std::string_view bytes);

}  // namespace velmora::engine
