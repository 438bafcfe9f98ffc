#include "ad_art.h"

#include "figure.h"
#include "style.h"
#include "svg.h"

namespace artgen {

namespace {

// The key art of each game in a 240 × 240 box at (x, y): what its ads are about.
std::string keyArt(int game, double x, double y) {
  std::string o;
  auto at = [&](double dx, double dy) { return "translate(" + num(x + dx) + " " + num(y + dy) + ")"; };
  if (game == 1) {
    // Velmora: her face in a heart-strewn pink frame.
    o += rect(x, y, 240, 240, 36, {colour::pink, colour::ink, kOutline});
    for (int i = 0; i < 5; ++i) o += path(heartPath(x + 28 + 46 * i, y + 28 + (i % 2) * 12, 18), {"#ffffff", "", 0, "opacity=\"0.6\""});
    Look look = stageLook(6);
    look.mood = Mood::Smile;
    o += drawBust(look, x + 20, y + 36, 200, 204, "ad" + std::to_string(static_cast<int>(x)) + "_" + std::to_string(static_cast<int>(y)), 1.0);
    o += path(heartPath(x + 204, y + 200, 34), {colour::pinkDeep, colour::ink, kThinOutline});
    return o;
  }
  if (game == 2) {
    // Cat-food battle: a round cat peeking over a can.
    o += rect(x, y, 240, 240, 36, {colour::butter, colour::ink, kOutline});
    o += group(path("M44 118 L62 54 L104 96 Z M196 118 L178 54 L136 96 Z", {colour::peach, colour::ink, kOutline}), at(0, 0));
    o += group(ellipse(120, 128, 84, 68, {colour::peach, colour::ink, kOutline}), at(0, 0));
    o += group(circle(90, 120, 9, {colour::ink}) + circle(150, 120, 9, {colour::ink}) +
                   path("M112 142 Q120 150 128 142", {"none", colour::ink, 4}) +
                   line(40, 136, 78, 140, colour::ink, 3) + line(162, 140, 200, 136, colour::ink, 3),
               at(0, 0));
    o += group(rect(52, 166, 136, 62, 14, {colour::sky, colour::ink, kOutline}) +
                   rect(52, 180, 136, 20, 0, {colour::skyDeep}) + label(120, 216, "猫罐头", 22),
               at(0, 0));
    return o;
  }
  // Starlit post office: a letter flying over a night sky.
  o += rect(x, y, 240, 240, 36, {"#3d3a73", colour::ink, kOutline});
  for (int i = 0; i < 9; ++i) {
    o += path(starPath(x + 24 + (i * 53) % 200, y + 24 + (i * 37) % 110, i % 3 == 0 ? 12 : 7, i % 3 == 0 ? 5 : 3),
              {colour::butter});
  }
  o += circle(x + 190, y + 52, 26, {"#fff3c4", colour::ink, kThinOutline});
  o += group(rect(46, 120, 148, 96, 10, {colour::paper, colour::ink, kOutline}) +
                 path("M46 124 L120 176 L194 124", {"none", colour::ink, kOutline}) +
                 path(heartPath(120, 194, 20), {colour::coral, colour::ink, 2}),
             at(0, 0));
  return o;
}

const char* const kTitles[] = {"Velmora 前女友养成", "猫罐头大作战", "星空邮局"};
const std::string kColours[] = {colour::pinkDeep, colour::goldDeep, colour::lavenderDeep};

}  // namespace

std::optional<std::string> drawAdPicture(const Picture& picture) {
  for (int game = 1; game <= 3; ++game) {
    const std::string stem = "Ads/game-" + std::to_string(game);
    if (picture.path == stem + "-icon.png") {
      Svg svg(240, 240);
      svg.add(keyArt(game, 0, 0));
      return svg.str();
    }
    if (picture.path == stem + "-banner.png") {
      // The wide picture of the interstitial, the wall and the affiliate cards: key art, title, a
      // ribbon of the game's colour.
      Svg svg(540, 230);
      svg.add(rect(2, 2, 536, 226, 28, {colour::cream, colour::ink, kOutline}));
      svg.add(rect(250, 150, 270, 56, 28, {kColours[game - 1], colour::ink, kThinOutline}));
      svg.add(label(385, 188, "新游戏上线", 26));
      svg.add(group(keyArt(game, 0, 0), "translate(12 12) scale(0.85)"));
      svg.add(inkText(385, 96, kTitles[game - 1], game == 1 ? 26 : 34));
      svg.add(sparkle(500, 40, 18, colour::gold));
      return svg.str();
    }
  }
  return std::nullopt;
}

}  // namespace artgen
