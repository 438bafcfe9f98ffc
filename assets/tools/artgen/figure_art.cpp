#include "figure_art.h"

#include "figure.h"
#include "style.h"
#include "svg.h"

namespace artgen {

namespace {

std::string avatar(int stage) {
  Svg svg(440, 900);
  svg.add(drawPerson(stageLook(stage), 220, 884));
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
