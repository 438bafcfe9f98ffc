// The web pages the game opens in the system browser or in its web views: the share card and store
// landing page, our other games, the LINE hand-over, the rewarded-video countdown and the house and
// web-view ad pages. Links follow the game's web-view rules: an anchor link ("...html#close") stays in
// the view, a link to "store.php" leaves for the browser, "product" marks an affiliate offer.
#pragma once

#include <string>
#include <string_view>

namespace velmora::server {

std::string htmlEscape(std::string_view text);
/// RFC 3986 percent-encoding of everything but unreserved characters.
std::string percentEncode(std::string_view text);

/// `base` is the absolute URL of the base path (ends in '/').
std::string shareCardPage(std::string_view base);
std::string storePage(std::string_view base, std::string_view highlightProduct);
std::string linePage(std::string_view message);
/// Counts down, then navigates to `returnUrl`?solt=`solt`&hash=`hash`.
std::string videoPage(std::string_view returnUrl, std::string_view solt, std::string_view hash, long countdownSeconds);
/// Kinds: "interstitial", "wall", "affiliate", "pellow"; empty result for any other.
std::string houseAdPage(std::string_view base, std::string_view kind);
/// `icon` false: a wide banner; true: a square icon tile.
std::string webViewAdPage(std::string_view base, std::string_view slot, bool icon);
std::string errorPage(std::string_view message);

}  // namespace velmora::server
