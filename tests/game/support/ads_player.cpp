/*
 * Plays the part of a person dealing with ads. House ads are closed one at a time, either directly
 * on a host or through a runner's JSON commands, and the clock is advanced after each so that the
 * closed one is gone before the next is looked for. The web video is handled apart from that: its
 * page is fetched over a plain loopback socket and the link back into the app is cut out of the
 * HTML.
 */
#include "support/ads_player.h"

#include "game/driver/autoplay.h"
#include "game/plugin/ads.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <stdexcept>

namespace velmora::game::testing {

namespace {

// Longer than the interstitial's fade, the wall's slide and the affiliate panel's shrink.
constexpr int goneMs = 300;
// More house ads than a screen ever stacks.
constexpr int atMost = 4;

// A GET of a loopback URL ("http://127.0.0.1:PORT/…"); the body, empty on any failure.
std::string loopbackGet(const std::string& url) {
  // A URL that does not start with this prefix is a mistake in the test and throws. Network
  // failures give an empty string instead.
  const std::string prefix = "http://127.0.0.1:";
  if (url.rfind(prefix, 0) != 0) throw std::invalid_argument("not a loopback URL: " + url);
  std::size_t slash = url.find('/', prefix.size());
  // Without a slash the port runs to the end of the URL and the path becomes "/".
  if (slash == std::string::npos) slash = url.size();
  const int port = std::stoi(url.substr(prefix.size(), slash - prefix.size()));
  const std::string path = slash < url.size() ? url.substr(slash) : "/";

  int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return "";
  // Ten seconds for each receive and send, so a silent server cannot hang the test.
  timeval limit{10, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  std::string reply;
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
    // "Connection: close" makes the server end the stream, which is what ends the receive loop
    // below.
    const std::string request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
      char buffer[4096];
      ssize_t n = 0;
      while ((n = recv(fd, buffer, sizeof buffer, 0)) > 0) reply.append(buffer, static_cast<std::size_t>(n));
    }
  }
  close(fd);
  if (reply.rfind("HTTP/1.1 200", 0) != 0) return "";
  std::size_t body = reply.find("\r\n\r\n");
  return body == std::string::npos ? "" : reply.substr(body + 4);
}

}  // namespace

bool closeHouseAds(DriverHost& host) {
  bool closed = false;
  // Ends at the first pass that finds nothing to close, or after atMost passes if ads keep coming.
  for (int i = 0; i < atMost && closeHouseAd(host); ++i) {
    closed = true;
    host.advance(goneMs);
  }
  return closed;
}

bool closeNewScreensHouseAds(DriverHost& host) {
  // Both times have to pass before an interstitial can be tapped: the delay before it appears and
  // the time it takes to grow.
  host.advance(Ads::houseInterstitialDelayMs + TavikAds::interstitialGrowMs);
  return closeHouseAds(host);
}

bool closeHouseAds(DriverProcess& runner) {
  bool closed = false;
  for (int i = 0; i < atMost; ++i) {
    bool one = false;
    // One ad per pass: once a tap has succeeded, the second control is left for a later pass.
    for (const char* control : {"tavik_close", "tavik_affiliate_close"}) {
      if (!one) one = runner.send(Json{{"cmd", "tap"}, {"value", control}}.dump())["ok"] == true;
    }
    if (!one) {
      const Json views = runner.send(R"({"cmd":"webviews"})")["webviews"];
      for (const Json& view : views) {
        if (view["slot"] != "wall" || view["visible"] != true) continue;
        // A wall is closed from inside its page, so the close link is imitated by navigating to
        // the same URL with "#close" added.
        runner.send(Json{{"cmd", "navigate"}, {"id", view["id"]}, {"url", view["url"].get<std::string>() + "#close"}}.dump());
        one = true;
        break;
      }
    }
    if (!one) break;
    closed = true;
    runner.send(Json{{"cmd", "advance"}, {"ms", goneMs}}.dump());
  }
  return closed;
}

std::string watchWebVideo(const std::string& videoUrl) {
  const std::string page = loopbackGet(videoUrl);
  const std::size_t start = page.find("velmora://open?solt=");
  if (start == std::string::npos) return "";
  // The link as the page's attribute writes it: "&amp;" between the parameters.
  const std::string written = page.substr(start, page.find('"', start) - start);
  std::string back;
  for (std::size_t i = 0; i < written.size(); ++i) {
    back += written[i];
    // The "&" has just been copied, so the four characters "amp;" are skipped: "a&amp;b" becomes
    // "a&b".
    if (written.compare(i, 5, "&amp;") == 0) i += 4;
  }
  return back;
}

}  // namespace velmora::game::testing
