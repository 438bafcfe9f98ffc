/*
 * Draws one fixed picture, the review prompt, and returns it as SVG text. drawReviewPicture
 * compares the catalogue path and gives either the finished drawing or nullopt. Shapes are added
 * from back to front, so the order of the add calls decides what covers what.
 */
#include "review_art.h"

#include "figure.h"
#include "style.h"
#include "svg.h"

namespace artgen {

namespace {

// 560 x 700 and opaque (a JPEG): the pink ground fills the corners instead of transparency.
std::string reviewPopup() {
  Svg svg(560, 700);
  svg.add(rect(0, 0, 560, 700, 0, {colour::pink}));
  // Odd rows shift right by 23, half the 46 column step, which staggers the dots.
  for (int i = 0; i < 12; ++i)
    for (int j = 0; j < 15; ++j) svg.add(circle(24 + 46 * i + (j % 2) * 23, 22 + 47 * j, 5, {"#ffffff", "", 0, "opacity=\"0.45\""}));
  svg.add(panel(svg, 14, 34, 532, 652, "五星好评", colour::pinkDeep));
  svg.add(inkText(280, 150, "喜欢这个游戏吗？", 30, "middle", colour::pinkDeep));
  Look look = stageLook(6);
  look.mood = Mood::Smile;
  svg.def("<clipPath id=\"review-frame\"><circle cx=\"280\" cy=\"272\" r=\"98\"/></clipPath>");
  svg.add(circle(280, 272, 100, {colour::cream, colour::ink, kThinOutline}));
  // The clip radius of 98 stays inside the disc's 100, and the ring added next goes over the
  // portrait's edge.
  svg.add(group(drawBust(look, 170, 172, 220, 220, "review-face", 0.95), "", "clip-path=\"url(#review-frame)\""));
  svg.add(circle(280, 272, 100, {"none", colour::ink, kThinOutline}));
  svg.add(path(heartPath(384, 190, 22), {colour::pinkDeep, colour::ink, 2.5}));
  svg.add(sparkle(170, 186, 14, colour::gold));

  for (int i = 0; i < 5; ++i) {
    svg.add(path(starPath(120 + 80 * i, 424, 32, 14), {colour::gold, colour::ink, kThinOutline}));
  }
  svg.add(inkText(280, 500, "给我们五星好评吧！", 32));
  svg.add(inkText(280, 544, "评价后回到游戏，图标上限会提升哦！", 22, "middle", colour::goldDeep));
  // The button's centre is at y 574 + 46 = 620, which is 80 above the bottom edge; the prompt's
  // touch area depends on that.
  svg.add(button(60, 574, 440, 92, colour::pinkDeep, "去评价", 40));
  return svg.str();
}

}  // namespace

std::optional<std::string> drawReviewPicture(const Picture& picture) {
  if (picture.path == "server/review_popup.jpg") return reviewPopup();
  return std::nullopt;
}

}  // namespace artgen
