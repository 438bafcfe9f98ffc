// The pictures of the server's ad pages: key art of our games drawn by the art generator, built into
// the server and written into the pages as data URLs (the pages need no second request, and the
// server no asset folder).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::server {

struct EmbeddedPicture {
  const char *name;  // "game-1-icon", "game-1-banner", …
  const unsigned char *png;
  std::size_t size;
};

/// Every built-in picture (generated at build time).
const std::vector<EmbeddedPicture> &embeddedAdPictures();

/// "data:image/png;base64,…" of the named picture; empty when there is none of that name.
const std::string &adPictureDataUrl(std::string_view name);

}  // namespace velmora::server
