// The request body exactly as the game's request layer builds it: each piece passed through its
// line-break normalisation on its own, CR LF pairs deleted from the last value, and the preamble of
// two line feeds. Tests send it so that the server is held to what the game really posts.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace velmora::server::test {

using Fields = std::vector<std::pair<std::string, std::string>>;

/// The game's line-break normalisation of one piece (LF, CR LF and LF CR each become one CR LF).
std::string normaliseLineBreaks(const std::string &piece);

std::string gameBody(const Fields &fields, const std::string &boundary);

inline const std::string kBoundary = "MPFD-0123456789abcdef0123456789abcdef01234567";

}  // namespace velmora::server::test
