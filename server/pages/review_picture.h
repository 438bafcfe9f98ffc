// The built-in picture of the game's review prompt: 小蔓 asking for a five-star review, with the
// store button's band where the prompt lays its invisible "review" touch area (80 above the bottom
// edge). Drawn by the art generator with the game's pictures and carried inside the server, so the
// server needs no asset folder; an operator's own picture replaces it through `assets_dir`.
#pragma once

#include <string>

namespace velmora::server {

inline constexpr int kReviewPictureWidth = 560;
inline constexpr int kReviewPictureHeight = 700;

/// The picture as JPEG bytes.
std::string renderReviewPicture();

}  // namespace velmora::server
