#include "shop_art.h"

#include "style.h"
#include "svg.h"

namespace artgen {

namespace {

// A tin can seen slightly from above, its label carrying a fish, the pull ring on the lid; drawn on
// a 120-unit canvas so it sits inside the card's round picture frame with some air around it.
std::string catFoodCan() {
  Svg svg(120, 120);
  svg.def(linearGradient("tin", 0, 0, 1, 0,
                         {{0, "#b9b2c4"}, {0.35, "#f4f1f8"}, {0.7, "#d6d0de"}, {1, "#9f97ab"}}));
  svg.def(linearGradient("label", 0, 0, 0, 1, {{0, colour::pink}, {1, colour::pinkDeep}}));
  svg.add(ellipse(60, 104, 40, 8, {"#000000", "", 0, "opacity=\"0.18\""}));
  // Body: straight sides, a rounded bottom rim.
  const std::string body = "M22 40 L22 90 A38 11 0 0 0 98 90 L98 40 Z";
  svg.add(path(body, {"url(#tin)", colour::ink, kThinOutline}));
  // The label band between two rims.
  svg.add(path("M22 50 L22 82 A38 11 0 0 0 98 82 L98 50 A38 11 0 0 1 22 50 Z",
                {"url(#label)", colour::ink, 2.5}));
  // A fish on the label.
  svg.add(path("M42 70 C50 60 66 60 74 68 L84 61 L82 70 L84 79 L74 72 C66 80 50 80 42 70 Z",
                {"#ffffff", colour::ink, 2.5}));
  svg.add(circle(51, 68, 2.6, {colour::ink}));
  svg.add(path("M60 64 Q63 70 60 76", {"none", colour::pinkDeep, 2.2}));
  // Lid with its pull ring.
  svg.add(ellipse(60, 40, 38, 12, {"#ece8f2", colour::ink, kThinOutline}));
  svg.add(ellipse(60, 40, 30, 8.5, {"none", "#a79fb3", 2}));
  svg.add(ellipse(70, 38, 10, 4.5, {"none", colour::ink, 2.5}));
  svg.add(circle(60, 39, 2.4, {colour::ink}));
  svg.add(sparkle(100, 24, 9, colour::gold));
  svg.add(sparkle(18, 30, 6, "#ffffff"));
  return svg.str();
}

}  // namespace

std::optional<std::string> drawShopPicture(const Picture& picture) {
  if (picture.path == "Images/shop/reward_icon.png") return catFoodCan();
  return std::nullopt;
}

}  // namespace artgen
