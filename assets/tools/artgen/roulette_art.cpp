/*
 * Draws the prize wheel, its pointer, its panel and its three buttons as SVG text.
 * drawRoulettePicture strips the folder from the catalogue path and picks a painter by file name.
 * The wheel takes its colours, wording and marks from one sector table, whose order also fixes
 * where a prize sits. Angles run clockwise from 12 o'clock throughout.
 */
#include "roulette_art.h"

#include <cmath>

#include "style.h"
#include "svg.h"

namespace artgen {

namespace {

// The prize table, sector 1 first, with the kinds coded as the game codes them (1 experience item,
// 2 experience, 3 potion item, 4 rare encounter). Sector k covers [30(k-1), 30k) degrees clockwise
// from 12 o'clock, so the sector under the pointer after the wheel turned anticlockwise by a is the
// one the prize model reads from a. Each sector writes its prize in two lines.
struct Sector {
  // Holds a Kind as a plain int; topLine and kindColour treat a value outside 1 to 3 as the rare
  // encounter.
  int key;
  int value;
};
// Position is meaning here: the entry at index 4, {4, 3}, is painted from 120 to 150 degrees.
// Reordering entries moves prizes on the wheel, so the game's own table has to change with them.
const Sector kSectors[12] = {{2, 10}, {3, 1}, {1, 1}, {2, 15}, {4, 3}, {1, 1},
                             {4, 5},  {3, 1}, {1, 2}, {2, 5},  {4, 1}, {4, 2}};
enum Kind { experienceItem = 1, experience = 2, potionItem = 3, rareEncounter = 4 };

std::string topLine(const Sector& s) {
  switch (s.key) {
    case experienceItem: return "经验药";
    case experience: return "经验值";
    case potionItem: return "回复";
    default: return "稀有";
  }
}
// Potion sectors show no amount; {1, 2} gives "×2" and {4, 5} gives "+5".
std::string bottomLine(const Sector& s) {
  if (s.key == potionItem) return "饮料";
  return (s.key == experienceItem ? "×" : "+") + std::to_string(s.value);
}
const std::string& kindColour(int key) {
  switch (key) {
    case experienceItem: return colour::mint;
    case experience: return colour::butter;
    case potionItem: return colour::pink;
    default: return colour::lavender;
  }
}

std::string wheel() {
  Svg svg(500, 500);
  const double c = 250, r = 226;
  svg.add(circle(c, c, 246, {colour::goldDeep, colour::ink, kOutline}));
  for (int k = 0; k < 12; ++k) {
    // Clockwise angles from the top use sin for x and minus cos for y, because y grows downwards
    // in SVG. For k = 3, a0 is 90 degrees and the point is (476, 250), on the right.
    const double a0 = k * 30 * M_PI / 180, a1 = (k + 1) * 30 * M_PI / 180;
    // The arc flags 0 0 1 choose the short arc in the clockwise direction, from a0 to a1.
    const std::string d = "M" + num(c) + " " + num(c) + " L" + num(c + r * std::sin(a0)) + " " +
                          num(c - r * std::cos(a0)) + " A" + num(r) + " " + num(r) + " 0 0 1 " +
                          num(c + r * std::sin(a1)) + " " + num(c - r * std::cos(a1)) + " Z";
    svg.add(path(d, {kindColour(kSectors[k].key), colour::ink, 3}));
  }
  for (int k = 0; k < 12; ++k) {
    const double mid = k * 30 + 15;
    const Sector& s = kSectors[k];
    // The content is laid out upright above the origin, as if the sector were at 12 o'clock, and
    // turned into place afterwards.
    std::string content = label(0, -148, topLine(s), 23, "#ffffff", colour::ink);
    content += label(0, -112, bottomLine(s), 28, "#ffffff", colour::ink);
    // A little mark of the kind nearer the hub.
    if (s.key == experience) content += path(starPath(0, -75, 15, 7), {colour::gold, colour::ink, 2.5});
    if (s.key == potionItem) content += rect(-9, -88, 18, 26, 6, {colour::pinkDeep, colour::ink, 2.5});
    if (s.key == experienceItem) content += circle(0, -75, 12, {colour::mintDeep, colour::ink, 2.5});
    if (s.key == rareEncounter) content += path(heartPath(0, -75, 26), {colour::lavenderDeep, colour::ink, 2.5});
    // SVG applies the rightmost transform first, so the content turns about the origin and then
    // moves to the hub. The middle of sector 1 is at 15 degrees.
    svg.add(group(content, "translate(250 250) rotate(" + num(mid) + ")"));
  }
  for (int k = 0; k < 24; ++k) {
    // Radius 236 lies midway between the sectors' 226 and the rim's 246. Even lights fall on
    // sector borders, odd ones on sector middles.
    const double a = (k * 15) * M_PI / 180;
    svg.add(circle(c + 236 * std::sin(a), c - 236 * std::cos(a), 5, {k % 2 ? "#ffffff" : colour::butter, colour::ink, 1.5}));
  }
  // Added after the sectors so that it covers the point where their tips meet.
  svg.add(roundButton(c, c, 44, colour::pinkDeep));
  svg.add(path(heartPath(c, c + 2, 44), {"#ffffff", colour::ink, 3}));
  return svg.str();
}

std::string pointer() {
  Svg svg(64, 84);
  svg.add(path("M32 80 C18 58 6 44 6 30 C6 14 18 4 32 4 C46 4 58 14 58 30 C58 44 46 58 32 80 Z",
               {colour::pinkDeep, colour::ink, kOutline}));
  svg.add(circle(32, 30, 11, {"#ffffff", colour::ink, 3}));
  svg.add(ellipse(22, 18, 7, 4, {"#ffffff", "", 0, "opacity=\"0.6\""}));
  return svg.str();
}

std::string popup() {
  Svg svg(620, 1000);
  svg.add(panel(svg, 10, 40, 600, 920, "奖励轮盘", colour::pinkDeep));
  // Marquee of lights around the wheel's seat.
  svg.add(circle(310, 490, 278, {colour::pink, colour::ink, kOutline}));
  svg.add(circle(310, 490, 262, {shade(colour::pink, 0.85), "", 0}));
  for (int k = 0; k < 28; ++k) {
    // 360.0 keeps the division in floating point; the integer 360 / 28 would be 12, and 28 lights
    // would stop 24 degrees short of a full circle.
    const double a = k * (360.0 / 28) * M_PI / 180;
    svg.add(circle(310 + 270 * std::sin(a), 490 - 270 * std::cos(a), 6, {k % 2 ? colour::butter : "#ffffff", colour::ink, 2}));
  }
  svg.add(inkText(310, 150, "转动轮盘，赢取豪华奖品！", 26));
  for (double x : {60.0, 560.0}) svg.add(sparkle(x, 150, 14, colour::gold));
  return svg.str();
}

}  // namespace

std::optional<std::string> drawRoulettePicture(const Picture& picture) {
  const std::string prefix = "Module/roulette/Images/";
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  if (picture.path.rfind(prefix, 0) != 0) return std::nullopt;
  const std::string name = picture.path.substr(prefix.size());
  if (name == "wheel.png") return wheel();
  if (name == "pointer.png") return pointer();
  if (name == "popup.png") return popup();
  // From here the canvas has the catalogue's size while the buttons keep fixed coordinates, so the
  // size must leave room: start.png reaches x 256 and y 96.
  Svg svg(picture.width, picture.height);
  if (name == "start.png") svg.add(button(4, 4, 252, 92, colour::pinkDeep, "开始", 40));
  if (name == "stop.png") svg.add(button(4, 4, 252, 92, colour::skyDeep, "停止", 40));
  if (name == "close.png") svg.add(button(4, 4, 192, 64, colour::lavenderDeep, "关闭", 30));
  return svg.str();
}

}  // namespace artgen
