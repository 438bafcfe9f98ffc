#include "figure_art.h"

#include <algorithm>

#include "figure.h"
#include "style.h"
#include "svg.h"

namespace artgen {

namespace {

// Where she stands in her picture. Home and the level-up panel both put the picture's bottom at
// H - 80 (the picture's y is the screen's minus 156). At home the speech bubble covers the screen
// from H - 400 (580 of the picture) to 740, and the bottom ad slots start at 926 of the screen
// (770 of the picture); the level-up panel starts at 688 of the screen (532 of the picture).
// So the floor of the picture is at 760, between the bubble and the ads, and the grown stages
// stand on it with their outfit from the chin down above the panel; the young stages, whose face
// would fall into the bubble, stand on a side table whose top (520) keeps all of them above both.
constexpr double kAvatarHeight = 900, kAvatarFloor = 760, kTableTop = 520;
constexpr int kFirstFloorStage = 7;

std::string pedestal(double top, double cx, double width) {
  const double bottom = kAvatarFloor, lift = bottom - top;
  std::string o;
  o += ellipse(cx, bottom, width * 0.62, 12, {"#000000", "", 0, "opacity=\"0.12\""});
  if (lift < 70) {  // a plump floor cushion
    const double w = std::min(140.0, width * 0.4);
    o += path("M" + num(cx - w) + " " + num(bottom - 6) + " Q" + num(cx - w - 10) + " " + num(top + 4) + " " + num(cx - w * 0.6) + " " +
                  num(top) + " L" + num(cx + w * 0.6) + " " + num(top) + " Q" + num(cx + w + 10) + " " + num(top + 4) + " " +
                  num(cx + w) + " " + num(bottom - 6) + " Q" + num(cx) + " " + num(bottom + 8) + " " + num(cx - w) + " " +
                  num(bottom - 6) + " Z",
              {colour::lavender, colour::ink, kOutline});
    o += ellipse(cx, top + 4, w * 0.8, std::max(4.0, lift * 0.12), {shade(colour::lavender, 1.2)});
    o += circle(cx, top + lift * 0.5, 5, {colour::lavenderDeep});
    return o;
  }
  // A round side table: top, a cloth with a scalloped hem, one turned leg and its foot.
  const double rx = width * 0.5, ry = 22;
  o += ellipse(cx, bottom - 8, rx * 0.55, 8, {"#c9905f", colour::ink, kThinOutline});
  o += rect(cx - 16, top + 40, 32, lift - 46, 10, {"#e0b07a", colour::ink, kThinOutline});
  o += ellipse(cx, top + 40 + (lift - 46) * 0.45, 26, 12, {"#c9905f", colour::ink, kThinOutline});
  o += rect(cx - rx, top, rx * 2, 26, 10, {"#e0b07a", colour::ink, kOutline});
  std::string hem = "M" + num(cx - rx - 6) + " " + num(top);
  const int scallops = 6;
  hem += " L" + num(cx - rx - 6) + " " + num(top + 44);
  for (int i = 0; i < scallops; ++i) {
    const double x0 = cx - rx - 6 + (rx * 2 + 12) * i / scallops, x1 = cx - rx - 6 + (rx * 2 + 12) * (i + 1) / scallops;
    hem += " Q" + num((x0 + x1) / 2) + " " + num(top + 62) + " " + num(x1) + " " + num(top + 44);
  }
  hem += " L" + num(cx + rx + 6) + " " + num(top) + " Z";
  o += path(hem, {colour::pink, colour::ink, kThinOutline});
  o += ellipse(cx, top, rx + 6, ry, {"#fff7ee", colour::ink, kOutline});
  o += ellipse(cx, top - 2, rx * 0.8, ry * 0.55, {"#ffffff", "", 0, "opacity=\"0.7\""});
  return o;
}

}  // namespace

double avatarGround(int stage) { return stage < kFirstFloorStage ? kTableTop : kAvatarFloor; }

// Her height in the growth pictures: the growth table's heights squeezed into the room the table
// top (up to 500) and the floor (560 to 745) leave under the picture's top edge.
Look avatarLook(int stage) {
  Look look = stageLook(stage);
  const double young = stageLook(1).height, lastYoung = stageLook(kFirstFloorStage - 1).height;
  const double grown = stageLook(kFirstFloorStage).height, tallest = stageLook(16).height;
  if (stage < kFirstFloorStage)
    look.height = young + (look.height - young) * (500 - young) / (lastYoung - young);
  else
    look.height = 560 + (look.height - grown) * (745 - 560) / (tallest - grown);
  return look;
}

namespace {

std::string avatar(int stage) {
  Svg svg(440, kAvatarHeight);
  const Look look = avatarLook(stage);
  const double ground = avatarGround(stage);
  if (ground < kAvatarFloor)
    svg.add(pedestal(ground, 220, std::max(180.0, look.height * 0.62)));
  else
    svg.add(ellipse(220, kAvatarFloor, 120, 12, {"#000000", "", 0, "opacity=\"0.12\""}));
  svg.add(drawPerson(look, 220, ground));
  return svg.str();
}

// The portrait of a growth stage in its album cell: a tinted ground and her head and shoulders.
std::string portrait(int stage) {
  Svg svg(260, 300);
  const Look look = stageLook(stage);
  svg.def(linearGradient("ground", 0, 0, 0, 1, {{0, shade(look.main, 1.5)}, {1, shade(look.accent, 1.35)}}));
  svg.add(rect(0, 0, 260, 300, 16, {"url(#ground)"}));
  for (int i = 0; i < 6; ++i) svg.add(circle(30 + 42 * i, 30 + (i % 2) * 22, 6, {"#ffffff", "", 0, "opacity=\"0.6\""}));
  svg.add(drawBust(look, 0, 10, 260, 290, "portrait", 1.6));
  svg.add(label(28, 48, std::to_string(stage), 30, "#ffffff", shade(look.accent, 0.8), "middle"));
  return svg.str();
}

Look playerLook() {
  Look l;
  l.height = 136;
  l.headRatio = 0.42;
  l.shoulders = 0.72;
  l.male = true;
  l.hairStyle = Hair::Spiky;
  l.hair = "#5a3a2e";
  l.eyes = "#5a3a2e";
  l.outfit = Outfit::Hoodie;
  l.main = "#8fcaf0";
  l.look = -0.7;
  l.mood = Mood::Smile;
  return l;
}

std::string player(int frame) {
  Look l = playerLook();
  if (frame == 2) l.step = true;
  if (frame == 3) {
    l.arms = Arms::Up;
    l.mood = Mood::Happy;
  }
  if (frame == 4) {
    l.arms = Arms::Cheer;
    l.mood = Mood::Radiant;
  }
  Svg svg(120, 160);
  svg.add(drawPerson(l, 60, 154));
  return svg.str();
}

Look helperLook() {
  Look l;
  l.height = 186;
  l.headRatio = 0.38;
  l.shoulders = 0.8;
  l.male = true;
  l.hairStyle = Hair::Short;
  l.hair = "#3d2c2a";
  l.outfit = Outfit::Delivery;
  l.main = "#7cc8a0";
  l.cap = true;
  l.look = -0.7;
  l.mood = Mood::Smile;
  l.arms = Arms::Carry;
  return l;
}

std::string helper(const std::string& frame) {
  Look l = helperLook();
  if (frame == "move2") l.step = true;
  if (frame == "wait2") {
    l.arms = Arms::Wave;
    l.mood = Mood::Happy;
  }
  Svg svg(160, 200);
  svg.add(drawPerson(l, 80, 196));
  return svg.str();
}

}  // namespace

Look deliveryBoyLook() { return helperLook(); }
Look playerFigureLook() { return playerLook(); }

std::optional<std::string> drawFigurePicture(const Picture& picture) {
  if (auto n = numberAfter(picture.path, "Images/avatar/")) return avatar(*n);
  if (auto n = numberAfter(picture.path, "Images/album/avatar/unlock/")) return portrait(*n);
  if (auto n = numberAfter(picture.path, "Images/charge/player/")) return player(*n);
  const std::string helperPrefix = "Images/charge/helper/";
  if (picture.path.rfind(helperPrefix, 0) == 0) {
    return helper(picture.path.substr(helperPrefix.size(), picture.path.size() - helperPrefix.size() - 4));
  }
  return std::nullopt;
}

}  // namespace artgen
