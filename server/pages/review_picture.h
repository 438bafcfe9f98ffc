// The built-in picture of the game's review prompt: a framed card with stars and a button band where
// the prompt's invisible "review" touch area lies (80 above the bottom edge). Drawn in code so the
// server needs no asset folder; an operator's own picture replaces it through `assets_dir`.
#pragma once

#include <string>

namespace velmora::server {

inline constexpr int kReviewPictureWidth = 560;
inline constexpr int kReviewPictureHeight = 700;

/// The picture as JPEG bytes. Throws std::runtime_error if encoding fails.
std::string renderReviewPicture();

}  // namespace velmora::server
