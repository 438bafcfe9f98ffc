#include "story_art.h"
#include "story_scene.h"

#include <cmath>
#include <map>
#include <stdexcept>

#include "figure.h"
#include "figure_art.h"
#include "glyphs.h"
#include "icon_art.h"
#include "style.h"
#include "svg.h"

namespace artgen {

namespace {

// The ginger cat 团子, sitting, seen from the front.
std::string cat(double cx, double ground, double s) {
  // Positions are multiples of s measured from cx and the ground line, so the cat scales about the
  // point it sits on. With s = 0.85 and ground = 356, as person calls it, the head centre is at
  // 356 - 161.5 = 194.5 and the ear tips are at about 114, well below the empty top 60.
  std::string o;
  const Paint fur{"#f5a55a", colour::ink, kOutline};
  // The tail is one open curve stroked twice: ink at 30 s + 8, then fur at 30 s, which leaves 4
  // units of ink on either side, the same as kOutline. Both strokes need the same curve, so change
  // the two path strings together. The tail precedes the body so that the body covers its root.
  o += path("M" + num(cx + 60 * s) + " " + num(ground - 20 * s) + " Q" + num(cx + 130 * s) + " " + num(ground - 40 * s) +
                " " + num(cx + 110 * s) + " " + num(ground - 130 * s),
            {"none", colour::ink, 30 * s + 8});
  o += path("M" + num(cx + 60 * s) + " " + num(ground - 20 * s) + " Q" + num(cx + 130 * s) + " " + num(ground - 40 * s) +
                " " + num(cx + 110 * s) + " " + num(ground - 130 * s),
            {"none", "#f5a55a", 30 * s});
  o += ellipse(cx, ground - 70 * s, 80 * s, 75 * s, fur);
  o += ellipse(cx, ground - 50 * s, 45 * s, 45 * s, {"#ffe6cc"});
  const double hy = ground - 190 * s;
  // The ears go in before the head, whose ellipse then hides their lower edges.
  o += path("M" + num(cx - 80 * s) + " " + num(hy - 10 * s) + " L" + num(cx - 70 * s) + " " + num(hy - 95 * s) + " L" +
                num(cx - 20 * s) + " " + num(hy - 55 * s) + " Z M" + num(cx + 80 * s) + " " + num(hy - 10 * s) + " L" +
                num(cx + 70 * s) + " " + num(hy - 95 * s) + " L" + num(cx + 20 * s) + " " + num(hy - 55 * s) + " Z",
            fur);
  o += ellipse(cx, hy, 92 * s, 78 * s, fur);
  for (double k : {-22.0, 0.0, 22.0}) o += path("M" + num(cx + k * s) + " " + num(hy - 76 * s) + " l" + num(k * 0.2 * s) + " " + num(26 * s), {"none", "#d9803a", 7 * s});
  for (double side : {-1.0, 1.0}) {
    o += ellipse(cx + side * 34 * s, hy - 4 * s, 9 * s, 13 * s, {colour::ink});
    // The glint's -3 s is not multiplied by side, so it sits left of centre in both eyes as if lit
    // from one direction, while the rest of the loop is mirrored.
    o += circle(cx + side * 34 * s - 3 * s, hy - 9 * s, 4 * s, {"#ffffff"});
    o += line(cx + side * 50 * s, hy + 22 * s, cx + side * 105 * s, hy + 12 * s, colour::ink, 4 * s);
    o += line(cx + side * 50 * s, hy + 32 * s, cx + side * 105 * s, hy + 38 * s, colour::ink, 4 * s);
    o += ellipse(cx + side * 55 * s, hy + 20 * s, 14 * s, 8 * s, {"#ff8fa8", "", 0, "opacity=\"0.6\""});
  }
  o += path("M" + num(cx - 7 * s) + " " + num(hy + 14 * s) + " L" + num(cx + 7 * s) + " " + num(hy + 14 * s) + " L" + num(cx) + " " + num(hy + 22 * s) + " Z", {"#ff8fa8", colour::ink, 2});
  o += path("M" + num(cx - 14 * s) + " " + num(hy + 30 * s) + " Q" + num(cx - 7 * s) + " " + num(hy + 38 * s) + " " + num(cx) + " " + num(hy + 26 * s) +
                " Q" + num(cx + 7 * s) + " " + num(hy + 38 * s) + " " + num(cx + 14 * s) + " " + num(hy + 30 * s),
            {"none", colour::ink, 3.5});
  o += path("M" + num(cx - 60 * s) + " " + num(hy + 66 * s) + " Q" + num(cx) + " " + num(hy + 88 * s) + " " + num(cx + 60 * s) + " " + num(hy + 66 * s), {"none", "#ff6f91", 12 * s});
  o += circle(cx, hy + 84 * s, 11 * s, {colour::gold, colour::ink, 2.5});
  return o;
}

// Numbers 1 to 6 are three stageLook figures in two moods each. 7, 9 and 10 are built on a plain
// Look, so a field not set here keeps its default. Numbers without a case get stageLook(10);
// person deals with 8 and 13 to 16 before it comes here.
Look castLook(int n) {
  Look l;
  switch (n) {
    case 1: l = stageLook(2); l.mood = Mood::Calm; break;
    case 2: l = stageLook(2); l.mood = Mood::Pout; break;
    case 3: l = stageLook(8); l.mood = Mood::Calm; break;
    case 4: l = stageLook(8); l.mood = Mood::Jealous; break;
    case 5: l = stageLook(14); l.mood = Mood::Smile; break;
    case 6: l = stageLook(14); l.mood = Mood::Teary; break;
    case 7:  // 糖婆婆, the old lady of the potion shop
      l.hairStyle = Hair::Bun; l.hair = "#d8d0d8"; l.glasses = true; l.outfit = Outfit::Shawl;
      l.main = "#b79ad8"; l.second = "#ffcfa8"; l.mood = Mood::Happy; l.skin = "#ffe0cc"; break;
    case 9:  // 许晴, the player's colleague
      l.hairStyle = Hair::Bob; l.hair = "#3a3040"; l.eyes = "#4a3a5a"; l.outfit = Outfit::Office;
      l.main = "#6d7fb3"; l.second = "#ffffff"; l.accent = "#6d7fb3"; l.earrings = true; l.mood = Mood::Smile; break;
    case 10:  // 阿珂, 小蔓's best friend
      l.hairStyle = Hair::Short; l.hair = "#e0874a"; l.eyes = "#8a5a3a"; l.outfit = Outfit::Sporty;
      l.main = "#ffcf6a"; l.mood = Mood::Happy; l.hairclip = true; break;
    case 11: l = deliveryBoyLook(); l.arms = Arms::Down; l.look = 0; break;
    case 12:  // the player, seen from behind
      l = playerFigureLook(); l.height = 800; l.headRatio = 0.2; l.shoulders = 1.45; l.back = true; break;
    case 20: l = stageLook(10); l.mood = Mood::Smile; break;
    default: l = stageLook(10); break;
  }
  // Gives 7, 9, 10 and 11 the same build. It runs after the switch, so a height, headRatio or
  // shoulders set in one of those cases would be overwritten. 12 is exempt to keep its shoulders
  // of 1.45, and 20 to keep the proportions of stageLook(10). A new number above 6 gets this build
  // too unless it is added to the test.
  if (n != 12 && n > 6 && n != 20) {
    l.height = 800; l.headRatio = 0.2; l.shoulders = 1.4;
  }
  return l;
}

// 小蔓 on the night she came back: the smallest of her sizes, hair dark with rain.
Look soakedLook(Mood mood) {
  // Only colours, bow and mood change; the height and arms stay those of stageLook(1) unless the
  // caller replaces them, as soakedOnTheFloor does.
  Look l = stageLook(1);
  l.hair = "#5e3c30";
  l.main = "#d8c8d8";
  l.accent = "#b8a0c0";
  l.bow = false;
  l.mood = mood;
  return l;
}

// Rain on her: drops falling beside her in the box (x, y, w, h), clear of her face in its middle.
std::string drops(double x, double y, double w, double h, double size) {
  std::string o;
  for (int i = 0; i < 10; ++i) {
    // Positions come from i rather than from a random source, so each run gives the same picture.
    // side stays below 0.26, so odd drops fall in the left 26% of the box and even ones in the
    // right 26%. For the box (30, 80, 180, 200), drop 1 has side 0.37 * 0.26 = 0.0962 and lands at
    // x 47.3, y 202; drop 2 has side 0.1924 and lands at x 175.4, y 124.
    const double side = std::fmod(i * 0.37, 1.0) * 0.26;
    const double dx = x + (i % 2 ? side : 1 - side) * w, dy = y + std::fmod(i * 0.61, 1.0) * h;
    o += path("M" + num(dx) + " " + num(dy - size) + " Q" + num(dx + size * 0.7) + " " + num(dy + size * 0.2) + " " + num(dx) + " " +
                  num(dy + size * 0.6) + " Q" + num(dx - size * 0.7) + " " + num(dy + size * 0.2) + " " + num(dx) + " " + num(dy - size) + " Z",
              {"#bfe0ff", colour::ink, 2});
  }
  return o;
}

// The doorstep scene of the prologue, on the whole screen: a palm-sized girl, soaked, hands on
// her hips, standing on the floor by the open door in a puddle of rain.
std::string soakedOnTheFloor() {
  Svg svg(640, 1136);
  Look l = soakedLook(Mood::Pout);
  l.height = 190;
  l.arms = Arms::Hips;
  const double cx = 250, ground = 690;
  svg.add(ellipse(cx, ground + 4, 70, 16, {"#a8c8f0", "", 0, "opacity=\"0.7\""}));
  svg.add("<g data-element=\"小蔓\">" + drawPerson(l, cx, ground) + "</g>");
  svg.add(drops(cx - 70, ground - 200, 140, 180, 9));
  // The player's slippers at the bottom edge of the view, for her size.
  for (double x : {400.0, 530.0}) {
    svg.add(rect(x - 45, 700, 90, 70, 34, {"#8fcaf0", colour::ink, kOutline}));
    svg.add(rect(x - 45, 700, 90, 30, 14, {"#6fb0e0", colour::ink, kThinOutline}));
  }
  return svg.str();
}

// The palm-sized 小蔓 waking in the teacup bed the player made her: head and shoulders above the rim
// of a white cup on its saucer, the handkerchief spilling over the edge.
std::string inTheTeacup() {
  Svg svg(240, 360);
  Look l = castLook(2);
  l.mood = Mood::Pout;
  // The bust box reaches down to y 290 but the rim is at 236, so the cup painted later hides the
  // lowest 54 units and she appears to sit inside it. Adding the bust after the cup would lose
  // that effect.
  svg.add(drawBust(l, 30, 60, 180, 230, "teacup", 2.0, false));
  const Paint china{"#ffffff", colour::ink, kOutline};
  svg.add(ellipse(120, 344, 112, 14, {"#f3e6ee", colour::ink, kOutline}));  // saucer
  // Ink 16 wide under white 8 wide leaves a 4 unit outline on each side. The cup follows, to cover
  // the places where the handle joins it.
  svg.add(path("M196 250 Q238 252 232 288 Q226 320 188 318", {"none", colour::ink, 16}));  // handle
  svg.add(path("M196 250 Q238 252 232 288 Q226 320 188 318", {"none", "#ffffff", 8}));
  svg.add(path("M22 236 L218 236 Q214 316 160 336 L80 336 Q26 316 22 236 Z", china));  // cup
  svg.add(ellipse(120, 236, 98, 14, {colour::pink, colour::ink, kOutline}));  // handkerchief at the rim
  svg.add(path("M40 238 Q60 262 52 286 Q70 262 88 244 Z", {colour::pink, colour::ink, kThinOutline}));
  for (double x : {70.0, 120.0, 170.0}) svg.add(path(heartPath(x, 290, 16), {colour::pinkDeep, "", 0, "opacity=\"0.7\""}));
  return svg.str();
}

std::string person(int n) {
  if (n == 13) return soakedOnTheFloor();
  if (n == 16) return inTheTeacup();
  Svg svg(240, 360);
  if (n == 14 || n == 15) {
    svg.add(drawBust(soakedLook(n == 14 ? Mood::Pout : Mood::Teary), 0, 60, 240, 300, "bust", 2.0, true));
    svg.add(drops(30, 80, 180, 200, 10));
    return svg.str();
  }
  // The top 60 stay empty so the face sits below an overlay object shown at y 350 of the screen.
  if (n == 8) {
    svg.add(cat(120, 356, 0.85));
    return svg.str();
  }
  if ((n >= 21 && n <= 36) || (n >= 41 && n <= 56)) {
    // The short stories' speaker: 小蔓 as she looks at the growth stage whose short stories these
    // are (21-36 at ease, 41-56 cross), in that stage's outfit and hair.
    const int stage = n > 40 ? n - 40 : n - 20;
    Look l = stageLook(stage);
    if (n > 40) l.mood = stage <= 3 || stage == 12 ? Mood::Pout : Mood::Jealous;
    else if (l.mood == Mood::Pout || l.mood == Mood::Jealous) l.mood = Mood::Smile;
    svg.add(drawBust(l, 0, 60, 240, 300, "bust", stage <= 3 ? 2.0 : 1.5, true));
    return svg.str();
  }
  const Look l = castLook(n);
  svg.add(drawBust(l, 0, 60, 240, 300, "bust", n <= 2 ? 2.0 : 1.5, true));
  return svg.str();
}

// Each object is drawn around its own origin, placed on the board by at, collected in content and
// shrunk once at the end. The halo comes first and lies behind the object; a number without a case
// yields the halo alone.
std::string overlay(int n) {
  // Drawn on a 360 x 300 board and shown in the 360 x 220 picture, so the object stays above the
  // speaker's face (the overlay is centred at y 350 of the screen, the speaker below it).
  Svg svg(360, 220);
  svg.def(iconMotifDefs());
  // Gradient coordinates are fractions of the painted shape's bounding box, so this circle of
  // radius 0.5 stretches to the 175 x 145 ellipse and becomes fully transparent just at its rim.
  svg.def(radialGradient("halo", 0.5, 0.5, 0.5, {{0, "#ffffff", 0.95}, {0.7, "#ffffff", 0.6}, {1, "#ffffff", 0}}));
  std::string content = ellipse(180, 150, 175, 145, {"url(#halo)"});
  // SVG applies this list from right to left: scale, then rotate about the object's origin, then
  // move. So x and y are board units that scale does not touch, and an object has to be drawn
  // around (0, 0) to turn and land on its centre.
  auto at = [](const std::string& content, double x, double y, double scale, double rotate = 0) {
    return group(content, "translate(" + num(x) + " " + num(y) + ") rotate(" + num(rotate) + ") scale(" + num(scale) + ")");
  };
  switch (n) {
    case 1: content += at(glyph("flask", colour::pinkDeep), 180, 150, 2.3); break;
    case 2: {  // an old photo of the two of them
      std::string photo = rect(-110, -85, 220, 170, 8, {"#fffaf0", colour::ink, kOutline});
      photo += rect(-96, -72, 192, 118, 4, {"#bfe0f0"});
      photo += drawBust(stageLook(11), -92, -68, 90, 112, "photo-her", 1.2);
      Look him = playerFigureLook();
      // These are the values castLook gives 7, 9, 10 and 11.
      him.height = 800;
      him.headRatio = 0.2;
      him.shoulders = 1.4;
      photo += drawBust(him, 4, -68, 90, 112, "photo-him", 1.2);
      photo += path(heartPath(0, 66, 20), {colour::pinkDeep});
      content += at(photo, 180, 150, 1.15, -6);
      break;
    }
    case 3: content += at(iconMotif("envelope", "heart"), 180, 150, 2.6, -8); break;
    case 4: {  // a strawberry cake
      std::string cake = rect(-90, -10, 180, 80, 14, {"#fff3e0", colour::ink, kOutline});
      cake += rect(-90, 18, 180, 14, 0, {"#ff8fa8"});
      // A quadratic curve goes only halfway to its control point, so controls 20 below and above
      // the line y = -10 make drips down to 0 and arches up to -20.
      cake += path("M-90 -10 Q-70 10 -50 -10 Q-30 10 -10 -10 Q10 10 30 -10 Q50 10 70 -10 Q80 4 90 -10 L90 -30 L-90 -30 Z",
                   {"#ffffff", colour::ink, kOutline});
      for (double x : {-55.0, 0.0, 55.0}) cake += group(iconMotif("strawberry", "red"), "translate(" + num(x) + " -48) scale(0.42)");
      cake += rect(-110, 68, 220, 14, 7, {"#d9c2e8", colour::ink, kThinOutline});
      content += at(cake, 180, 160, 1.1);
      break;
    }
    case 5: {  // a phone with a message
      std::string phone = rect(-62, -110, 124, 220, 20, {"#6d7fb3", colour::ink, kOutline});
      phone += rect(-52, -94, 104, 176, 8, {"#ffffff", colour::ink, 3});
      // The heart and the text sit at the middles of their bubbles, -44 + 36 = -8 and -20 + 32 =
      // 12, so move them along with the bubbles.
      phone += rect(-44, -80, 72, 34, 14, {colour::pink, colour::ink, 2.5});
      phone += rect(-20, -36, 64, 30, 14, {colour::mint, colour::ink, 2.5});
      phone += path(heartPath(-8, -62, 16), {"#ffffff"});
      phone += inkText(12, -16, "…?", 16);
      phone += circle(0, 96, 7, {"#ffffff", colour::ink, 2});
      content += at(phone, 180, 150, 1.15, 8);
      content += sparkle(280, 70, 14, colour::gold);
      break;
    }
    case 6: {  // a hair clip
      std::string clip = rect(-100, -12, 200, 24, 12, {"#dfe6f0", colour::ink, kOutline});
      clip += path(starPath(-40, 0, 46, 20), {colour::butter, colour::ink, kOutline});
      clip += path(heartPath(40, 2, 60), {colour::pink, colour::ink, kOutline});
      content += at(clip, 180, 150, 1.2, -10);
      break;
    }
    case 7: content += at(iconMotif("umbrella", "blue"), 180, 150, 2.6); break;
    case 8: {  // fireworks
      const std::string colours[] = {colour::pinkDeep, colour::gold, colour::skyDeep};
      const double places[3][3] = {{120, 110, 1.0}, {250, 90, 0.8}, {200, 200, 0.7}};
      for (int k = 0; k < 3; ++k) {
        std::string burst;
        for (int i = 0; i < 16; ++i) {
          // Sixteen steps of 22.5 degrees make the full circle. Rays run from 18 to 70 and the
          // dots sit at 80, so a burst has a radius of about 87 before scaling; the first one, at
          // x 120 and scale 1, spans 33 to 207 on the board.
          const double a = i * M_PI / 8;
          burst += line(18 * std::cos(a), 18 * std::sin(a), 70 * std::cos(a), 70 * std::sin(a), colours[k], 7);
          burst += circle(80 * std::cos(a), 80 * std::sin(a), 6, {"#ffffff", colours[k], 2});
        }
        content += at(burst, places[k][0], places[k][1], places[k][2]);
      }
      break;
    }
    case 9: {  // a bunch of flowers
      std::string bunch;
      const double spots[5][3] = {{-50, -40, -20}, {0, -60, 0}, {50, -40, 20}, {-25, -10, -8}, {25, -10, 8}};
      const char* variants[] = {"pink", "purple", "pink", "purple", "pink"};
      for (int i = 0; i < 5; ++i)
        bunch += group(iconMotif(i == 1 ? "rose" : "tulip", i == 1 ? "red" : variants[i]),
                       "translate(" + num(spots[i][0]) + " " + num(spots[i][1]) + ") rotate(" + num(spots[i][2]) + ") scale(0.9)");
      // The paper is added after the flowers so that it covers whatever reaches below y 30.
      bunch += path("M-50 30 L50 30 L20 110 L-20 110 Z", {"#fff3d0", colour::ink, kOutline});
      bunch += path("M-30 50 L30 50", {"none", colour::pinkDeep, 10});
      content += at(bunch, 180, 130, 1.05);
      break;
    }
    case 10: {  // a knitted scarf
      std::string scarf = path("M-120 -40 Q0 -80 120 -40 L120 0 Q0 -40 -120 0 Z", {colour::coral, colour::ink, kOutline});
      scarf += rect(60, -20, 44, 130, 12, {colour::coral, colour::ink, kOutline});
      for (int i = 0; i < 5; ++i) scarf += line(64, 4 + 24 * i, 100, 4 + 24 * i, "#ffffff", 5);
      for (double x : {66.0, 78.0, 90.0, 100.0}) scarf += line(x, 110, x, 132, colour::coral, 6);
      scarf += path("M-100 -30 Q0 -66 100 -30", {"none", "#ffffff", 5, "stroke-dasharray=\"6 10\""});
      content += at(scarf, 170, 140, 1.1);
      break;
    }
    case 11: {  // a photo album
      std::string book = rect(-100, -100, 200, 200, 16, {colour::lavender, colour::ink, kOutline});
      book += rect(-100, -100, 30, 200, 12, {colour::lavenderDeep, colour::ink, kOutline});
      // The photo, heart and word share the centre x 15, the middle of the cover to the right of
      // the spine: (-70 + 100) / 2.
      book += rect(-40, -60, 110, 80, 6, {"#ffffff", colour::ink, 3});
      book += path(heartPath(15, -22, 40), {colour::pink});
      book += inkText(15, 70, "回忆", 30);
      content += at(book, 180, 150, 1.15, -5);
      break;
    }
    case 12: content += at(iconMotif("key", "gold"), 180, 150, 2.8, -20); break;
    default: break;
  }
  // Fits the 300 tall board into 220 and centres it: the width becomes 264, so the left margin is
  // (360 - 264) / 2 = 48. num writes the scale as 0.73, which takes the board's centre (180, 150)
  // to about (179.4, 109.5), the middle of the picture.
  svg.add(group(content, "translate(" + num((360 - 360 * 220.0 / 300) / 2) + " 0) scale(" + num(220.0 / 300) + ")"));
  return svg.str();
}

// lap must be 1, 2 or 3, because lap - 1 indexes the five three-entry arrays below. Another lap
// needs an entry in each of them.
std::string lapEnd(int lap) {
  Svg svg(580, 860);
  const std::string top[] = {"#ffd6e4", "#dcd0ff", "#fff0b8"};
  const std::string bottom[] = {"#ffb3c7", "#a6d8f7", "#ffcfa8"};
  const std::string title[] = {"第一轮 完", "第二轮 完", "永远在一起"};
  const std::string line1[] = {"谢谢你一直陪着我。", "又一起走过了一轮。", "不管多少轮，"};
  const std::string line2[] = {"下一轮，也要在一起哦！", "这次换我来照顾你吧？", "我都会在你身边。"};
  const int i = lap - 1;
  svg.def(linearGradient("sky", 0, 0, 0, 1, {{0, top[i]}, {1, bottom[i]}}));
  svg.add(rect(0, 0, 580, 860, 0, {"url(#sky)"}));
  // The remainders scatter the sparkles in a fixed pattern, with x in 30 to 569 and y in 40 to
  // 559, above the panel at 596. For k = 7, 581 % 540 = 41 gives x 71 and 959 % 520 = 439 gives y
  // 479. Sizes cycle through 6, 10 and 14.
  for (int k = 0; k < 14; ++k) svg.add(sparkle(30 + (k * 83) % 540, 40 + (k * 137) % 520, 6 + k % 3 * 4, "#ffffff"));
  for (int k = 0; k < 8; ++k) svg.add(path(heartPath(40 + k * 70, 700 + (k % 2) * 40, 26), {"#ffffff", "", 0, "opacity=\"0.5\""}));
  svg.add(rect(14, 14, 552, 832, 30, {"none", "#ffffff", 6, "stroke-dasharray=\"4 14\""}));
  Look her = stageLook(16);
  her.mood = lap == 2 ? Mood::Happy : Mood::Radiant;
  // Her ground line lands at 60 + 0.72 * 884, about 696, below the panel's top edge at 596. The
  // panel is added afterwards and so covers her legs.
  svg.add(group(drawPerson(her, 220, 884), "translate(100 60) scale(0.72)"));
  svg.add(rect(40, 596, 500, 200, 30, {colour::paper, colour::ink, kOutline}));
  svg.add(label(290, 666, title[i], 50, "#ffffff", colour::pinkDeep));
  svg.add(inkText(290, 716, line1[i], 28));
  svg.add(inkText(290, 756, line2[i], 28));
  // The tap cue sits between the panel and the dotted frame (from 840), touching neither.
  svg.add(label(290, 826, "点一下继续", 22, "#ffffff", colour::pinkDeep));
  return svg.str();
}

}  // namespace

namespace {

int castNumber(const std::string& who) {
  static const std::map<std::string, int> numbers = {{"糖婆婆", 7}, {"团子", 8}, {"许晴", 9}, {"阿珂", 10}, {"小周", 11}, {"你", 12}};
  auto it = numbers.find(who);
  if (it == numbers.end()) throw std::runtime_error("story scene: nobody of the cast is called '" + who + "'");
  return it->second;
}

}  // namespace

Look castPortraitLook(const std::string& who) { return castLook(castNumber(who)); }

Look castFigureLook(const std::string& who) {
  Look l = castLook(castNumber(who));
  if (who == "你") {
    l.height = 470;
    l.headRatio = 0.2;
  } else {
    l.height = 430;
    l.headRatio = 0.19;
    l.shoulders = 1.3;
  }
  return l;
}

std::string castCat(double cx, double ground, double scale) { return cat(cx, ground, scale); }

std::optional<std::string> drawStoryPicture(const Picture& picture) {
  if (auto n = numberAfter(picture.path, "Images/story/person/"); n && *n > 100) return drawStoryScene(*n);
  if (auto n = numberAfter(picture.path, "Images/story/person/")) return person(*n);
  if (auto n = numberAfter(picture.path, "Images/story/popup/")) return overlay(*n);
  if (auto n = numberAfter(picture.path, "Images/story/end/")) return lapEnd(*n);
  return std::nullopt;
}

}  // namespace artgen
