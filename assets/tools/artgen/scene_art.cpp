#include "scene_art.h"

#include <cmath>
#include <functional>

#include "figure.h"
#include "style.h"
#include "svg.h"

namespace artgen {

namespace {

// Backgrounds stay soft and low in contrast in the middle of the screen, where the potions wander.
constexpr double W = 640, H = 1136;

std::string sky(Svg& svg, const std::string& id, const std::string& top, const std::string& bottom, double height = H) {
  svg.def(linearGradient(id, 0, 0, 0, 1, {{0, top}, {1, bottom}}));
  return rect(0, 0, W, height, 0, {"url(#" + id + ")"});
}

std::string cloud(double x, double y, double s, double opacity = 0.9) {
  const Paint p{"#ffffff", "", 0, "opacity=\"" + num(opacity) + "\""};
  std::string o;
  o += group(ellipse(0, 0, 60, 26, {"#ffffff"}) + circle(-28, -14, 26, {"#ffffff"}) + circle(12, -24, 32, {"#ffffff"}) +
                 circle(40, -8, 22, {"#ffffff"}),
             "translate(" + num(x) + " " + num(y) + ") scale(" + num(s) + ")", "opacity=\"" + num(opacity) + "\"");
  (void)p;
  return o;
}

std::string tree(double x, double ground, double s, const std::string& leaves) {
  std::string o;
  o += rect(x - 12 * s, ground - 110 * s, 24 * s, 110 * s, 8 * s, {"#c9905f", colour::ink, kThinOutline});
  o += circle(x, ground - 150 * s, 62 * s, {leaves, colour::ink, kThinOutline});
  o += circle(x - 44 * s, ground - 118 * s, 40 * s, {leaves, colour::ink, kThinOutline});
  o += circle(x + 46 * s, ground - 120 * s, 42 * s, {leaves, colour::ink, kThinOutline});
  o += circle(x - 20 * s, ground - 172 * s, 14 * s, {"#ffffff", "", 0, "opacity=\"0.35\""});
  return o;
}

std::string house(double x, double ground, double w, double h, const std::string& wall, const std::string& roof,
                  bool snow = false) {
  std::string o;
  o += rect(x, ground - h, w, h, 6, {wall, colour::ink, kThinOutline});
  o += path("M" + num(x - 14) + " " + num(ground - h + 4) + " L" + num(x + w / 2) + " " + num(ground - h - w * 0.45) +
                " L" + num(x + w + 14) + " " + num(ground - h + 4) + " Z",
            {roof, colour::ink, kThinOutline});
  if (snow) {
    o += path("M" + num(x - 14) + " " + num(ground - h + 4) + " L" + num(x + w / 2) + " " + num(ground - h - w * 0.45) +
                  " L" + num(x + w + 14) + " " + num(ground - h + 4) + " Q" + num(x + w * 0.75) + " " +
                  num(ground - h - w * 0.12) + " " + num(x + w / 2) + " " + num(ground - h - w * 0.2) + " Q" +
                  num(x + w * 0.25) + " " + num(ground - h - w * 0.1) + " " + num(x - 14) + " " + num(ground - h + 4) + " Z",
              {"#ffffff", colour::ink, 2.5});
  }
  const int cols = w > 120 ? 2 : 1;
  for (int c = 0; c < cols; ++c) {
    const double wx = x + w * (cols == 1 ? 0.3 : 0.15 + 0.45 * c);
    o += rect(wx, ground - h * 0.75, w * 0.28, h * 0.28, 5, {"#fff6c8", colour::ink, 2.5});
    o += line(wx + w * 0.14, ground - h * 0.75, wx + w * 0.14, ground - h * 0.47, colour::ink, 2);
  }
  o += rect(x + w * 0.6, ground - h * 0.38, w * 0.26, h * 0.38, 6, {shade(wall, 0.7), colour::ink, 2.5});
  return o;
}

std::string floorBoards(double top, const std::string& wood) {
  std::string o = rect(0, top, W, H - top, 0, {wood});
  for (int i = 1; i < 8; ++i) o += line(0, top + i * (H - top) / 8, W, top + i * (H - top) / 8, shade(wood, 0.9), 3);
  o += rect(0, top - 14, W, 18, 0, {shade(wood, 0.8), colour::ink, kThinOutline});
  return o;
}

std::string windowPane(double x, double y, double w, double h, const std::string& skyTop, const std::string& skyBottom,
                       Svg& svg, const std::string& id) {
  std::string o;
  svg.def(linearGradient(id, 0, 0, 0, 1, {{0, skyTop}, {1, skyBottom}}));
  o += rect(x, y, w, h, 10, {"url(#" + id + ")", colour::ink, kOutline});
  o += cloud(x + w * 0.3, y + h * 0.35, 0.5);
  o += line(x + w / 2, y, x + w / 2, y + h, colour::ink, 5);
  o += line(x, y + h / 2, x + w, y + h / 2, colour::ink, 5);
  // Curtains.
  for (double side : {0.0, 1.0}) {
    const double cx = side == 0 ? x - 20 : x + w + 20;
    const double dir = side == 0 ? 1 : -1;
    o += path("M" + num(cx) + " " + num(y - 20) + " L" + num(cx + dir * 70) + " " + num(y - 20) + " Q" + num(cx + dir * 30) +
                  " " + num(y + h * 0.5) + " " + num(cx + dir * 60) + " " + num(y + h + 30) + " L" + num(cx) + " " +
                  num(y + h + 30) + " Z",
              {colour::pink, colour::ink, kThinOutline});
  }
  o += rect(x - 40, y - 30, w + 80, 16, 8, {"#c9905f", colour::ink, kThinOutline});
  return o;
}

std::string room(Svg& svg, const std::string& wall, const std::string& dots, bool home) {
  std::string o;
  o += rect(0, 0, W, H, 0, {wall});
  for (int r = 0; r < 14; ++r)
    for (int c = 0; c < 7; ++c) o += circle(46 + c * 92 + (r % 2) * 46, 40 + r * 60, 7, {dots, "", 0, "opacity=\"0.7\""});
  o += windowPane(190, 150, 260, 230, "#a6d8f7", "#e6f4ff", svg, "window");
  o += floorBoards(760, home ? "#e8c49a" : "#f0d2aa");
  o += ellipse(320, 960, 250, 80, {home ? colour::lavender : colour::mint, colour::ink, kThinOutline, "opacity=\"0.85\""});
  // Bed on the right, shelf on the left.
  o += rect(430, 640, 210, 190, 20, {"#ffffff", colour::ink, kOutline});
  o += rect(430, 700, 210, 130, 20, {home ? colour::pink : colour::sky, colour::ink, kOutline});
  o += rect(460, 650, 110, 50, 22, {"#fff7ee", colour::ink, kThinOutline});
  o += rect(20, 470, 130, 290, 10, {"#e0b07a", colour::ink, kOutline});
  for (int i = 0; i < 3; ++i) o += line(20, 560 + i * 90, 150, 560 + i * 90, colour::ink, 3);
  o += circle(60, 535, 20, {"#c9905f", colour::ink, 3});
  o += circle(48, 518, 8, {"#c9905f", colour::ink, 3});
  o += circle(72, 518, 8, {"#c9905f", colour::ink, 3});
  o += rect(95, 510, 30, 48, 4, {colour::pinkDeep, colour::ink, 3});
  o += rect(40, 600, 90, 48, 4, {colour::butter, colour::ink, 3});
  o += path(heartPath(85, 712, 40), {colour::pinkDeep, colour::ink, 3});
  // A frame on the wall.
  o += rect(490, 420, 110, 90, 8, {"#ffffff", colour::ink, kThinOutline});
  o += path(heartPath(545, 468, 40), {colour::pink});
  return o;
}

std::string park(Svg& svg) {
  std::string o = sky(svg, "sky", "#9fd6f5", "#e8f7ff");
  o += cloud(140, 160, 1.1) + cloud(480, 240, 0.9) + cloud(320, 90, 0.6);
  o += path("M0 700 Q160 600 340 660 Q500 700 640 620 L640 1136 L0 1136 Z", {"#b8e6b0", colour::ink, kThinOutline});
  o += path("M0 820 Q200 760 400 800 Q540 830 640 790 L640 1136 L0 1136 Z", {"#9fdc9a"});
  o += tree(90, 720, 1.1, "#8fd48a") + tree(560, 680, 0.9, "#a6e0a0");
  o += path("M250 1136 Q300 900 330 800 L370 800 Q380 900 430 1136 Z", {"#f5e1c0", colour::ink, kThinOutline});
  o += rect(470, 880, 150, 20, 8, {"#e0b07a", colour::ink, kThinOutline});
  o += rect(480, 900, 12, 50, 4, {"#c9905f", colour::ink, 2.5});
  o += rect(598, 900, 12, 50, 4, {"#c9905f", colour::ink, 2.5});
  o += rect(470, 846, 150, 18, 8, {"#e0b07a", colour::ink, kThinOutline});
  for (int i = 0; i < 9; ++i) {
    const double x = 30 + i * 70, y = 980 + (i % 3) * 40;
    o += circle(x, y, 10, {i % 2 ? colour::pink : colour::butter, colour::ink, 2});
    o += circle(x, y, 4, {"#ffffff"});
  }
  return o;
}

std::string town(Svg& svg) {
  std::string o = sky(svg, "sky", "#bfe3fa", "#fdf0f5");
  o += cloud(160, 130, 0.9) + cloud(500, 200, 0.7);
  const std::string walls[] = {colour::peach, colour::mint, colour::lavender, colour::pink, colour::butter};
  const std::string roofs[] = {colour::coral, colour::mintDeep, colour::lavenderDeep, colour::pinkDeep, colour::goldDeep};
  for (int i = 0; i < 5; ++i) o += house(-20 + i * 135, 760, 120, 230 + (i % 2) * 60, walls[i], roofs[i]);
  o += rect(0, 760, W, 120, 0, {"#e8e0e8", colour::ink, kThinOutline});
  for (int i = 0; i < 8; ++i) o += line(i * 90, 760, i * 90 - 30, 880, "#d0c4d0", 3);
  o += rect(0, 880, W, 256, 0, {"#c8c4d4"});
  for (int i = 0; i < 6; ++i) o += rect(20 + i * 110, 1000, 70, 14, 7, {"#ffffff", "", 0, "opacity=\"0.8\""});
  o += rect(560, 500, 14, 270, 6, {"#6d7fb3", colour::ink, kThinOutline});
  o += circle(567, 494, 26, {"#fff6c8", colour::ink, kThinOutline});
  return o;
}

std::string cafe(Svg& svg) {
  (void)svg;
  std::string o = rect(0, 0, W, H, 0, {"#fbe3c8"});
  for (int i = 0; i < 9; ++i) o += rect(i * 80, 0, 40, 700, 0, {"#f7d6b4", "", 0, "opacity=\"0.7\""});
  o += rect(60, 150, 240, 300, 10, {"#a6d8f7", colour::ink, kOutline});
  o += line(180, 150, 180, 450, colour::ink, 5);
  o += rect(370, 170, 220, 170, 10, {"#4a5a50", colour::ink, kOutline});
  o += inkText(480, 232, "菜单", 36, "middle", "#ffffff");
  o += inkText(480, 280, "草莓蛋糕 ♡", 22, "middle", "#ffe69a");
  o += inkText(480, 316, "热可可", 22, "middle", "#ffe69a");
  for (double x : {140.0, 480.0}) {
    o += line(x, 0, x, 80, colour::ink, 3);
    o += path("M" + num(x - 40) + " 120 Q" + num(x) + " 60 " + num(x + 40) + " 120 Z", {colour::butter, colour::ink, kThinOutline});
  }
  o += rect(0, 640, W, 140, 0, {"#c9905f", colour::ink, kOutline});
  o += rect(0, 620, W, 30, 8, {"#e0b07a", colour::ink, kOutline});
  o += floorBoards(790, "#e8c49a");
  for (double x : {130.0, 510.0}) {
    o += ellipse(x, 930, 110, 30, {"#ffffff", colour::ink, kThinOutline});
    o += rect(x - 10, 940, 20, 150, 6, {"#c9905f", colour::ink, kThinOutline});
    o += rect(x - 30, 880, 40, 40, 10, {"#ffffff", colour::ink, 3});
    o += path(heartPath(x - 10, 900, 16), {colour::pink});
  }
  return o;
}

std::string seaside(Svg& svg) {
  std::string o = sky(svg, "sky", "#8fd0f5", "#eaf8ff", 620);
  o += circle(500, 180, 70, {"#fff1a8", colour::ink, kThinOutline});
  o += cloud(160, 220, 1.0) + cloud(380, 120, 0.6);
  svg.def(linearGradient("sea", 0, 0, 0, 1, {{0, "#6fc4ea"}, {1, "#a6e0f5"}}));
  o += rect(0, 600, W, 300, 0, {"url(#sea)"});
  for (int r = 0; r < 5; ++r)
    for (int i = 0; i < 6; ++i)
      o += path("M" + num(20 + i * 110 + (r % 2) * 50) + " " + num(640 + r * 50) + " q20 -12 40 0", {"none", "#ffffff", 4, "opacity=\"0.8\""});
  o += path("M0 880 Q200 840 420 870 Q560 890 640 860 L640 1136 L0 1136 Z", {"#fbe6c0", colour::ink, kThinOutline});
  o += rect(120, 780, 10, 200, 4, {"#ffffff", colour::ink, 2.5});
  o += path("M20 800 Q125 700 230 800 Z", {colour::coral, colour::ink, kThinOutline});
  o += path("M90 800 Q125 720 160 800", {"none", "#ffffff", 10});
  o += path("M480 1000 q30 -40 60 0 q-30 10 -60 0 Z", {colour::pink, colour::ink, 3});
  o += path(starPath(400, 1040, 26, 12), {colour::coral, colour::ink, 3});
  return o;
}

std::string night(Svg& svg) {
  std::string o = sky(svg, "sky", "#2c3a6e", "#8a7fc0");
  for (int i = 0; i < 40; ++i) {
    const double x = std::fmod(i * 151.7, W), y = std::fmod(i * 97.3, 780);
    o += i % 5 == 0 ? sparkle(x, y, 9, "#fff6c8") : circle(x, y, 2.5, {"#ffffff", "", 0, "opacity=\"0.85\""});
  }
  o += path("M470 110 C400 120 380 230 450 270 C490 290 540 270 560 240 C490 250 440 180 470 110 Z", {"#fff1a8", colour::ink, kThinOutline});
  for (int i = 0; i < 9; ++i) {
    const double x = i * 76 - 10, h = 140 + (i * 53) % 160;
    o += rect(x, 900 - h, 70, h + 240, 4, {"#4a4f86", colour::ink, kThinOutline});
    for (int w = 0; w < 3; ++w)
      if ((i + w) % 2 == 0) o += rect(x + 14 + (w % 2) * 26, 920 - h + w * 40, 16, 20, 3, {"#ffe69a"});
  }
  o += rect(0, 1040, W, 96, 0, {"#3a3f70"});
  return o;
}

std::string school(Svg& svg) {
  std::string o = sky(svg, "sky", "#ffb38a", "#ffe3d0");
  o += circle(140, 300, 60, {"#fff0b0", "", 0, "opacity=\"0.9\""});
  o += cloud(470, 200, 0.9, 0.7);
  o += rect(80, 360, 480, 400, 8, {"#f3ece4", colour::ink, kOutline});
  o += rect(250, 290, 140, 90, 8, {"#f3ece4", colour::ink, kOutline});
  o += circle(320, 330, 30, {"#ffffff", colour::ink, kThinOutline});
  o += path("M320 312 L320 330 L334 338", {"none", colour::ink, 4});
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 5; ++c) o += rect(110 + c * 90, 400 + r * 100, 60, 60, 6, {"#bfe3fa", colour::ink, 2.5});
  o += rect(0, 760, W, 376, 0, {"#e8d8c8"});
  o += rect(40, 600, 70, 220, 6, {"#d8ccc0", colour::ink, kOutline});
  o += rect(530, 600, 70, 220, 6, {"#d8ccc0", colour::ink, kOutline});
  o += tree(40, 780, 0.9, "#ffc4d6") + tree(600, 800, 1.0, "#ffb3c7");
  for (int i = 0; i < 14; ++i) o += ellipse(std::fmod(i * 83.0, W), 820 + std::fmod(i * 41.0, 280), 7, 4, {"#ffb3c7", "", 0, "opacity=\"0.9\""});
  return o;
}

std::string snow(Svg& svg) {
  std::string o = sky(svg, "sky", "#c8d8ec", "#f4f8ff");
  o += house(10, 760, 170, 260, colour::peach, colour::coral, true);
  o += house(230, 760, 150, 320, colour::sky, colour::skyDeep, true);
  o += house(440, 760, 180, 240, colour::lavender, colour::lavenderDeep, true);
  o += path("M0 760 Q320 730 640 760 L640 1136 L0 1136 Z", {"#ffffff", colour::ink, kThinOutline});
  o += circle(520, 930, 60, {"#ffffff", colour::ink, kOutline});
  o += circle(520, 840, 42, {"#ffffff", colour::ink, kOutline});
  o += path("M520 842 L556 850 L520 856 Z", {colour::coral, colour::ink, 2});
  o += circle(506, 830, 5, {colour::ink}) + circle(532, 830, 5, {colour::ink});
  o += path("M480 872 Q520 892 560 872", {"none", colour::pinkDeep, 12});
  for (int i = 0; i < 36; ++i) o += circle(std::fmod(i * 137.0, W), std::fmod(i * 211.0, 1100), 4 + i % 3 * 2, {"#ffffff", "", 0, "opacity=\"0.9\""});
  return o;
}

std::string pattern(Svg& svg) {
  std::string o = sky(svg, "sky", "#fff0f4", "#f2ecff");
  for (int r = 0; r < 12; ++r)
    for (int c = 0; c < 6; ++c) {
      const double x = 50 + c * 110 + (r % 2) * 55, y = 50 + r * 100;
      o += (r + c) % 2 ? path(heartPath(x, y, 26), {colour::pink, "", 0, "opacity=\"0.6\""})
                       : path(starPath(x, y, 14, 6), {colour::butter, "", 0, "opacity=\"0.9\""});
    }
  return o;
}

std::string flash(Svg& svg, const std::string& a, const std::string& b, double turn) {
  svg.def(radialGradient("core", 0.5, 0.55, 0.6, {{0, "#ffffff"}, {1, b}}));
  std::string o = rect(0, 0, W, H, 0, {"url(#core)"});
  for (int i = 0; i < 24; ++i) {
    o += group(path("M0 0 L-60 -1300 L60 -1300 Z", {i % 2 ? a : "#ffffff", "", 0, "opacity=\"0.55\""}),
               "translate(320 620) rotate(" + num(i * 15 + turn) + ")");
  }
  for (int i = 0; i < 12; ++i) o += sparkle(std::fmod(i * 173.0, W), std::fmod(i * 311.0, H), 14, "#ffffff");
  return o;
}

std::string launch(double height) {
  Svg svg(W, height);
  svg.def(linearGradient("sky", 0, 0, 0, 1, {{0, "#ffd6e4"}, {1, "#d8ccff"}}));
  svg.add(rect(0, 0, W, height, 0, {"url(#sky)"}));
  for (int i = 0; i < 18; ++i) svg.add(sparkle(std::fmod(i * 131.0, W), std::fmod(i * 223.0, height), 8 + i % 3 * 4, "#ffffff"));
  svg.add(ellipse(320, height - 120, 260, 40, {"#ffffff", "", 0, "opacity=\"0.6\""}));
  const double scale = (height - 380) / 900;
  Look her = stageLook(12);
  her.mood = Mood::Smile;
  svg.add(group(drawPerson(her, 220, 884), "translate(" + num(320 - 220 * scale) + " " + num(height - 110 - 884 * scale) +
                                                         ") scale(" + num(scale) + ")"));
  svg.add(label(320, 150, "Velmora", 96, "#ffffff", colour::pinkDeep));
  svg.add(label(320, 220, "小蔓的成长日记", 40, "#ffffff", colour::lavenderDeep));
  return svg.str();
}

std::string banner(int stage) {
  Svg svg(600, 315);
  const Look look = stageLook(stage);
  svg.def(linearGradient("ground", 0, 0, 1, 1, {{0, shade(look.main, 1.45)}, {1, shade(look.accent, 1.3)}}));
  svg.add(rect(0, 0, 600, 315, 0, {"url(#ground)"}));
  for (int i = 0; i < 10; ++i) svg.add(path(heartPath(std::fmod(i * 67.0, 600), std::fmod(i * 113.0, 315), 22), {"#ffffff", "", 0, "opacity=\"0.45\""}));
  svg.add(circle(150, 170, 140, {"#ffffff", "", 0, "opacity=\"0.6\""}));
  svg.add(drawBust(look, 20, 20, 260, 295, "bust", 1.4));
  svg.add(label(440, 70, "Velmora", 36, "#ffffff", colour::pinkDeep));
  svg.add(label(440, 140, "小蔓成长中！", 40, "#ffffff", colour::ink));
  svg.add(rect(330, 168, 220, 64, 32, {"#ffffff", colour::ink, kOutline}));
  svg.add(inkText(440, 213, "第 " + std::to_string(stage) + " 阶段", 34, "middle", colour::pinkDeep));
  svg.add(label(440, 280, "一起来照顾她吧！", 26, "#ffffff", colour::ink));
  return svg.str();
}

}  // namespace

std::optional<std::string> drawScenePicture(const Picture& picture) {
  const std::string& p = picture.path;
  if (p == "Default@2x.png") return launch(960);
  if (p == "Default-568h@2x.png") return launch(1136);
  if (auto n = numberAfter(p, "Images/share/banner/")) return banner(*n);
  std::function<std::string(Svg&)> draw;
  if (p == "Images/play/bg/1.jpg") draw = [](Svg& s) { return room(s, "#efe4ff", "#ffffff", true); };
  else if (p == "Images/play/bg1.jpg") draw = [](Svg& s) { return flash(s, "#ffb3c7", "#ffd6e4", 0); };
  else if (p == "Images/play/bg2.jpg") draw = [](Svg& s) { return flash(s, "#ffe69a", "#fff3c0", 7.5); };
  else if (p == "Images/bg.jpg") draw = pattern;
  else if (auto n = numberAfter(p, "Images/charge/bg/")) {
    switch (*n) {
      case 1: draw = [](Svg& s) { return room(s, "#ffe3ea", "#ffffff", false); }; break;
      case 2: draw = park; break;
      case 3: draw = town; break;
      case 4: draw = cafe; break;
      case 5: draw = seaside; break;
      case 6: draw = night; break;
      case 7: draw = school; break;
      case 8: draw = snow; break;
      default: return std::nullopt;
    }
  }
  if (!draw) return std::nullopt;
  Svg svg(picture.width, picture.height);
  svg.add(draw(svg));
  return svg.str();
}

}  // namespace artgen
