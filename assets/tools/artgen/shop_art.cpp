#include "shop_art.h"

#include "figure.h"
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

// The shop panel, 600 x 900, centred on the screen: the offers scroll over its middle (screen y 200
// to H - 200); below them 小蔓 promises more to come, and the back button sits 30 above the bottom.
std::string shopPanel() {
  Svg svg(600, 900);
  svg.add(panel(svg, 0, 20, 600, 880, "商店", colour::butter));
  svg.add(inkText(300, 150, "完成任务，免费获得回复饮料！", 22, "middle", colour::goldDeep));
  svg.add(line(60, 520, 540, 520, colour::line, 3, "stroke-dasharray=\"2 8\""));
  svg.add(inkText(300, 580, "更多好礼，敬请期待！", 24, "middle", colour::grey80));
  Look look = stageLook(8);
  look.mood = Mood::Smile;
  svg.def("<clipPath id=\"shop-frame\"><circle cx=\"300\" cy=\"700\" r=\"86\"/></clipPath>");
  svg.add(circle(300, 700, 88, {colour::cream, colour::ink, kThinOutline}));
  svg.add(group(drawBust(look, 210, 610, 180, 180, "shop-face", 0.95), "", "clip-path=\"url(#shop-frame)\""));
  svg.add(circle(300, 700, 88, {"none", colour::ink, kThinOutline}));
  svg.add(sparkle(196, 636, 12, colour::gold));
  svg.add(path(heartPath(404, 640, 18), {colour::pinkDeep, colour::ink, 2.5}));
  svg.add(button(180, 834, 240, 62, colour::lavenderDeep, "返回", 28));
  return svg.str();
}

// The reward card, 600 x 220: the offer's round picture frame centred at (60, 125), the title's
// place at (130, 80), the price plate centred at (405, 115) with room around a 180-wide price, and
// the claim button centred at (410, 176) over the card's touch area.
std::string rewardCard() {
  Svg svg(600, 220);
  svg.add(plate(4, 4, 592, 212, 28, colour::cream));
  svg.add(rect(4, 4, 592, 212, 28, {"none", colour::gold, 3, "stroke-dasharray=\"2 9\""}));
  svg.add(circle(60, 125, 52, {"#ffffff", colour::ink, kThinOutline}));
  svg.add(rect(296, 86, 218, 56, 28, {"#ffffff", colour::ink, 2.5}));
  svg.add(button(310, 146, 200, 62, colour::pinkDeep, "领取", 30));
  return svg.str();
}

}  // namespace

std::optional<std::string> drawShopPicture(const Picture& picture) {
  if (picture.path == "Images/shop/reward_icon.png") return catFoodCan();
  if (picture.path == "Images/shop/reward.png") return rewardCard();
  if (picture.path == "Images/shop/popup.png") return shopPanel();
  return std::nullopt;
}

}  // namespace artgen
