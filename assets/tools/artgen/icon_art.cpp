/*
 * Turns a picture path and the icon table into a complete 120 by 120 SVG. drawIconPicture finds
 * the table row by the number in the path, then hands it to closedIcon or openIcon. Both take
 * their colours from rarityLook, put the scaled motif in the middle and finish with the row of
 * stars. A motif is plain SVG text without definitions, so the document that receives it must also
 * contain the rainbow gradient. The two functions at the end give other drawings the same motif
 * and gradient.
 */
#include "icon_art.h"

#include <cmath>
#include <map>
#include <stdexcept>

#include "style.h"
#include "svg.h"

namespace artgen {

namespace {

// Scaled with the motif, it ends up 2.8 wide in the closed icon (scale 0.56) and 3.7 in the open
// one (scale 0.74).
constexpr double kW = 5;  // outline of a motif in its 100-unit box; the box is drawn at about 0.6

// Colours of one rarity. An empty glow is allowed: closedIcon then leaves out the halo, and
// openIcon colours its rays butter.
struct Rarity {
  std::string glass, ring, glow;
};

// Returns a reference into a static table, so it stays valid after the call. Rarity counts from 1
// and is checked before it becomes an index: 1 reads entry 0, 5 reads entry 4, and anything else
// throws.
const Rarity& rarityLook(int rarity) {
  static const Rarity looks[5] = {
      {"#fff6ec", "#d9bfa3", ""},
      {"#e6fff4", colour::mintDeep, ""},
      {"#e8f6ff", colour::skyDeep, "#a6d8f7"},
      {"#f3ecff", colour::lavenderDeep, "#cdb9f5"},
      {"#fff8dc", colour::goldDeep, "#ffe07a"},
  };
  if (rarity < 1 || rarity > 5) throw std::runtime_error("icon rarity " + std::to_string(rarity) + " is not 1..5");
  return looks[rarity - 1];
}

Paint ink(const std::string& fill) { return {fill, colour::ink, kW}; }

// An unlisted variant quietly gets the fallback colour, unlike an unknown motif, which throws.
std::string pick(const std::string& variant, const std::map<std::string, std::string>& colours,
                 const std::string& fallback) {
  auto it = colours.find(variant);
  return it == colours.end() ? fallback : it->second;
}

// Each motif is drawn in a box from -50 to 50 around the origin.
std::string motif(const std::string& m, const std::string& v) {
  // Shapes are appended back to front, so the order of the lines decides what covers what.
  // Variants are compared one by one and an unknown one gets the branch's default look, so a
  // misspelt variant shows up only in the picture.
  std::string o;
  if (m == "strawberry") {
    o += path("M0 42 C-30 30 -40 0 -34 -14 C-28 -28 -10 -26 0 -22 C10 -26 28 -28 34 -14 C40 0 30 30 0 42 Z", ink("#ff5f6d"));
    for (auto [x, y] : std::initializer_list<std::pair<double, double>>{{-16, -6}, {0, -8}, {16, -6}, {-10, 10}, {10, 10}, {0, 24}, {-22, 4}, {22, 4}})
      o += ellipse(x, y, 2.5, 3.5, {colour::butter});
    o += path("M-22 -22 L-8 -30 L0 -40 L8 -30 L22 -22 L8 -20 L0 -14 L-8 -20 Z", ink("#6cc56c"));
  } else if (m == "candy") {
    const std::string c = pick(v, {{"mint", "#7fe0c0"}}, "#ff9fc0");
    o += path("M-26 0 L-46 -18 L-42 0 L-46 18 Z", ink(shade(c, 0.85)));
    o += path("M26 0 L46 -18 L42 0 L46 18 Z", ink(shade(c, 0.85)));
    o += circle(0, 0, 27, ink(c));
    o += path("M-18 -19 Q0 0 -18 19 M0 -27 Q18 0 0 27 M18 -19 Q30 0 18 19", {"none", "#ffffff", 5, "opacity=\"0.8\""});
  } else if (m == "mug") {
    const std::string c = v == "heart" ? colour::pink : "#ffffff";
    // The handle is stroked twice along the same curve, 13 wide in ink and then 5 wide in the
    // mug's colour, which leaves an outline of 4 on either side. The body comes afterwards and
    // covers the open ends.
    o += path("M24 -14 Q44 -14 44 4 Q44 22 22 22", {"none", colour::ink, 13});
    o += path("M24 -14 Q44 -14 44 4 Q44 22 22 22", {"none", c, 5});
    o += rect(-30, -24, 56, 60, 12, ink(c));
    o += ellipse(-2, -22, 26, 6, ink("#8a5a44"));
    if (v == "heart") o += path(heartPath(-2, 8, 26), ink(colour::pinkDeep));
    else o += path(heartPath(-2, 8, 18), {colour::pink});
    o += path("M-12 -34 q6 -8 0 -14 M4 -34 q6 -8 0 -14", {"none", "#c0a8a0", 4});
  } else if (m == "balloon") {
    o += path("M0 20 q-6 14 4 30", {"none", colour::ink, 3});
    if (v == "heart") o += path(heartPath(0, -10, 72), ink("#ff6f91"));
    else o += ellipse(0, -10, 30, 36, ink("#ff5f6d"));
    o += path("M-5 27 L5 27 L0 20 Z", ink("#ff5f6d"));
    o += ellipse(-12, -24, 7, 11, {"#ffffff", "", 0, "opacity=\"0.7\""});
  } else if (m == "envelope") {
    o += rect(-40, -26, 80, 54, 8, ink("#fffaf0"));
    o += path("M-40 -22 L0 8 L40 -22", {"none", colour::ink, kW});
    if (v == "heart") o += path(heartPath(0, 6, 28), ink(colour::pinkDeep));
    else o += circle(0, 6, 9, ink(colour::coral));
  } else if (m == "lollipop") {
    o += rect(-4, 8, 8, 44, 4, ink("#ffffff"));
    o += circle(0, -10, 30, ink("#ffb3c7"));
    // A spiral of four half circles with radii 6, 12, 18 and 24. Each chord is twice its radius,
    // so the ends fall at x = 12, -12, 24 and -24 on the line y = -10. With half the stroke the
    // outermost reach is 27, inside the sweet's radius of 30.
    o += path("M0 -10 m0 0 a6 6 0 0 1 12 0 a12 12 0 0 1 -24 0 a18 18 0 0 1 36 0 a24 24 0 0 1 -48 0",
              {"none", "#ffffff", 6});
  } else if (m == "cupcake") {
    o += path("M-30 4 L30 4 L22 40 L-22 40 Z", ink(v == "strawberry" ? colour::pink : colour::sky));
    // The pleats lean inwards with the cup: one that starts at x = 14 ends at 11.2.
    for (double x : {-14.0, 0.0, 14.0}) o += line(x, 8, x * 0.8, 36, shade(colour::sky, 0.7), 3);
    o += path("M-34 6 C-40 -10 -20 -14 -16 -20 C-14 -34 14 -34 16 -20 C20 -14 40 -10 34 6 Z", ink(v == "strawberry" ? "#fff0f4" : colour::butter));
    if (v == "strawberry")
      o += path("M0 -22 C-12 -26 -14 -40 -8 -44 C-4 -46 4 -46 8 -44 C14 -40 12 -26 0 -22 Z", ink("#ff5f6d"));
    else
      o += circle(0, -34, 8, ink("#ff5f6d"));
  } else if (m == "donut") {
    o += circle(0, 0, 38, ink("#f0c08a"));
    o += path("M-34 -6 C-34 -30 34 -30 34 -6 C36 8 26 4 20 14 C12 24 0 12 -10 20 C-20 26 -34 10 -34 -6 Z", ink("#ff9fc0"));
    // The hole is a disc painted in the paper colour, not an opening, so whatever lies behind the
    // donut does not show through. The key's hole works the same way.
    o += circle(0, -2, 11, ink(colour::paper));
    for (auto [x, y, c] : std::initializer_list<std::tuple<double, double, const char*>>{{-20, -14, "#ffffff"}, {18, -16, "#7fd0ff"}, {-4, -24, "#ffe69a"}, {22, 2, "#ffffff"}, {-22, 6, "#a8e6cf"}})
      o += rect(x - 4, y - 2, 8, 4, 2, {c});
  } else if (m == "umbrella") {
    o += path("M0 -6 L0 30 Q0 42 -10 42 Q-18 42 -18 34", {"none", colour::ink, 7});
    o += path("M-44 -2 C-42 -34 42 -34 44 -2 Q33 -10 22 -2 Q11 -10 0 -2 Q-11 -10 -22 -2 Q-33 -10 -44 -2 Z", ink("#7fc4f0"));
    o += path("M0 -32 L0 -40", {"none", colour::ink, 5});
    o += path("M-22 -2 Q-16 -24 0 -31 M22 -2 Q16 -24 0 -31", {"none", shade("#7fc4f0", 0.7), 3});
  } else if (m == "clover") {
    const int leaves = v == "four" ? 4 : 3;
    o += path("M0 4 Q6 30 18 44", {"none", colour::ink, 9});
    o += path("M0 4 Q6 30 18 44", {"none", "#6cc56c", 4});
    for (int i = 0; i < leaves; ++i) {
      // Direction of the leaf in degrees: 45, 135, 225, 315 for four leaves, or -90, 30, 150 for
      // three. The heart is drawn above the origin, already pointing at -90, so 90 is added before
      // rotating. The first of three leaves therefore turns by 0 and stands upright.
      const double a = (leaves == 4 ? 45 + 90 * i : -90 + 120 * i);
      o += group(path(heartPath(0, -20, 38), ink(leaves == 4 ? "#4fcf7a" : "#8ad88a")), "rotate(" + num(a + 90) + ")");
    }
    o += circle(0, 0, 5, {"#ffffff", "", 0, "opacity=\"0.7\""});
  } else if (m == "bow") {
    const std::string c = v == "gold" ? colour::gold : "#ff5f6d";
    o += path("M-6 0 L-30 26 L-18 30 L-6 8 Z M6 0 L30 26 L18 30 L6 8 Z", ink(shade(c, 0.85)));
    o += path("M0 0 C-20 -30 -46 -26 -44 -4 C-42 14 -18 12 0 0 Z", ink(c));
    o += path("M0 0 C20 -30 46 -26 44 -4 C42 14 18 12 0 0 Z", ink(c));
    o += rect(-9, -10, 18, 20, 6, ink(shade(c, 0.9)));
  } else if (m == "tulip") {
    const std::string c = v == "purple" ? "#b48cf0" : "#ff8fb0";
    o += path("M0 6 L0 46", {"none", colour::ink, 9});
    o += path("M0 6 L0 46", {"none", "#6cc56c", 4});
    o += path("M0 40 Q-26 30 -24 10 Q-6 22 0 40 Z", ink("#6cc56c"));
    o += path("M-24 -30 L-12 -18 L0 -34 L12 -18 L24 -30 Q28 4 0 10 Q-28 4 -24 -30 Z", ink(c));
  } else if (m == "teddy") {
    const std::string c = v == "pink" ? "#ffb3c7" : "#c9905f";
    // Ears and body go down before the head, which hides where they meet it. The factor s mirrors
    // a shape to the left and right.
    for (double s : {-1.0, 1.0}) o += circle(s * 24, -28, 12, ink(c));
    o += ellipse(0, 30, 26, 20, ink(c));
    o += circle(0, -8, 30, ink(c));
    o += ellipse(0, 2, 13, 10, ink(shade(c, 1.4)));
    o += circle(0, -2, 4, {colour::ink});
    for (double s : {-1.0, 1.0}) o += circle(s * 12, -14, 4, {colour::ink});
    if (v == "pink") o += path(heartPath(0, 32, 16), {colour::pinkDeep});
  } else if (m == "cat") {
    const std::string c = v == "ginger" ? "#f5a55a" : v == "lucky" ? "#ffffff" : "#fbfbfb";
    // The raised paw has to come before the head, whose ellipse covers its lower end.
    if (v == "lucky") o += path("M24 -10 L28 -40 L44 -36 L40 -6 Z", ink(c));
    o += path("M-34 -10 L-30 -44 L-8 -26 Z M34 -10 L30 -44 L8 -26 Z", ink(c));
    o += ellipse(0, 2, 38, 32, ink(c));
    if (v == "ginger") o += path("M-10 -28 L-6 -16 M0 -30 L0 -17 M10 -28 L6 -16", {"none", "#d9803a", 4});
    for (double s : {-1.0, 1.0}) {
      o += ellipse(s * 14, -2, 4.5, 6.5, {colour::ink});
      o += line(s * 22, 10, s * 44, 6, colour::ink, 2.5);
      o += line(s * 22, 14, s * 44, 18, colour::ink, 2.5);
    }
    o += path("M-6 8 Q0 14 6 8", {"none", colour::ink, 3});
    o += path("M-3 5 L3 5 L0 8 Z", {"#ff8fa8"});
    if (v == "lucky") {
      o += path("M-26 24 Q0 34 26 24", {"none", "#ff4f5a", 7});
      o += circle(0, 32, 9, ink(colour::gold));
    }
  } else if (m == "star") {
    const std::string c = v == "gold" ? colour::gold : v == "rainbow" ? "#ffe07a" : "#ffe69a";
    if (v == "rainbow") {
      const char* trail[] = {"#ff9fb8", "#ffd08a", "#a8e6cf", "#a6d8f7"};
      // The trail is drawn before the star so that its upper ends vanish beneath it. The bands are
      // 7 apart vertically, but along their slope that is about 5.8 across, so strokes of 6 touch
      // without gaps.
      for (int i = 0; i < 4; ++i) o += path("M-6 " + num(-2 + i * 7) + " L-48 " + num(26 + i * 7), {"none", trail[i], 6});
    }
    o += path(starPath(v == "rainbow" ? 8 : 0, v == "rainbow" ? -8 : 0, 40, 18), ink(c));
    // The highlight moves with the star: the rainbow variant shifts both by (8, -8), taking it
    // from (-10, -8) to (-2, -16).
    o += circle(v == "rainbow" ? -2 : -10, v == "rainbow" ? -16 : -8, 5, {"#ffffff", "", 0, "opacity=\"0.8\""});
  } else if (m == "key") {
    const std::string c = v == "gold" ? colour::gold : "#d4dbe6";
    o += path("M-6 -6 L40 -6 L40 6 L32 6 L32 18 L22 18 L22 6 L14 6 L14 14 L6 14 L6 6 L-6 6 Z", ink(c));
    o += circle(-22, 0, 20, ink(c));
    o += circle(-22, 0, 8, ink(colour::paper));
  } else if (m == "heart") {
    const std::string c = v == "gold" ? colour::gold : v == "crystal" ? "#cfeeff" : "#ff8fb0";
    o += path(heartPath(0, 4, 86), ink(c));
    if (v == "crystal") o += path("M-22 -14 L0 30 L22 -14 M-38 -6 L38 -6", {"none", "#ffffff", 3});
    o += ellipse(-18, -12, 8, 5, {"#ffffff", "", 0, "opacity=\"0.7\""});
  } else if (m == "ring") {
    // Two strokes on one circle, 15 and then 7 wide, leave 4 of ink inside and outside the gold
    // band. The stone follows so that it sits on top of the band.
    o += circle(0, 12, 28, {"none", colour::ink, 15});
    o += circle(0, 12, 28, {"none", colour::gold, 7});
    if (v == "diamond") o += path("M-16 -22 L-8 -34 L8 -34 L16 -22 L0 -4 Z", ink("#cfeeff"));
    else o += path(heartPath(0, -22, 28), ink(colour::pinkDeep));
  } else if (m == "gift") {
    const std::string c = v == "gold" ? colour::gold : colour::pink;
    const std::string r = v == "gold" ? colour::pinkDeep : colour::skyDeep;
    o += rect(-36, -8, 72, 48, 6, ink(c));
    o += rect(-40, -20, 80, 16, 5, ink(shade(c, 0.92)));
    o += rect(-7, -20, 14, 60, 2, ink(r));
    o += path("M0 -20 C-12 -44 -34 -36 -22 -22 Z M0 -20 C12 -44 34 -36 22 -22 Z", ink(r));
    if (v == "gold") o += inkText(22, 26, "?", 22);
  } else if (m == "rose") {
    // The rainbow fill is a reference, not a colour. It resolves only in a document that holds the
    // gradient from rainbowDef, so a caller of iconMotif must add iconMotifDefs. The rainbow
    // diamond has the same need.
    const std::string c = v == "blue" ? "#7fa8ff" : v == "rainbow" ? "url(#rainbow)" : "#ff5f6d";
    o += path("M0 10 Q-4 30 4 46", {"none", colour::ink, 9});
    o += path("M0 10 Q-4 30 4 46", {"none", "#6cc56c", 4});
    o += path("M2 32 Q22 22 26 34 Q14 42 2 32 Z", ink("#6cc56c"));
    o += circle(0, -12, 28, ink(c));
    o += path("M-6 -14 a8 8 0 1 1 12 4 a14 14 0 1 1 -22 -12 a20 20 0 0 1 30 -6", {"none", colour::ink, 3.5});
  } else if (m == "perfume") {
    const std::string c = v == "gold" ? colour::gold : "#ffb3d0";
    o += rect(-10, -36, 20, 14, 4, ink(v == "gold" ? colour::pinkDeep : colour::gold));
    o += path("M-32 -18 Q-36 -30 -22 -24 L22 -24 Q36 -30 32 -18 L36 30 Q36 42 24 42 L-24 42 Q-36 42 -36 30 Z", ink(c));
    o += path(heartPath(0, 10, 30), {"#ffffff", "", 0, "opacity=\"0.75\""});
    o += circle(30, -38, 8, ink(colour::pinkDeep));
  } else if (m == "crown") {
    const std::string c = v == "gold" ? colour::gold : "#dfe6f0";
    o += path("M-40 24 L-44 -24 L-22 0 L0 -34 L22 0 L44 -24 L40 24 Z", ink(c));
    o += rect(-42, 20, 84, 16, 5, ink(shade(c, 0.9)));
    for (auto [x, col] : std::initializer_list<std::pair<double, const char*>>{{-22, "#7fc4f0"}, {0, "#ff5f6d"}, {22, "#6cd6a0"}})
      o += circle(x, 28, 5, ink(col));
    // The knobs sit 2 above the crown's points, at -36 for the tall middle one and -26 for the
    // sides. The exact comparison works because x takes the literal 0.0.
    for (double x : {-44.0, 0.0, 44.0}) o += circle(x, x == 0 ? -36 : -26, 5, ink(c));
  } else if (m == "moon") {
    // The night disc has to come first, or it would hide the crescent.
    if (v == "night") {
      o += circle(0, 0, 44, ink("#4d5d8c"));
      o += sparkle(-20, 22, 8, colour::butter);
      o += sparkle(24, -22, 6, "#ffffff");
    }
    o += path("M10 -36 C-26 -34 -34 14 -6 30 C10 40 30 30 36 18 C6 22 -8 -12 10 -36 Z", ink(colour::butter));
    o += circle(-6, 4, 4, {colour::ink});
    o += path("M-2 14 q5 4 10 0", {"none", colour::ink, 3});
  } else if (m == "diamond") {
    const std::string c = v == "rainbow" ? "url(#rainbow)" : "#8fd0ff";
    o += path("M-40 -10 L-22 -32 L22 -32 L40 -10 L0 40 Z", ink(c));
    o += path("M-40 -10 L40 -10 M-22 -32 L-10 -10 L0 40 L10 -10 L22 -32", {"none", colour::ink, 3});
    o += path("M-26 -26 L-18 -14", {"none", "#ffffff", 5});
  } else {
    // Reached when the icon table or a caller of iconMotif names a motif that has no branch above.
    throw std::runtime_error("no drawing for icon motif '" + m + "'");
  }
  return o;
}

// The id must stay equal to the one in the url(#rainbow) fills of the rose and the diamond.
std::string rainbowDef() {
  return linearGradient("rainbow", 0, 0, 1, 1,
                        {{0, "#ff8fb0"}, {0.3, "#ffd08a"}, {0.55, "#a8e6cf"}, {0.8, "#a6d8f7"}, {1, "#cdb9f5"}});
}

// Centres the row on x = 60 for any rarity. With rarity 3 the width is 3 * 18 + 2 * 2 = 58, so the
// stars stand at 40, 60 and 80 and the plate runs from 25 to 95. Rarity 5 gives 98 and a plate
// from 5 to 115, which nearly fills the 120 units, so larger stars would not fit.
std::string stars(int rarity, const std::string& ring) {
  std::string o;
  const double size = 9, gap = 2;
  const double width = rarity * 2 * size + (rarity - 1) * gap;
  o += rect(60 - width / 2 - 6, 100, width + 12, 18, 9, {"#ffffff", ring, 2.5});
  for (int i = 0; i < rarity; ++i) {
    o += path(starPath(60 - width / 2 + size + i * (2 * size + gap), 109, size, size * 0.45), {colour::gold, colour::ink, 1.5});
  }
  return o;
}

// Paints from back to front: halo, rays, flask, motif, reflection, stars. The gradient ids are
// fixed names, which works because every icon gets its own Svg document.
std::string closedIcon(const IconEntry& icon) {
  Svg svg(120, 120);
  const Rarity& r = rarityLook(icon.rarity);
  svg.def(rainbowDef());
  svg.def(radialGradient("glass", 0.38, 0.32, 0.7, {{0, "#ffffff"}, {1, r.glass}}));
  if (!r.glow.empty()) {
    // Holds its strength up to 0.6 of the radius, 36 of 60, and fades to nothing at the rim. The
    // flask hides the strong middle, so what remains visible is a soft edge.
    svg.def(radialGradient("glow", 0.5, 0.5, 0.5, {{0.6, r.glow, 0.9}, {1, r.glow, 0}}));
    svg.add(circle(60, 56, 60, {"url(#glow)"}));
  }
  if (icon.rarity == 5) {
    // Twelve rays 30 degrees apart close the circle, and the even count keeps gold and white
    // alternating all the way round. Their bases at radius 38 disappear under the flask of radius
    // 44.
    for (int i = 0; i < 12; ++i) {
      svg.add(group(path("M-4 -38 L0 -58 L4 -38 Z", {i % 2 ? "#ffffff" : colour::gold}), "translate(60 56) rotate(" + num(i * 30) + ")"));
    }
  }
  // The potion: a round flask with a cork, the collectible floating inside.
  svg.add(rect(51, 2, 18, 12, 4, {"#c9905f", colour::ink, kThinOutline}));
  svg.add(rect(48, 11, 24, 8, 3, {r.glass, colour::ink, kThinOutline}));
  svg.add(circle(60, 58, 44, {"url(#glass)", colour::ink, kThinOutline + 0.5}));
  svg.add(circle(60, 58, 39, {"none", r.ring, 4, "opacity=\"0.9\""}));
  // At 0.56 the motif's box reaches 28 from the centre to either side, which keeps it clear of the
  // ring at radius 39.
  svg.add(group(motif(icon.motif, icon.variant), "translate(60 58) scale(0.56)"));
  // Added after the motif so that the reflection lies on the glass in front of it.
  svg.add(path("M30 44 Q34 26 52 20", {"none", "#ffffff", 5, "opacity=\"0.85\""}));
  if (icon.rarity >= 3) {
    svg.add(sparkle(100, 22, 7, "#ffffff"));
    svg.add(sparkle(18, 86, 5, "#ffffff"));
  }
  // Comes last because the plate starts at y = 100 and overlaps the bottom of the flask at 102.
  svg.add(stars(icon.rarity, r.ring));
  return svg.str();
}

std::string openIcon(const IconEntry& icon) {
  Svg svg(120, 120);
  const Rarity& r = rarityLook(icon.rarity);
  svg.def(rainbowDef());
  // The burst is drawn for every rarity, so it needs a colour even where the rarity has no glow.
  const std::string burst = r.glow.empty() ? colour::butter : r.glow;
  // Sixteen rays at 22.5 degrees make the full turn, alternating between the burst colour and
  // white.
  for (int i = 0; i < 16; ++i) {
    svg.add(group(path("M-7 -20 L0 -58 L7 -20 Z", {i % 2 ? "#ffffff" : burst, "", 0, "opacity=\"0.9\""}),
                  "translate(60 56) rotate(" + num(i * 22.5) + ")"));
  }
  // Softens the inner part of the rays so that the motif stands out against them.
  svg.add(circle(60, 56, 40, {"#ffffff", "", 0, "opacity=\"0.7\""}));
  // Glass shards flying off and the collectible, bigger, out of its flask.
  const double shards[6][3] = {{14, 20, -20}, {104, 18, 30}, {8, 70, 60}, {110, 74, -40}, {30, 98, 10}, {92, 98, -15}};
  // Each row holds the shard's x, y and rotation in degrees.
  for (const auto& s : shards) {
    svg.add(group(path("M0 -8 L7 6 L-6 5 Z", {r.glass, r.ring, 2.5}), "translate(" + num(s[0]) + " " + num(s[1]) + ") rotate(" + num(s[2]) + ")"));
  }
  svg.add(group(motif(icon.motif, icon.variant), "translate(60 54) scale(0.74)"));
  svg.add(sparkle(96, 40, 8, "#ffffff"));
  svg.add(sparkle(24, 34, 6, "#ffffff"));
  svg.add(stars(icon.rarity, r.ring));
  return svg.str();
}

}  // namespace

// Returns nullopt when the path has no icon number, leaving the picture to some other drawing
// routine. A number without a row in the table throws instead. If an id occurs twice, the first
// row is used.
std::optional<std::string> drawIconPicture(const Picture& picture, const std::vector<IconEntry>& icons) {
  const auto id = numberAfter(picture.path, "Images/doll/");
  if (!id) return std::nullopt;
  for (const IconEntry& icon : icons) {
    if (icon.id != *id) continue;
    // The slash is part of the test: a path ending in "/2.png" is the open icon, while one ending
    // in "/12.png" is not. The length check keeps size() - 6 from wrapping round on a short path.
    const bool second = picture.path.size() > 6 && picture.path.compare(picture.path.size() - 6, 6, "/2.png") == 0;
    return second ? openIcon(icon) : closedIcon(icon);
  }
  throw std::runtime_error(picture.path + ": icon " + std::to_string(*id) + " is not in the icon table");
}

}  // namespace artgen

namespace artgen {

// motif is local to this source, so other sources reach it through this function. An unknown name
// throws here too.
std::string iconMotif(const std::string& name, const std::string& variant) { return motif(name, variant); }

std::string iconMotifDefs() { return rainbowDef(); }

}  // namespace artgen
