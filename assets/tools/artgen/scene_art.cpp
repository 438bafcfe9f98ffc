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

// Puts the gradient into svg and returns only the rectangle that refers to it by id, so the result
// must be added to that same svg. With a height below H the caller has to cover the rest, as
// seaside, night and school do.
std::string sky(Svg& svg, const std::string& id, const std::string& top, const std::string& bottom, double height = H) {
  svg.def(linearGradient(id, 0, 0, 0, 1, {{0, top}, {1, bottom}}));
  return rect(0, 0, W, height, 0, {"url(#" + id + ")"});
}

// (x, y) is the centre of the flat base ellipse, and s scales the cloud about that point.
std::string cloud(double x, double y, double s, double opacity = 0.9) {
  const Paint p{"#ffffff", "", 0, "opacity=\"" + num(opacity) + "\""};
  std::string o;
  // The shapes are opaque and the opacity sits on the group; set on the single shapes, it would
  // make their overlaps show as whiter patches.
  o += group(ellipse(0, 0, 60, 26, {"#ffffff"}) + circle(-28, -14, 26, {"#ffffff"}) + circle(12, -24, 32, {"#ffffff"}) +
                 circle(40, -8, 22, {"#ffffff"}),
             "translate(" + num(x) + " " + num(y) + ") scale(" + num(s) + ")", "opacity=\"" + num(opacity) + "\"");
  (void)p;
  return o;
}

// x is the middle of the trunk and ground its foot. Offsets and radii scale with s but the outline
// does not, so small trees keep the same line weight. At s = 1 the crown's top is 150 + 62 = 212
// above the ground.
std::string tree(double x, double ground, double s, const std::string& leaves) {
  std::string o;
  o += rect(x - 12 * s, ground - 110 * s, 24 * s, 110 * s, 8 * s, {"#c9905f", colour::ink, kThinOutline});
  o += circle(x, ground - 150 * s, 62 * s, {leaves, colour::ink, kThinOutline});
  o += circle(x - 44 * s, ground - 118 * s, 40 * s, {leaves, colour::ink, kThinOutline});
  o += circle(x + 46 * s, ground - 120 * s, 42 * s, {leaves, colour::ink, kThinOutline});
  o += circle(x - 20 * s, ground - 172 * s, 14 * s, {"#ffffff", "", 0, "opacity=\"0.35\""});
  return o;
}

// x is the left wall and ground the foot of the house. The roof overhangs by 14 on both sides and
// rises 0.45 w above the eaves: a house of 120 by 170 has its ridge 170 + 54 = 224 above the
// ground.
std::string house(double x, double ground, double w, double h, const std::string& wall, const std::string& roof,
                  bool snow = false) {
  std::string o;
  o += rect(x, ground - h, w, h, 6, {wall, colour::ink, kThinOutline});
  o += path("M" + num(x - 14) + " " + num(ground - h + 4) + " L" + num(x + w / 2) + " " + num(ground - h - w * 0.45) +
                " L" + num(x + w + 14) + " " + num(ground - h + 4) + " Z",
            {roof, colour::ink, kThinOutline});
  if (snow) {
    // The upper edge repeats the roof's outline exactly, so no roof colour shows above the snow.
    // The curves back run above the eaves and leave a strip of roof visible; under the ridge the
    // snow is 0.45 w - 0.2 w = 0.25 w deep.
    o += path("M" + num(x - 14) + " " + num(ground - h + 4) + " L" + num(x + w / 2) + " " + num(ground - h - w * 0.45) +
                  " L" + num(x + w + 14) + " " + num(ground - h + 4) + " Q" + num(x + w * 0.75) + " " +
                  num(ground - h - w * 0.12) + " " + num(x + w / 2) + " " + num(ground - h - w * 0.2) + " Q" +
                  num(x + w * 0.25) + " " + num(ground - h - w * 0.1) + " " + num(x - 14) + " " + num(ground - h + 4) + " Z",
              {"#ffffff", colour::ink, 2.5});
  }
  // The comparison is strict: the town's houses, exactly 120 wide, get one window, and the snow
  // scene's, 150 and wider, get two.
  const int cols = w > 120 ? 2 : 1;
  for (int c = 0; c < cols; ++c) {
    const double wx = x + w * (cols == 1 ? 0.3 : 0.15 + 0.45 * c);
    o += rect(wx, ground - h * 0.75, w * 0.28, h * 0.28, 5, {"#fff6c8", colour::ink, 2.5});
    o += line(wx + w * 0.14, ground - h * 0.75, wx + w * 0.14, ground - h * 0.47, colour::ink, 2);
  }
  // The door's top is at 0.38 h and the windows end at 0.47 h above the ground, so the right-hand
  // window clears the door although they share the same side.
  o += rect(x + w * 0.6, ground - h * 0.38, w * 0.26, h * 0.38, 6, {shade(wall, 0.7), colour::ink, 2.5});
  return o;
}

// Fills from top down to the canvas's bottom edge, so it must be added before anything that stands
// on the floor.
std::string floorBoards(double top, const std::string& wood) {
  std::string o = rect(0, top, W, H - top, 0, {wood});
  // Seven lines make eight equal boards; with top at 440 a board is 696 / 8 = 87 high.
  for (int i = 1; i < 8; ++i) o += line(0, top + i * (H - top) / 8, W, top + i * (H - top) / 8, shade(wood, 0.9), 3);
  o += rect(0, top - 14, W, 18, 0, {shade(wood, 0.8), colour::ink, kThinOutline});
  return o;
}

// What a window shows: the sky's two colours, and whether rain streaks past or the moon is out.
struct WindowView {
  // The story rooms fill this struct by position, as top, bottom, rain, moon, cloud. Swapping two
  // of the flags would still compile and change the weather in those scenes.
  std::string top = "#a6d8f7", bottom = "#e6f4ff";
  bool rain = false, moon = false, cloud = true;
};

// Works from the sky outwards: sky, moon, cloud, rain, glazing bars, curtains, rod. Nothing is
// clipped to the pane, so the arithmetic has to keep the contents inside. The curtains reach 20
// and the rod 40 beyond each side, which the caller must leave free. The id must not be used by
// another gradient in the document.
std::string windowPane(double x, double y, double w, double h, const WindowView& view, Svg& svg, const std::string& id) {
  std::string o;
  svg.def(linearGradient(id, 0, 0, 0, 1, {{0, view.top}, {1, view.bottom}}));
  o += rect(x, y, w, h, 10, {"url(#" + id + ")", colour::ink, kOutline});
  if (view.moon) o += circle(x + w * 0.72, y + h * 0.28, 22, {"#fff1a8", "", 0, "opacity=\"0.9\""});
  if (view.cloud) o += cloud(x + w * 0.3, y + h * 0.35, 0.5, view.rain ? 0.45 : 0.9);
  if (view.rain) {
    for (int i = 0; i < 26; ++i) {
      // Wrapping multiples of 37 and 53 scatters the streaks. With w = 260, i = 7 gives 259, which
      // wraps at 230 to 29, so rx = x + 41. A streak runs 8 left and 26 down, and the margins keep
      // it within x + 4 and y + h - 4. This needs w above 30 and h above 40.
      const double rx = x + 12 + std::fmod(i * 37.0, w - 30), ry = y + 10 + std::fmod(i * 53.0, h - 40);
      o += line(rx, ry, rx - 8, ry + 26, "#dfe9ff", 3, "opacity=\"0.8\"");
    }
  }
  o += line(x + w / 2, y, x + w / 2, y + h, colour::ink, 5);
  o += line(x, y + h / 2, x + w, y + h / 2, colour::ink, 5);
  // Curtains.
  for (double side : {0.0, 1.0}) {
    const double cx = side == 0 ? x - 20 : x + w + 20;
    // Mirrors one curtain shape: the offsets 70, 30 and 60 count inwards from the outer edge, to
    // the right on the left side and to the left on the right side.
    const double dir = side == 0 ? 1 : -1;
    o += path("M" + num(cx) + " " + num(y - 20) + " L" + num(cx + dir * 70) + " " + num(y - 20) + " Q" + num(cx + dir * 30) +
                  " " + num(y + h * 0.5) + " " + num(cx + dir * 60) + " " + num(y + h + 30) + " L" + num(cx) + " " +
                  num(y + h + 30) + " Z",
              {colour::pink, colour::ink, kThinOutline});
  }
  o += rect(x - 40, y - 30, w + 80, 16, 8, {"#c9905f", colour::ink, kThinOutline});
  return o;
}

// The flat's room. Home shows it with the floor low behind her; the charge screen and the stories
// with the floor high, so that the figure walking in the band 400 to H - 280 always has floor
// under its feet. `dim` darkens the room for the evening and for the night.
struct RoomLook {
  std::string wall, dots;
  bool home = false;
  // Goes together with home: dayRoom sets 760 for the home view and 440 otherwise, and room places
  // the furniture relative to this line.
  double floorTop = 440;
  WindowView window{};
  double dim = 0;   ///< 0 day … 0.5 night: a blue veil over everything but the lamp's glow
  bool lamp = false, door = false;
};

// Builds the room in layers: wall, window, floor, rug, furniture, then the veil and the lamp.
// Furniture hangs on the floor line f, so moving the floor moves the bed, shelf, door and lamp
// with it. The gradient ids "window" and "glow" are fixed, which allows one room in a document.
std::string room(Svg& svg, const RoomLook& r) {
  std::string o;
  const double f = r.floorTop;
  o += rect(0, 0, W, H, 0, {r.wall});
  // Rows go on while their centre is above the floor line: f = 440 gives seven, the last at y 400.
  // Odd rows shift by 46, half the column step, and the floor added later covers what hangs over
  // its edge.
  for (int row = 0; row * 60 + 40 < f; ++row)
    for (int c = 0; c < 7; ++c) o += circle(46 + c * 92 + (row % 2) * 46, 40 + row * 60, 7, {r.dots, "", 0, "opacity=\"0.7\""});
  // Away from home the window gives way to a higher floor: f - 210 keeps its lower edge 60 above
  // the floor line. At f = 440 both limits are 230.
  const double windowTop = r.home ? 150 : 150, windowHeight = r.home ? 230 : std::min(230.0, f - 210);
  o += windowPane(190, windowTop, 260, windowHeight, r.window, svg, "window");
  o += floorBoards(f, r.home ? "#e8c49a" : "#f0d2aa");
  const double rugY = r.home ? 960 : f + (H - f) * 0.45;
  o += ellipse(320, rugY, 250, r.home ? 80 : 120, {r.home ? colour::lavender : colour::mint, colour::ink, kThinOutline, "opacity=\"0.85\""});
  // Bed on the right against the wall, shelf (or the front door) on the left.
  const double bedX = r.home ? 430 : 470, bedTop = f - 120;
  o += rect(bedX, bedTop, W - bedX, 190, 20, {"#ffffff", colour::ink, kOutline});
  o += rect(bedX, bedTop + 60, W - bedX, 130, 20, {r.home ? colour::pink : colour::sky, colour::ink, kOutline});
  o += rect(bedX + 30, bedTop + 10, 110, 50, 22, {"#fff7ee", colour::ink, kThinOutline});
  if (r.door) {
    // The front door stands ajar: the rainy night shows through the gap.
    o += rect(14, f - 300, 150, 300, 8, {"#2c3a6e", colour::ink, kOutline});
    for (int i = 0; i < 10; ++i) {
      // The streaks spread over x 40 to 130. The door leaf, added after them, covers those left of
      // 92, so rain remains only in the gap.
      const double x = 40 + std::fmod(i * 29.0, 90), y = f - 280 + std::fmod(i * 61.0, 250);
      o += line(x, y, x - 6, y + 22, "#dfe9ff", 3, "opacity=\"0.8\"");
    }
    // The leaf's free edge at x 92 is 14 lower than the hinge side at top and bottom, which makes
    // the door look swung into the room.
    o += path("M14 " + num(f - 300) + " L92 " + num(f - 286) + " L92 " + num(f + 14) + " L14 " + num(f) + " Z",
              {"#e0b07a", colour::ink, kOutline});
    o += circle(80, f - 150, 7, {colour::gold, colour::ink, 2.5});
    o += ellipse(120, f + 40, 90, 18, {"#9fb8e0", "", 0, "opacity=\"0.6\""});  // rain blown in on the floor
  } else {
    // The shelf is 290 high and so ends exactly on the floor line. Its boards are 90 apart, and
    // the objects on it are placed to end just above them: 40 + 48 = 88 for the first board.
    const double shelfTop = f - 290;
    o += rect(20, shelfTop, 130, 290, 10, {"#e0b07a", colour::ink, kOutline});
    for (int i = 0; i < 3; ++i) o += line(20, shelfTop + 90 + i * 90, 150, shelfTop + 90 + i * 90, colour::ink, 3);
    o += circle(60, shelfTop + 65, 20, {"#c9905f", colour::ink, 3});
    o += circle(48, shelfTop + 48, 8, {"#c9905f", colour::ink, 3});
    o += circle(72, shelfTop + 48, 8, {"#c9905f", colour::ink, 3});
    o += rect(95, shelfTop + 40, 30, 48, 4, {colour::pinkDeep, colour::ink, 3});
    o += rect(40, shelfTop + 130, 90, 48, 4, {colour::butter, colour::ink, 3});
    o += path(heartPath(85, shelfTop + 242, 40), {colour::pinkDeep, colour::ink, 3});
  }
  // A frame on the wall.
  const double frameY = r.home ? 420 : 40;
  if (r.home) {
    o += rect(490, frameY, 110, 90, 8, {"#ffffff", colour::ink, kThinOutline});
    o += path(heartPath(545, frameY + 48, 40), {colour::pink});
  }
  // The veil comes after the furniture so that it tints it, and before the lamp, which would
  // otherwise be darkened as well.
  if (r.dim > 0) o += rect(0, 0, W, H, 0, {"#1e2450", "", 0, "opacity=\"" + num(r.dim) + "\""});
  if (r.lamp) {
    // A floor lamp by the bed, and its warm pool of light.
    svg.def(radialGradient("glow", 0.5, 0.5, 0.5, {{0, "#fff0b8", 0.75}, {1, "#fff0b8", 0}}));
    // The gradient's outer stop is fully transparent, so the pool of light fades out without a
    // visible rim.
    o += circle(430, f - 150, 230, {"url(#glow)"});
    o += rect(424, f - 150, 12, 190, 4, {"#c9905f", colour::ink, 2.5});
    o += path("M385 " + num(f - 150) + " L475 " + num(f - 150) + " L455 " + num(f - 220) + " L405 " + num(f - 220) + " Z",
              {"#fff3c0", colour::ink, kThinOutline});
    o += ellipse(430, f + 44, 40, 10, {"#c9905f", colour::ink, 2.5});
  }
  return o;
}

// The starting point for the room scenes: it sets the wall, dots and matching floor line, and
// leaves daylight, no lamp and no door from the struct's defaults. The story scenes then change
// their own copy.
RoomLook dayRoom(const std::string& wall, bool home) {
  RoomLook r;
  r.wall = wall;
  r.dots = "#ffffff";
  r.home = home;
  r.floorTop = home ? 760 : 440;
  return r;
}

std::string park(Svg& svg) {
  std::string o = sky(svg, "sky", "#9fd6f5", "#e8f7ff");
  o += cloud(140, 170, 0.9) + cloud(480, 230, 0.7) + cloud(320, 110, 0.5);
  // Both hills are closed along the bottom edge, so the nearer one simply covers the lower part of
  // the farther one and no gap can open between them.
  o += path("M0 430 Q160 350 340 400 Q500 440 640 370 L640 1136 L0 1136 Z", {"#b8e6b0", colour::ink, kThinOutline});
  o += path("M0 560 Q200 510 400 540 Q540 560 640 530 L640 1136 L0 1136 Z", {"#9fdc9a"});
  o += tree(80, 440, 0.9, "#8fd48a") + tree(570, 410, 0.75, "#a6e0a0");
  o += path("M230 1136 Q290 800 320 420 L350 420 Q380 800 450 1136 Z", {"#f5e1c0", colour::ink, kThinOutline});
  o += rect(470, 980, 150, 20, 8, {"#e0b07a", colour::ink, kThinOutline});
  o += rect(480, 1000, 12, 50, 4, {"#c9905f", colour::ink, 2.5});
  o += rect(598, 1000, 12, 50, 4, {"#c9905f", colour::ink, 2.5});
  o += rect(470, 946, 150, 18, 8, {"#e0b07a", colour::ink, kThinOutline});
  for (int i = 0; i < 9; ++i) {
    // The remainder by 3 spreads the flowers over the rows y 1030, 1060 and 1090, while x runs
    // from 30 to 590.
    const double x = 30 + i * 70, y = 1030 + (i % 3) * 30;
    o += circle(x, y, 10, {i % 2 ? colour::pink : colour::butter, colour::ink, 2});
    o += circle(x, y, 4, {"#ffffff"});
  }
  return o;
}

std::string town(Svg& svg) {
  std::string o = sky(svg, "sky", "#bfe3fa", "#fdf0f5");
  o += cloud(160, 110, 0.8) + cloud(500, 160, 0.6);
  const std::string walls[] = {colour::peach, colour::mint, colour::lavender, colour::pink, colour::butter};
  const std::string roofs[] = {colour::coral, colour::mintDeep, colour::lavenderDeep, colour::pinkDeep, colour::goldDeep};
  // Walls and roofs are paired by index, so both arrays need an entry for each house the loop
  // draws. The first house starts 20 outside the left edge and the fifth ends at 520 + 120 = 640,
  // the right edge; heights alternate between 170 and 210.
  for (int i = 0; i < 5; ++i) o += house(-20 + i * 135, 430, 120, 170 + (i % 2) * 40, walls[i], roofs[i]);
  // The square in front of the houses, paved, with a road crossing it further down.
  o += rect(0, 430, W, 500, 0, {"#efe6ee", colour::ink, kThinOutline});
  for (int r = 0; r < 8; ++r) o += line(0, 470 + r * 60, W, 470 + r * 60, "#e0d4e0", 3);
  for (int i = 0; i < 9; ++i) o += line(i * 80, 430, i * 80 - 60, 930, "#e0d4e0", 3);
  // The paving covers 430 + 500 = 930, and the road takes over there and ends at 930 + 206 = 1136.
  // A change to one of these heights needs a change to the other.
  o += rect(0, 930, W, 206, 0, {"#c8c4d4", colour::ink, kThinOutline});
  for (int i = 0; i < 6; ++i) o += rect(20 + i * 110, 1026, 70, 14, 7, {"#ffffff", "", 0, "opacity=\"0.8\""});
  o += rect(560, 240, 14, 200, 6, {"#6d7fb3", colour::ink, kThinOutline});
  o += circle(567, 234, 26, {"#fff6c8", colour::ink, kThinOutline});
  return o;
}

// Needs no gradient, but takes the Svg so that drawScenePicture can store it like the other
// painters.
std::string cafe(Svg& svg) {
  (void)svg;
  std::string o = rect(0, 0, W, H, 0, {"#fbe3c8"});
  // Stripes 40 wide at every 80 leave equal bands of wall between them, and stop at 440, where the
  // floor boards begin.
  for (int i = 0; i < 9; ++i) o += rect(i * 80, 0, 40, 440, 0, {"#f7d6b4", "", 0, "opacity=\"0.7\""});
  o += rect(60, 130, 220, 200, 10, {"#a6d8f7", colour::ink, kOutline});
  o += line(170, 130, 170, 330, colour::ink, 5);
  o += rect(370, 140, 220, 170, 10, {"#4a5a50", colour::ink, kOutline});
  o += inkText(480, 202, "菜单", 36, "middle", "#ffffff");
  o += inkText(480, 250, "草莓蛋糕 ♡", 22, "middle", "#ffe69a");
  o += inkText(480, 286, "热可可", 22, "middle", "#ffe69a");
  for (double x : {140.0, 480.0}) {
    o += line(x, 0, x, 60, colour::ink, 3);
    o += path("M" + num(x - 40) + " 100 Q" + num(x) + " 40 " + num(x + 40) + " 100 Z", {colour::butter, colour::ink, kThinOutline});
  }
  o += rect(0, 360, W, 70, 0, {"#c9905f", colour::ink, kOutline});
  o += rect(0, 346, W, 24, 8, {"#e0b07a", colour::ink, kOutline});
  o += floorBoards(440, "#e8c49a");
  for (double x : {110.0, 530.0}) {
    o += ellipse(x, 980, 100, 28, {"#ffffff", colour::ink, kThinOutline});
    o += rect(x - 10, 990, 20, 146, 6, {"#c9905f", colour::ink, kThinOutline});
    o += rect(x - 30, 930, 40, 40, 10, {"#ffffff", colour::ink, 3});
    o += path(heartPath(x - 10, 950, 16), {colour::pink});
  }
  return o;
}

// The beach; at sunset the sky, the sea and the sand take the evening's colours.
std::string seaside(Svg& svg, bool sunset = false) {
  // The sky is 340 high and the sea starts at 320; the overlap of 20 keeps the background from
  // showing between them.
  std::string o = sunset ? sky(svg, "sky", "#f7a98a", "#ffe0b8", 340) : sky(svg, "sky", "#8fd0f5", "#eaf8ff", 340);
  // The evening sun reaches down to 300 + 60 = 360, and the sea, added later from 320, hides its
  // lower part, so it appears to be setting.
  o += sunset ? circle(430, 300, 60, {"#ffcf7a", colour::ink, kThinOutline}) : circle(500, 150, 56, {"#fff1a8", colour::ink, kThinOutline});
  o += cloud(160, 180, 0.8, sunset ? 0.6 : 0.9) + cloud(380, 100, 0.5, sunset ? 0.6 : 0.9);
  // A bare braced list cannot be a branch of the conditional operator, so both branches name the
  // vector type.
  svg.def(linearGradient("sea", 0, 0, 0, 1, sunset ? std::vector<Stop>{{0, "#e89ab0"}, {1, "#f5c0b0"}}
                                                   : std::vector<Stop>{{0, "#6fc4ea"}, {1, "#a6e0f5"}}));
  o += rect(0, 320, W, 140, 0, {"url(#sea)"});
  // Only the start of a wave is absolute; the relative curve after it gives them all one shape.
  // Odd rows shift by 50, and the sand added next covers what falls below the shoreline.
  for (int r = 0; r < 3; ++r)
    for (int i = 0; i < 6; ++i)
      o += path("M" + num(20 + i * 110 + (r % 2) * 50) + " " + num(350 + r * 40) + " q20 -12 40 0", {"none", "#ffffff", 4, "opacity=\"0.8\""});
  o += path("M0 450 Q200 420 420 440 Q560 452 640 430 L640 1136 L0 1136 Z", {sunset ? "#f5d6b8" : "#fbe6c0", colour::ink, kThinOutline});
  o += path("M0 470 Q200 448 420 462 Q560 472 640 452", {"none", "#ffffff", 6, "opacity=\"0.7\""});
  // The pole goes in before the canopy, which hides its top end between y 880 and 900.
  o += rect(80, 880, 10, 200, 4, {"#ffffff", colour::ink, 2.5});
  o += path("M-20 900 Q85 800 190 900 Z", {colour::coral, colour::ink, kThinOutline});
  o += path("M50 900 Q85 820 120 900", {"none", "#ffffff", 10});
  o += path("M480 1040 q30 -40 60 0 q-30 10 -60 0 Z", {colour::pink, colour::ink, 3});
  o += path(starPath(400, 1080, 26, 12), {colour::coral, colour::ink, 3});
  return o;
}

std::string night(Svg& svg) {
  std::string o = sky(svg, "sky", "#2c3a6e", "#8a7fc0", 460);
  for (int i = 0; i < 30; ++i) {
    // Stars may land anywhere above y 300, even where the moon or a roof will be, because those
    // are painted over them. One in five is a sparkle, six of the 30.
    const double x = std::fmod(i * 151.7, W), y = std::fmod(i * 97.3, 300);
    o += i % 5 == 0 ? sparkle(x, y, 9, "#fff6c8") : circle(x, y, 2.5, {"#ffffff", "", 0, "opacity=\"0.85\""});
  }
  o += path("M470 90 C400 100 380 210 450 250 C490 270 540 250 560 220 C490 230 440 160 470 90 Z", {"#fff1a8", colour::ink, kThinOutline});
  for (int i = 0; i < 9; ++i) {
    // The remainder varies the heights without a table: i = 0 gives 80 and i = 2 gives 80 + 106 =
    // 186, the tallest. Blocks reach down to y 440, and the promenade starting at 430 covers their
    // feet.
    const double x = i * 76 - 10, h = 80 + (i * 53) % 110;
    o += rect(x, 420 - h, 70, h + 20, 4, {"#4a4f86", colour::ink, kThinOutline});
    // The parity test lights exactly one of two windows in a block: the upper left for even i, the
    // lower right for odd i.
    for (int w = 0; w < 2; ++w)
      if ((i + w) % 2 == 0) o += rect(x + 14 + (w % 2) * 26, 436 - h + w * 36, 16, 20, 3, {"#ffe69a"});
  }
  // The riverside promenade: a railing, then paving lit by the street lamps.
  o += rect(0, 430, W, H - 430, 0, {"#6a6aa8", colour::ink, kThinOutline});
  for (int r = 0; r < 10; ++r) o += line(0, 480 + r * 66, W, 480 + r * 66, "#7a7ab6", 3);
  o += rect(0, 418, W, 14, 6, {"#8a8ac6", colour::ink, kThinOutline});
  for (int i = 0; i < 9; ++i) o += rect(10 + i * 76, 400, 8, 30, 3, {"#8a8ac6", colour::ink, 2});
  svg.def(radialGradient("lamp", 0.5, 0.5, 0.5, {{0, "#ffe69a", 0.55}, {1, "#ffe69a", 0}}));
  for (double x : {90.0, 550.0}) {
    // The glow goes first so that the pole stands in front of it; the pole's foot at y 630 lies
    // close to the glow's centre.
    o += circle(x, 620, 170, {"url(#lamp)"});
    o += rect(x - 5, 330, 10, 300, 4, {"#3a3f70", colour::ink, 2});
    o += circle(x, 326, 16, {"#fff6c8", colour::ink, kThinOutline});
  }
  return o;
}

std::string school(Svg& svg) {
  std::string o = sky(svg, "sky", "#ffb38a", "#ffe3d0", 460);
  o += circle(120, 200, 50, {"#fff0b0", "", 0, "opacity=\"0.9\""});
  o += cloud(470, 160, 0.7, 0.7);
  o += rect(110, 190, 420, 250, 8, {"#f3ece4", colour::ink, kOutline});
  o += rect(260, 130, 120, 80, 8, {"#f3ece4", colour::ink, kOutline});
  o += circle(320, 168, 26, {"#ffffff", colour::ink, kThinOutline});
  o += path("M320 152 L320 168 L332 175", {"none", colour::ink, 4});
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 5; ++c) o += rect(135 + c * 80, 225 + r * 95, 52, 52, 6, {"#bfe3fa", colour::ink, 2.5});
  // The ground starts 20 above the sky's lower end at 460, so the two overlap. The gate posts and
  // trees follow it because they stand on it.
  o += rect(0, 440, W, H - 440, 0, {"#e8d8c8", colour::ink, kThinOutline});
  o += rect(30, 330, 60, 140, 6, {"#d8ccc0", colour::ink, kOutline});
  o += rect(550, 330, 60, 140, 6, {"#d8ccc0", colour::ink, kOutline});
  o += tree(40, 470, 0.7, "#ffc4d6") + tree(600, 480, 0.75, "#ffb3c7");
  for (int i = 0; i < 16; ++i) o += ellipse(std::fmod(i * 83.0, W), 480 + std::fmod(i * 41.0, 620), 7, 4, {"#ffb3c7", "", 0, "opacity=\"0.9\""});
  return o;
}

std::string snow(Svg& svg) {
  std::string o = sky(svg, "sky", "#c8d8ec", "#f4f8ff");
  // All three houses are wider than 120 and so get two windows each. They stand at y 440, and the
  // snowfield painted next rises to 425 in the middle and buries the foot of the walls there.
  o += house(10, 440, 170, 190, colour::peach, colour::coral, true);
  o += house(230, 440, 150, 230, colour::sky, colour::skyDeep, true);
  o += house(440, 440, 180, 180, colour::lavender, colour::lavenderDeep, true);
  o += path("M0 440 Q320 410 640 440 L640 1136 L0 1136 Z", {"#ffffff", colour::ink, kThinOutline});
  o += circle(560, 1010, 56, {"#ffffff", colour::ink, kOutline});
  o += circle(560, 926, 40, {"#ffffff", colour::ink, kOutline});
  o += path("M560 928 L594 936 L560 942 Z", {colour::coral, colour::ink, 2});
  o += circle(547, 916, 5, {colour::ink}) + circle(573, 916, 5, {colour::ink});
  o += path("M522 956 Q560 974 598 956", {"none", colour::pinkDeep, 12});
  // The operators group from the left, so the radius is 4 + (i % 3) * 2, that is 4, 6 or 8.
  for (int i = 0; i < 36; ++i) o += circle(std::fmod(i * 137.0, W), std::fmod(i * 211.0, 1100), 4 + i % 3 * 2, {"#ffffff", "", 0, "opacity=\"0.9\""});
  return o;
}

std::string pattern(Svg& svg) {
  std::string o = sky(svg, "sky", "#fff0f4", "#f2ecff");
  for (int r = 0; r < 12; ++r)
    for (int c = 0; c < 6; ++c) {
      // Odd rows shift by 55, half the column step. Their last figure is centred at x 655 and the
      // twelfth row at y 1150, both outside the canvas, so the pattern runs past its edges instead
      // of stopping short of them.
      const double x = 50 + c * 110 + (r % 2) * 55, y = 50 + r * 100;
      // The parity of row plus column alternates hearts and stars along a row and from one row to
      // the next.
      o += (r + c) % 2 ? path(heartPath(x, y, 26), {colour::pink, "", 0, "opacity=\"0.6\""})
                       : path(starPath(x, y, 14, 6), {colour::butter, "", 0, "opacity=\"0.9\""});
    }
  return o;
}

// a colours every second ray and b the rim of the glow. turn is added to the rays' angles in
// degrees: 7.5 is half the 15 degree step, so bg2's rays fall midway between bg1's.
std::string flash(Svg& svg, const std::string& a, const std::string& b, double turn) {
  svg.def(radialGradient("core", 0.5, 0.55, 0.6, {{0, "#ffffff"}, {1, b}}));
  std::string o = rect(0, 0, W, H, 0, {"url(#core)"});
  for (int i = 0; i < 24; ++i) {
    // A ray is a thin triangle with its tip at the origin, turned there and then moved to (320,
    // 620). Its length of 1300 is well beyond the roughly 700 to the farthest corner, so its blunt
    // end stays out of sight.
    o += group(path("M0 0 L-60 -1300 L60 -1300 Z", {i % 2 ? a : "#ffffff", "", 0, "opacity=\"0.55\""}),
               "translate(320 620) rotate(" + num(i * 15 + turn) + ")");
  }
  for (int i = 0; i < 12; ++i) o += sparkle(std::fmod(i * 173.0, W), std::fmod(i * 311.0, H), 14, "#ffffff");
  return o;
}

// The evolution's ground: a dusk-violet hall, a spotlight falling from above and a lit round floor
// where the growth picture (bottom at H - 50, floor line 760 of it) puts her soles, at 946.
std::string evolutionStage(Svg& svg) {
  svg.def(linearGradient("hall", 0, 0, 0, 1, {{0, "#2a1840"}, {0.6, "#4a2a5e"}, {1, "#6a3a6a"}}));
  svg.def(radialGradient("beam", 0.5, 0.5, 0.5, {{0, "#fff6d8", 0.85}, {0.6, "#ffd6e4", 0.35}, {1, "#ffd6e4", 0}}));
  svg.def(radialGradient("pool", 0.5, 0.5, 0.5, {{0, "#fffaf0"}, {0.7, "#ffe0ec"}, {1, "#ffb3c7", 0}}));
  std::string o = rect(0, 0, W, H, 0, {"url(#hall)"});
  o += path("M250 0 L390 0 L560 960 L80 960 Z", {"#fff0c8", "", 0, "opacity=\"0.22\""});
  o += ellipse(320, 560, 300, 460, {"url(#beam)"});
  o += ellipse(320, 946, 260, 64, {"url(#pool)"});
  o += ellipse(320, 946, 200, 40, {"none", "#ffffff", 3, "opacity=\"0.8\""});
  for (int i = 0; i < 16; ++i) o += sparkle(30 + std::fmod(i * 157.0, 580), 60 + std::fmod(i * 263.0, 1000), 8 + i % 3 * 5, i % 2 ? "#ffffff" : colour::butter);
  return o;
}

// Serves both launch sizes: the width is fixed, the titles keep their place at the top, and the
// figure takes up the difference in height.
std::string launch(double height) {
  Svg svg(W, height);
  svg.def(linearGradient("sky", 0, 0, 0, 1, {{0, "#ffd6e4"}, {1, "#d8ccff"}}));
  svg.add(rect(0, 0, W, height, 0, {"url(#sky)"}));
  for (int i = 0; i < 18; ++i) svg.add(sparkle(std::fmod(i * 131.0, W), std::fmod(i * 223.0, height), 8 + i % 3 * 4, "#ffffff"));
  svg.add(ellipse(320, height - 120, 260, 40, {"#ffffff", "", 0, "opacity=\"0.6\""}));
  // Sets aside 380 for the titles and the space under the feet. A height of 960 gives 580 / 900,
  // about 0.64, and 1136 gives 0.84.
  const double scale = (height - 380) / 900;
  Look her = stageLook(12);
  her.mood = Mood::Smile;
  // The translation puts the figure's point (220, 884) at x 320 and 110 above the bottom edge at
  // either scale. At height 960 the figure's y 0 lands near 280, below the second title at 220.
  svg.add(group(drawPerson(her, 220, 884), "translate(" + num(320 - 220 * scale) + " " + num(height - 110 - 884 * scale) +
                                                         ") scale(" + num(scale) + ")"));
  svg.add(label(320, 150, "Velmora", 96, "#ffffff", colour::pinkDeep));
  svg.add(label(320, 220, "小蔓的成长日记", 40, "#ffffff", colour::lavenderDeep));
  return svg.str();
}

// The number taken from the path serves twice, as the look of the portrait and as the stage
// printed on the plate, so the two cannot disagree.
std::string banner(int stage) {
  Svg svg(600, 315);
  const Look look = stageLook(stage);
  // The ground's two colours come from the same look as the portrait, so they change along with
  // it.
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
  if (p == "Images/play/bg/1.jpg") draw = [](Svg& s) { return room(s, dayRoom("#efe4ff", true)); };
  else if (p == "Images/play/bg1.jpg") draw = [](Svg& s) { return flash(s, "#ffb3c7", "#ffd6e4", 0); };
  else if (p == "Images/play/bg2.jpg") draw = [](Svg& s) { return flash(s, "#ffe69a", "#fff3c0", 7.5); };
  else if (p == "Images/play/evolution/stage.png") draw = evolutionStage;
  else if (p == "Images/bg.jpg") draw = pattern;
  else if (auto n = numberAfter(p, "Images/charge/bg/")) {
    switch (*n) {
      case 1: draw = [](Svg& s) { return room(s, dayRoom("#ffe3ea", false)); }; break;
      case 2: draw = park; break;
      case 3: draw = town; break;
      case 4: draw = cafe; break;
      case 5: draw = [](Svg& s) { return seaside(s); }; break;
      case 6: draw = night; break;
      case 7: draw = school; break;
      case 8: draw = snow; break;
      // Settings of the stories only: the room on the rainy night of the prologue, on a rainy
      // afternoon and in the evening, and the beach at sunset.
      case 9: draw = [](Svg& s) {
        RoomLook r = dayRoom("#ffe3ea", false);
        r.window = {"#1e2a58", "#4a4f86", true, false, false};
        r.dim = 0.45;
        r.lamp = true;
        r.door = true;
        return room(s, r);
      }; break;
      case 10: draw = [](Svg& s) {
        RoomLook r = dayRoom("#ffe3ea", false);
        r.window = {"#9aa8c0", "#d0d8e4", true, false, true};
        r.dim = 0.15;
        return room(s, r);
      }; break;
      case 11: draw = [](Svg& s) { return seaside(s, true); }; break;
      case 12: draw = [](Svg& s) {
        RoomLook r = dayRoom("#ffe3ea", false);
        r.window = {"#3a3f80", "#f0a08a", false, true, false};
        r.dim = 0.3;
        r.lamp = true;
        return room(s, r);
      }; break;
      default: return std::nullopt;
    }
  }
  if (!draw) return std::nullopt;
  Svg svg(picture.width, picture.height);
  svg.add(draw(svg));
  return svg.str();
}

}  // namespace artgen
