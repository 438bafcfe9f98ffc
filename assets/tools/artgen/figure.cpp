#include "figure.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "style.h"
#include "svg.h"

namespace artgen {

namespace {

// Outline width of the main shapes. Small details such as buttons and jewellery pass their own
// thinner widths.
constexpr double kLine = 3.5;

// Landmarks of one figure in drawing units, with y growing downwards from top to the ground line
// G. hh is the head's height, rx and ry its half axes, body the distance from chin to ground and
// sh half the shoulder width; the names ending in Y are absolute heights.
struct Frame {
  double cx, top, hh, rx, ry, headCy, chinY, body, shoulderY, waistY, hipY, sh, legW, armW, shoeH, G;
};

// Splits the height into head and body and places the joints as fractions of the body. With height
// 330, headRatio 0.42 and G 1000, top is 670, hh 138.6, chinY 808.6 and body 191.4, which puts the
// waist at about 866.
Frame frameOf(const Look& l, double cx, double G) {
  Frame f{};
  f.cx = cx;
  f.G = G;
  f.top = G - l.height;
  f.hh = l.height * l.headRatio;
  f.rx = f.hh * 0.47;
  f.ry = f.hh * 0.5;
  f.headCy = f.top + f.hh * 0.5;
  f.chinY = f.top + f.hh;
  f.body = l.height - f.hh;
  f.shoulderY = f.chinY + f.body * 0.05;
  f.waistY = f.chinY + f.body * 0.3;
  f.hipY = f.chinY + f.body * 0.42;
  f.sh = f.rx * l.shoulders;
  // The lower limits keep small figures from getting spindly limbs or flat shoes. For the figure
  // of height 330, body * 0.045 is 8.6, so the shoe height becomes 10.
  f.legW = std::max(10.0, f.sh * 0.36);
  f.armW = std::max(8.0, f.legW * 0.78);
  f.shoeH = std::max(10.0, f.body * 0.045);
  return f;
}

// A limb as a thick outlined stroke along a quadratic curve.
std::string limb(double x1, double y1, double qx, double qy, double x2, double y2, double width,
                 const std::string& fill) {
  const std::string d = "M" + num(x1) + " " + num(y1) + " Q" + num(qx) + " " + num(qy) + " " + num(x2) + " " + num(y2);
  // The ink stroke goes down first and the narrower coloured one on top, leaving kLine of ink
  // visible on both sides: a limb 14 wide is drawn as 21 of ink under 14 of colour.
  return path(d, {"none", colour::ink, width + 2 * kLine}) + path(d, {"none", fill, width});
}

std::string pathD(std::initializer_list<double> xy, const char* cmds) {
  // cmds holds one letter per segment ('M' and 'L' take one point, 'Q' two, 'C' three, 'Z' none);
  // the coordinates follow in order and must match exactly.
  size_t wanted = 0;
  // "MQQ" needs 2 + 4 + 4 = 10 numbers, that is five points. Letters not listed here count as one
  // point, so H, V or A would be miscounted and must not be used.
  for (const char* c = cmds; *c; ++c) wanted += 2 * (*c == 'Q' ? 2 : *c == 'C' ? 3 : *c == 'Z' ? 0 : 1);
  // A mismatch is a mistake in the drawing code rather than in its input, hence logic_error. The
  // check also guarantees that the loop below cannot read past the end of the list.
  if (wanted != xy.size()) throw std::logic_error(std::string("path \"") + cmds + "\" given the wrong number of coordinates");
  std::string d;
  auto it = xy.begin();
  for (const char* c = cmds; *c; ++c) {
    d += *c;
    // This count has to stay the same as the one in the check above.
    const int points = *c == 'Q' ? 2 : *c == 'C' ? 3 : *c == 'Z' ? 0 : 1;
    for (int p = 0; p < points; ++p) {
      d += num(*it++) + " ";
      d += num(*it++) + " ";
    }
  }
  return d;
}

// The hair that hangs behind the person. It is painted before everything except the ground shadow,
// so body and head cover its middle. hairLength is measured differently from style to style, so
// changing a style usually means choosing a new length too. Short and spiky hair have nothing at
// the back and return an empty string.
std::string backHair(const Look& l, const Frame& f) {
  std::string out;
  const double hx = f.cx, r = f.rx;
  const Paint hair{l.hair, colour::ink, kLine};
  switch (l.hairStyle) {
    case Hair::Bob:
      out += path(pathD({hx - r * 1.12, f.headCy - f.hh * 0.05, hx - r * 1.2, f.chinY + f.hh * 0.1, hx - r * 0.7,
                         f.chinY + f.hh * 0.08, hx + r * 0.7, f.chinY + f.hh * 0.08, hx + r * 1.2, f.chinY + f.hh * 0.1,
                         hx + r * 1.12, f.headCy - f.hh * 0.05},
                        "MQLQZ"),
                  hair);
      break;
    case Hair::Long:
    case Hair::Wavy:
    case Hair::HalfUp: {
      // Here hairLength is a share of the body: 0.3 ends the hair at the waist and 0.42 at the
      // hips, matching the fractions in frameOf.
      const double bottom = f.chinY + f.body * l.hairLength;
      // Takes the wider of head and shoulders, so the hair still shows at the sides of a
      // broad-shouldered adult as well as a large-headed child.
      const double w = std::max(r * 1.18, f.sh * 1.02);
      std::string d = "M" + num(hx - r * 1.08) + " " + num(f.headCy - f.hh * 0.1) + " Q" + num(hx - w * 1.05) + " " +
                      num(f.chinY) + " " + num(hx - w) + " " + num(bottom);
      const int waves = 6;
      // The lower edge is six scallops from left to right. Each starts where the previous one
      // ended, and the last ends at hx + w, where the right side of the outline takes over.
      for (int i = 0; i < waves; ++i) {
        const double x0 = hx - w + 2 * w * i / waves, x1 = hx - w + 2 * w * (i + 1) / waves;
        const double dip = l.hairStyle == Hair::Wavy ? f.hh * 0.12 : f.hh * 0.06;
        d += " Q" + num((x0 + x1) / 2) + " " + num(bottom + dip) + " " + num(x1) + " " + num(bottom);
      }
      d += " Q" + num(hx + w * 1.05) + " " + num(f.chinY) + " " + num(hx + r * 1.08) + " " +
           num(f.headCy - f.hh * 0.1) + " Z";
      out += path(d, hair);
      // Two darker strands inside the mass, one on each side, running down 0.6 of the hair's
      // length below their start.
      if (l.hairStyle == Hair::Wavy) {
        for (double side : {-1.0, 1.0}) {
          out += path("M" + num(hx + side * w * 0.78) + " " + num(f.chinY + f.body * 0.05) + " q" + num(side * 14) + " " +
                          num(f.body * l.hairLength * 0.3) + " 0 " + num(f.body * l.hairLength * 0.6),
                      {"none", shade(l.hair, 0.75), 3});
        }
      }
      break;
    }
    case Hair::Pigtails:
      for (double side : {-1.0, 1.0}) {
        const double x = hx + side * r * 1.08, y = f.headCy - f.hh * 0.12;
        // For pigtails hairLength is added in head heights: 0.25 gives tails 0.8 heads long. The
        // starting point lies close to the bands that frontHair draws, so both must move together.
        const double len = f.hh * (0.55 + l.hairLength);
        out += path(pathD({x, y - f.hh * 0.05, x + side * f.hh * 0.42, y + len * 0.2, x + side * f.hh * 0.18, y + len,
                           x - side * f.hh * 0.02, y + len * 0.45, x, y - f.hh * 0.05},
                          "MQQ"),
                    hair);
      }
      break;
    case Hair::Ponytail: {
      const double x = hx + r * 0.55, y = f.top + f.hh * 0.18;
      // The ponytail counts hairLength twice, again in head heights, so 0.2 gives 1.1 heads. Its
      // root sits right of centre, where frontHair later places the band.
      const double len = f.hh * (0.7 + l.hairLength * 2);
      out += path(pathD({x, y, x + f.hh * 0.62, y + len * 0.25, x + f.hh * 0.3, y + len, x + f.hh * 0.05, y + len * 0.45,
                         x - f.hh * 0.1, y + f.hh * 0.1},
                        "MQQ"),
                  hair);
      break;
    }
    case Hair::Bun:
      // The bun rises 0.18 of a head height above f.top, so a crop that starts exactly at headTop
      // would cut it.
      out += circle(hx, f.top + f.hh * 0.02, f.hh * 0.2, hair);
      break;
    case Hair::Short:
    case Hair::Spiky:
      break;
  }
  return out;
}

// The hair in front of the head, to be painted after head() since it covers the forehead and the
// ears' edges.
std::string frontHair(const Look& l, const Frame& f) {
  std::string out;
  const double hx = f.cx, r = f.rx, cy = f.headCy;
  const Paint hair{l.hair, colour::ink, kLine};
  // Seen from behind, one ellipse slightly larger than the skull hides the whole head. The early
  // return also leaves out bangs, side locks and hair bands.
  if (l.back) {
    out += ellipse(hx, cy - f.hh * 0.02, r * 1.06, f.ry * 1.02, hair);
    out += path("M" + num(hx - r * 0.4) + " " + num(cy - f.hh * 0.35) + " q" + num(r * 0.3) + " " + num(f.hh * 0.3) +
                    " " + num(r * 0.1) + " " + num(f.hh * 0.6),
                {"none", shade(l.hair, 0.75), 3});
    return out;
  }
  // Cap over the top of the head, bangs along the forehead.
  const double templeY = cy + f.hh * (l.male ? -0.02 : 0.06);
  const double bangY = cy - f.hh * 0.06;
  // The cap starts at the left temple and arches to the right one. A cubic curve reaches only
  // three quarters of the way to its control points, so although these lie above f.top, a female
  // head's cap peaks about 0.095 of a head height below it, just covering the skull drawn by
  // head().
  std::string d = "M" + num(hx - r * 1.07) + " " + num(templeY) + " C" + num(hx - r * 1.15) + " " +
                  num(f.top - f.hh * 0.06) + " " + num(hx + r * 1.15) + " " + num(f.top - f.hh * 0.06) + " " +
                  num(hx + r * 1.07) + " " + num(templeY);
  const int locks = l.male ? 4 : 5;
  // The outline has arrived at the right temple, so the bangs are drawn back from there: left
  // holds the larger x and right the smaller. Swapping them would make the outline cross itself.
  const double left = hx + r * 0.98, right = hx - r * 0.98;
  for (int i = 0; i < locks; ++i) {
    const double x0 = left + (right - left) * i / locks, x1 = left + (right - left) * (i + 1) / locks;
    // Even-numbered locks hang lower than odd ones, so with five locks the two outer ones and the
    // middle one are the longest.
    const double tip = bangY + f.hh * (i % 2 == 0 ? 0.1 : 0.05);
    d += " Q" + num(x0 - (x0 - x1) * 0.2) + " " + num(bangY - f.hh * 0.04) + " " + num((x0 + x1) / 2) + " " + num(tip);
    d += " Q" + num(x1 + (x0 - x1) * 0.15) + " " + num(bangY - f.hh * 0.08) + " " + num(x1) + " " +
         num(bangY - f.hh * 0.02);
  }
  d += " Z";
  out += path(d, hair);
  // Side locks fall past the cheeks to just below the chin. Men and a bun go without them, which
  // leaves their ears visible.
  if (!l.male && l.hairStyle != Hair::Bun) {
    for (double side : {-1.0, 1.0}) {
      const double x = hx + side * r * 0.98;
      out += path(pathD({x, cy - f.hh * 0.08, x + side * r * 0.22, cy + f.hh * 0.2, x + side * r * 0.02, f.chinY + f.hh * 0.06,
                         x - side * r * 0.16, cy + f.hh * 0.15, x - side * r * 0.06, cy - f.hh * 0.1},
                        "MQQ"),
                  hair);
    }
  }
  if (l.hairStyle == Hair::Spiky) {
    // The spikes are left open: SVG fills an open shape as if it were closed but does not stroke
    // the missing edge, so no ink line separates a spike from the cap.
    for (double k : {-0.5, 0.0, 0.5}) {
      out += path(pathD({hx + r * (k - 0.2), f.top + f.hh * 0.04, hx + r * (k + 0.05), f.top - f.hh * 0.14, hx + r * (k + 0.25),
                         f.top + f.hh * 0.05},
                        "MLL"),
                  hair);
    }
  }
  // Shine on the hair.
  out += path("M" + num(hx - r * 0.55) + " " + num(f.top + f.hh * 0.2) + " Q" + num(hx) + " " + num(f.top + f.hh * 0.08) +
                  " " + num(hx + r * 0.5) + " " + num(f.top + f.hh * 0.2),
              {"none", "#ffffff", std::max(2.0, f.hh * 0.035), "opacity=\"0.35\""});
  // Half-up hair passes this test but gets no band here, because headwear() draws its ribbon.
  if (l.hairStyle == Hair::Pigtails || l.hairStyle == Hair::Ponytail || l.hairStyle == Hair::HalfUp) {
    const double y = l.hairStyle == Hair::Ponytail ? f.top + f.hh * 0.2 : cy - f.hh * 0.14;
    if (l.hairStyle == Hair::Pigtails) {
      for (double side : {-1.0, 1.0}) out += circle(hx + side * r * 1.08, y, f.hh * 0.055, {l.accent, colour::ink, 2.5});
    } else if (l.hairStyle == Hair::Ponytail) {
      out += circle(hx + r * 0.62, y, f.hh * 0.055, {l.accent, colour::ink, 2.5});
    }
  }
  return out;
}

std::string eye(double x, double y, double w, double h, const Look& l, bool leftEye) {
  std::string out;
  const double lookShift = l.look * w * 0.35;
  switch (l.mood) {
    case Mood::Happy:
      return path("M" + num(x - w) + " " + num(y + h * 0.2) + " Q" + num(x) + " " + num(y - h * 0.9) + " " + num(x + w) +
                      " " + num(y + h * 0.2),
                  {"none", colour::ink, std::max(3.0, w * 0.35)});
    case Mood::Sleep:  // shut: a lid line curving down, its lashes on it
      return path("M" + num(x - w) + " " + num(y - h * 0.1) + " Q" + num(x) + " " + num(y + h * 0.8) + " " + num(x + w) +
                      " " + num(y - h * 0.1),
                  {"none", colour::ink, std::max(3.0, w * 0.35)});
    default:
      break;
  }
  out += ellipse(x, y, w, h, {"#ffffff", colour::ink, 2.5});
  out += ellipse(x + lookShift, y + h * 0.12, w * 0.78, h * 0.82, {l.eyes});
  out += ellipse(x + lookShift, y + h * 0.2, w * 0.4, h * 0.45, {colour::ink});
  out += circle(x + lookShift - w * 0.3, y - h * 0.3, w * 0.3, {"#ffffff"});
  out += circle(x + lookShift + w * 0.3, y + h * 0.35, w * 0.13, {"#ffffff"});
  // Upper lid: a heavier line; pouting and jealous eyes are half shut.
  if (l.mood == Mood::Pout || l.mood == Mood::Jealous) {
    out += path("M" + num(x - w * 1.15) + " " + num(y - h * 0.25) + " L" + num(x + w * 1.15) + " " +
                    num(y - h * (leftEye ? 0.05 : 0.05)) + " L" + num(x + w * 1.15) + " " + num(y - h * 1.2) + " L" +
                    num(x - w * 1.15) + " " + num(y - h * 1.2) + " Z",
                {l.skin});
    out += line(x - w * 1.1, y - h * 0.25, x + w * 1.1, y - h * 0.05, colour::ink, std::max(3.0, w * 0.3));
  } else {
    out += path("M" + num(x - w * 1.1) + " " + num(y - h * 0.35) + " Q" + num(x) + " " + num(y - h * 1.25) + " " +
                    num(x + w * 1.1) + " " + num(y - h * 0.35),
                {"none", colour::ink, std::max(3.0, w * 0.3)});
    if (!l.male) {
      // A lash flicked up at the outer corner.
      const double outer = leftEye ? -1 : 1;
      out += path("M" + num(x + outer * w * 1.05) + " " + num(y - h * 0.4) + " q" + num(outer * w * 0.35) + " " +
                      num(-h * 0.1) + " " + num(outer * w * 0.5) + " " + num(-h * 0.45),
                  {"none", colour::ink, std::max(2.5, w * 0.22)});
    }
  }
  if (l.mood == Mood::Teary) {
    out += path("M" + num(x + w * 0.4) + " " + num(y + h * 0.8) + " q" + num(w * 0.35) + " " + num(h * 0.6) + " 0 " +
                    num(h * 0.9) + " q" + num(-w * 0.35) + " " + num(-h * 0.3) + " 0 " + num(-h * 0.9) + " Z",
                {"#9fd8ff", colour::ink, 2});
  }
  return out;
}

std::string face(const Look& l, const Frame& f) {
  std::string out;
  const double r = f.rx, cy = f.headCy;
  const double ex = r * 0.42, ey = cy + f.hh * 0.1;
  const double ew = r * 0.19, eh = r * 0.25;
  // Brows.
  for (double side : {-1.0, 1.0}) {
    const double x = f.cx + side * ex, y = ey - eh * 1.7;
    double inner = 0, outer = 0;
    if (l.mood == Mood::Jealous || l.mood == Mood::Pout) inner = eh * 0.45;   // knitted down at the centre
    if (l.mood == Mood::Teary) inner = -eh * 0.45;                            // raised at the centre
    out += line(x - side * ew * 1.1, y + inner, x + side * ew * 1.1, y + outer, colour::ink, std::max(2.5, r * 0.05));
  }
  out += eye(f.cx - ex, ey, ew, eh, l, true);
  out += eye(f.cx + ex, ey, ew, eh, l, false);
  // Blush.
  const double blushOpacity = (l.mood == Mood::Pout || l.mood == Mood::Teary || l.mood == Mood::Radiant) ? 0.75 : 0.5;
  for (double side : {-1.0, 1.0}) {
    out += ellipse(f.cx + side * r * 0.62, ey + eh * 1.4, r * 0.17, r * 0.09,
                   {"#ff8fa8", "", 0, "opacity=\"" + num(blushOpacity) + "\""});
  }
  // Mouth.
  const double my = cy + f.hh * 0.32, mw = r * 0.16;
  const double lw = std::max(2.5, r * 0.045);
  switch (l.mood) {
    case Mood::Smile:
    case Mood::Radiant:
    case Mood::Happy:
      out += path("M" + num(f.cx - mw) + " " + num(my - mw * 0.3) + " Q" + num(f.cx) + " " + num(my + mw * 1.2) + " " +
                      num(f.cx + mw) + " " + num(my - mw * 0.3) + " Z",
                  {"#e0607a", colour::ink, lw});
      break;
    case Mood::Calm:
    case Mood::Sleep:
      out += path("M" + num(f.cx - mw * 0.7) + " " + num(my) + " Q" + num(f.cx) + " " + num(my + mw * 0.6) + " " +
                      num(f.cx + mw * 0.7) + " " + num(my),
                  {"none", colour::ink, lw});
      break;
    case Mood::Pout:
      out += path("M" + num(f.cx - mw * 0.5) + " " + num(my) + " q" + num(mw * 0.25) + " " + num(-mw * 0.4) + " " +
                      num(mw * 0.5) + " 0 q" + num(mw * 0.25) + " " + num(-mw * 0.4) + " " + num(mw * 0.5) + " 0",
                  {"none", colour::ink, lw});
      break;
    case Mood::Jealous:
      out += path("M" + num(f.cx - mw * 0.8) + " " + num(my + mw * 0.3) + " Q" + num(f.cx) + " " + num(my - mw * 0.5) +
                      " " + num(f.cx + mw * 0.8) + " " + num(my + mw * 0.3),
                  {"none", colour::ink, lw});
      break;
    case Mood::Teary:
      out += path("M" + num(f.cx - mw * 0.7) + " " + num(my + mw * 0.2) + " q" + num(mw * 0.35) + " " + num(-mw * 0.4) +
                      " " + num(mw * 0.7) + " 0 q" + num(mw * 0.35) + " " + num(mw * 0.4) + " " + num(mw * 0.7) + " 0",
                  {"none", colour::ink, lw});
      break;
  }
  if (l.mood == Mood::Radiant) {
    out += sparkle(f.cx - r * 1.25, cy - f.hh * 0.3, r * 0.16, colour::butter);
    out += sparkle(f.cx + r * 1.3, cy + f.hh * 0.05, r * 0.12, colour::butter);
  }
  if (l.glasses) {
    for (double side : {-1.0, 1.0})
      out += circle(f.cx + side * ex, ey, ew * 1.9, {"none", colour::ink, std::max(2.5, r * 0.05)});
    out += line(f.cx - ex + ew * 1.9, ey, f.cx + ex - ew * 1.9, ey, colour::ink, std::max(2.5, r * 0.05));
  }
  return out;
}

// Draws the bare head: ears, then the face shape over their inner halves, then the features. Seen
// from behind it stops at the skin shape, which frontHair covers.
std::string head(const Look& l, const Frame& f) {
  std::string out;
  // Ears, then the face shape: round cheeks tapering a little to the chin.
  for (double side : {-1.0, 1.0}) out += ellipse(f.cx + side * f.rx * 0.98, f.headCy + f.hh * 0.08, f.rx * 0.16, f.rx * 0.22, {l.skin, colour::ink, kLine});
  const double r = f.rx;
  // Four landmarks joined by three curves: over the crown from side to side, down the right cheek
  // to the chin and up the left one. The narrower control points at 0.45 r make the chin rounder
  // than a point but slimmer than the cheeks.
  const std::string d = "M" + num(f.cx - r) + " " + num(f.headCy - f.hh * 0.05) + " C" + num(f.cx - r) + " " +
                        num(f.top - f.hh * 0.02) + " " + num(f.cx + r) + " " + num(f.top - f.hh * 0.02) + " " +
                        num(f.cx + r) + " " + num(f.headCy - f.hh * 0.05) + " C" + num(f.cx + r) + " " +
                        num(f.headCy + f.hh * 0.32) + " " + num(f.cx + r * 0.45) + " " + num(f.chinY) + " " + num(f.cx) +
                        " " + num(f.chinY) + " C" + num(f.cx - r * 0.45) + " " + num(f.chinY) + " " + num(f.cx - r) + " " +
                        num(f.headCy + f.hh * 0.32) + " " + num(f.cx - r) + " " + num(f.headCy - f.hh * 0.05) + " Z";
  out += path(d, {l.skin, colour::ink, kLine});
  if (!l.back) out += face(l, f);
  // The ear ends about 0.18 of a head height below the centre, so a stud at 0.24 hangs just under
  // the lobe.
  if (l.earrings && !l.back) {
    for (double side : {-1.0, 1.0}) out += circle(f.cx + side * r * 1.0, f.headCy + f.hh * 0.24, r * 0.07, {colour::gold, colour::ink, 2});
  }
  return out;
}

// Draws accessories over the finished hair. The flags are independent, so several can be set at
// once, and those tested later cover those tested earlier.
std::string headwear(const Look& l, const Frame& f) {
  std::string out;
  const double r = f.rx;
  if (l.mood == Mood::Jealous && !l.back) {
    // A cross-shaped anger mark at the temple, over the hair so it always shows.
    const double cy = f.headCy;
    const double ax = f.cx + r * 0.78, ay = cy - f.hh * 0.3, s = r * 0.17;
    // One small arc around the origin is repeated at four quarter turns. SVG applies the rotation
    // before the translation, so each copy turns about the centre of the mark and not about the
    // corner of the picture.
    for (double a : {0.0, 90.0, 180.0, 270.0}) {
      out += group(path("M" + num(-s * 0.25) + " " + num(-s) + " Q0 " + num(-s * 0.3) + " " + num(s * 0.25) + " " + num(-s),
                        {"none", "#ff4f6a", std::max(2.5, s * 0.3)}),
                   "translate(" + num(ax) + " " + num(ay) + ") rotate(" + num(a) + ")");
    }
  }
  if (l.bow) {
    const double x = f.cx - r * 0.62, y = f.top + f.hh * 0.12, s = f.hh * 0.2;
    // Two closed triangles in one path meet at the knot, and the circle afterwards hides the point
    // where they touch.
    out += path(pathD({x, y, x - s, y - s * 0.7, x - s, y + s * 0.7, x, y, x + s, y - s * 0.7, x + s, y + s * 0.7}, "MLLZMLLZ"),
                {l.accent, colour::ink, kLine});
    out += circle(x, y, s * 0.28, {shade(l.accent, 0.85), colour::ink, 2.5});
  }
  if (l.hairStyle == Hair::HalfUp && !l.back) {
    // The half-up knot, tied with a ribbon at the back of the crown.
    const double x = f.cx + r * 0.7, y = f.top + f.hh * 0.16, s = f.hh * 0.14;
    out += path(pathD({x, y, x - s, y - s * 0.7, x - s, y + s * 0.7, x, y, x + s, y - s * 0.7, x + s, y + s * 0.7}, "MLLZMLLZ"),
                {l.accent, colour::ink, kLine});
    out += circle(x, y, s * 0.3, {shade(l.accent, 0.85), colour::ink, 2.5});
  }
  if (l.hairclip) {
    out += path(starPath(f.cx + r * 0.6, f.headCy - f.hh * 0.16, f.hh * 0.08, f.hh * 0.035), {colour::butter, colour::ink, 2.5});
  }
  if (l.tiara) {
    const double y = f.top + f.hh * 0.06, w = r * 0.9, hgt = f.hh * 0.17;
    // Seven points make three peaks, with the middle one at the full height and the outer ones at
    // 0.7 of it.
    out += path(pathD({f.cx - w, y, f.cx - w * 0.8, y - hgt * 0.7, f.cx - w * 0.4, y - hgt * 0.35, f.cx, y - hgt, f.cx + w * 0.4,
                       y - hgt * 0.35, f.cx + w * 0.8, y - hgt * 0.7, f.cx + w, y},
                      "MLLLLLLZ"),
                {colour::gold, colour::ink, kLine});
    out += circle(f.cx, y - hgt * 0.45, hgt * 0.16, {colour::pinkDeep, colour::ink, 2});
  }
  // Brim first, then the dome over its rear half, then the band across the dome. Another order
  // would let the brim cut through the crown.
  if (l.schoolHat) {
    out += path("M" + num(f.cx - r * 1.25) + " " + num(f.top + f.hh * 0.28) + " Q" + num(f.cx) + " " +
                    num(f.top + f.hh * 0.1) + " " + num(f.cx + r * 1.25) + " " + num(f.top + f.hh * 0.28) + " Q" +
                    num(f.cx) + " " + num(f.top + f.hh * 0.4) + " " + num(f.cx - r * 1.25) + " " + num(f.top + f.hh * 0.28) + " Z",
                {colour::butter, colour::ink, kLine});
    out += path("M" + num(f.cx - r * 0.85) + " " + num(f.top + f.hh * 0.25) + " C" + num(f.cx - r * 0.85) + " " +
                    num(f.top - f.hh * 0.12) + " " + num(f.cx + r * 0.85) + " " + num(f.top - f.hh * 0.12) + " " +
                    num(f.cx + r * 0.85) + " " + num(f.top + f.hh * 0.25) + " Z",
                {colour::butter, colour::ink, kLine});
    out += path("M" + num(f.cx - r * 0.85) + " " + num(f.top + f.hh * 0.2) + " L" + num(f.cx + r * 0.85) + " " + num(f.top + f.hh * 0.2),
                {"none", colour::coral, f.hh * 0.05});
  }
  if (l.cap) {
    out += path("M" + num(f.cx - r * 1.02) + " " + num(f.top + f.hh * 0.3) + " C" + num(f.cx - r * 1.05) + " " +
                    num(f.top - f.hh * 0.1) + " " + num(f.cx + r * 1.05) + " " + num(f.top - f.hh * 0.1) + " " +
                    num(f.cx + r * 1.02) + " " + num(f.top + f.hh * 0.3) + " Z",
                {l.main, colour::ink, kLine});
    // The peak points to the left of the picture and is painted over the dome's lower edge.
    out += path("M" + num(f.cx - r * 1.1) + " " + num(f.top + f.hh * 0.3) + " Q" + num(f.cx - r * 1.7) + " " +
                    num(f.top + f.hh * 0.32) + " " + num(f.cx - r * 1.55) + " " + num(f.top + f.hh * 0.4) + " L" +
                    num(f.cx - r * 0.6) + " " + num(f.top + f.hh * 0.36) + " Z",
                {shade(l.main, 0.8), colour::ink, kLine});
    out += circle(f.cx + r * 0.1, f.top + f.hh * 0.13, f.hh * 0.06, {colour::butter, colour::ink, 2});
  }
  return out;
}

// Clothing in two layers, because the legs, shoes and neck go between them. drawPerson paints
// under first, then those parts, then over, and the arms after both.
struct Body {
  std::string under, over;  // drawn beneath and above the arms
};

// Builds trousers or a skirt, then the torso, then the details of the outfit. Within each layer
// the order of appending is the order of painting, so details must be added after the torso they
// lie on.
Body clothes(const Look& l, const Frame& f) {
  Body b;
  const double cx = f.cx, sh = f.sh;
  const Paint main{l.main, colour::ink, kLine};
  // skirt is a share of the body counted from the waist: 0.55 puts the hem at 0.3 + 0.55 = 0.85 of
  // the way from chin to ground. Trousers ignore it.
  const double hem = f.waistY + f.body * l.skirt;
  // legsAndShoes repeats this condition to decide whether to draw separate legs. The two must stay
  // equal, or a figure would get both kinds of leg or neither.
  const bool trousers = l.male || l.outfit == Outfit::Sporty || l.outfit == Outfit::Delivery || l.outfit == Outfit::Hoodie;
  // Torso: shoulders rounded, tapering a little to the waist.
  const double waistW = sh * (l.outfit == Outfit::Gown || l.outfit == Outfit::Evening ? 0.62 : 0.78);
  // The torso reaches 2 units below the waist, so it overlaps the skirt or trousers and no gap
  // opens between them.
  const std::string torso = "M" + num(cx - sh) + " " + num(f.shoulderY + f.armW * 0.6) + " Q" + num(cx - sh) + " " +
                            num(f.shoulderY - f.armW * 0.1) + " " + num(cx - sh * 0.6) + " " + num(f.shoulderY - f.armW * 0.1) +
                            " L" + num(cx + sh * 0.6) + " " + num(f.shoulderY - f.armW * 0.1) + " Q" + num(cx + sh) + " " +
                            num(f.shoulderY - f.armW * 0.1) + " " + num(cx + sh) + " " + num(f.shoulderY + f.armW * 0.6) +
                            " L" + num(cx + waistW) + " " + num(f.waistY + 2) + " L" + num(cx - waistW) + " " +
                            num(f.waistY + 2) + " Z";
  std::string top = l.outfit == Outfit::Uniform || l.outfit == Outfit::Sailor || l.outfit == Outfit::Blouse ||
                            l.outfit == Outfit::Office
                        ? l.second
                        : l.main;
  if (l.outfit == Outfit::Pinafore) top = l.second;
  if (trousers) {
    // Trousers: two legs of cloth from the hip down to the shoes.
    const double legX = sh * 0.36;
    for (double side : {-1.0, 1.0}) {
      // In a walking pose each foot moves outwards by 0.35 of sh and the curve's middle by 0.3 of
      // that, which bends the leg.
      const double stepX = l.step ? side * sh * 0.35 : 0;
      b.under += limb(cx + side * legX, f.waistY, cx + side * legX + stepX * 0.3, (f.waistY + f.G) / 2,
                      cx + side * legX + stepX, f.G - f.shoeH, f.legW * 1.25, l.outfit == Outfit::Delivery ? shade(l.main, 0.8) : "#6f86b8");
    }
    // The hip piece follows the trouser legs to cover their separate upper ends and join them into
    // one garment.
    b.under += path("M" + num(cx - waistW * 1.02) + " " + num(f.waistY - 2) + " L" + num(cx + waistW * 1.02) + " " +
                        num(f.waistY - 2) + " L" + num(cx + waistW * 1.05) + " " + num(f.hipY + f.body * 0.04) + " L" +
                        num(cx - waistW * 1.05) + " " + num(f.hipY + f.body * 0.04) + " Z",
                    {l.outfit == Outfit::Delivery ? shade(l.main, 0.8) : "#6f86b8", colour::ink, kLine});
  } else {
    // Half the hem's width in units of sh: a gown with sh 100 is 320 wide at the hem, a romper
    // 210.
    const double flare = l.outfit == Outfit::Gown || l.outfit == Outfit::Evening ? 1.6 : l.outfit == Outfit::Romper ? 1.05 : 1.35;
    // Uniform, sailor, blouse and office looks pair a top in the second colour with a skirt in the
    // accent colour. A cardigan takes the accent skirt too but keeps its top in the main colour.
    std::string skirtColour = l.outfit == Outfit::Uniform || l.outfit == Outfit::Sailor || l.outfit == Outfit::Blouse ||
                                      l.outfit == Outfit::Office || l.outfit == Outfit::Cardigan
                                  ? l.accent
                                  : l.main;
    if (l.outfit == Outfit::Pinafore) skirtColour = l.main;
    std::string d = "M" + num(cx - waistW) + " " + num(f.waistY) + " L" + num(cx + waistW) + " " + num(f.waistY) +
                    " L" + num(cx + sh * flare) + " " + num(hem);
    const int frills = 5;
    for (int i = 0; i < frills; ++i) {
      // The outline has just reached the right end of the hem, so the frills run from right to
      // left and Z closes the left side.
      const double x0 = cx + sh * flare - 2 * sh * flare * i / frills, x1 = cx + sh * flare - 2 * sh * flare * (i + 1) / frills;
      d += " Q" + num((x0 + x1) / 2) + " " + num(hem + f.body * 0.03) + " " + num(x1) + " " + num(hem);
    }
    d += " Z";
    b.over += path(d, {skirtColour, colour::ink, kLine});
    if (l.outfit == Outfit::Uniform || l.outfit == Outfit::Sailor || l.outfit == Outfit::Cardigan) {
      for (int i = 1; i < 5; ++i) {
        // Four pleats divide the skirt into fifths. Using the same t at the waist and at the wider
        // hem makes the lines fan out with the cloth.
        const double t = i / 5.0;
        b.over += line(cx - waistW + 2 * waistW * t, f.waistY + 4, cx - sh * flare + 2 * sh * flare * t, hem - 2,
                       shade(skirtColour, 0.7), 2.5);
      }
    }
    if (l.outfit == Outfit::Evening || l.outfit == Outfit::Gown) {
      for (int i = 0; i < 6; ++i) {
        // Six sparkles spread evenly from -0.9 to 0.9 sh, while i % 3 cycles their height through
        // 0.35, 0.45 and 0.55 of the skirt.
        b.over += sparkle(cx - sh * 0.9 + sh * 0.36 * i, f.waistY + (hem - f.waistY) * (0.35 + 0.1 * (i % 3)),
                          sh * 0.06, i % 2 ? "#ffffff" : colour::butter);
      }
    }
    if (l.outfit == Outfit::Romper) {
      b.over += line(cx, f.waistY + 6, cx, hem - 4, shade(l.main, 0.7), 2.5);
    }
  }
  // Added after the skirt so that the torso covers its upper edge.
  b.over += path(torso, {top, colour::ink, kLine});
  if (l.outfit == Outfit::Pinafore) {
    // The bib in the main colour leaves the second-coloured top visible at the shoulders, and its
    // lower edge matches the torso's.
    b.over += path("M" + num(cx - sh * 0.55) + " " + num(f.shoulderY + f.armW * 0.4) + " L" + num(cx + sh * 0.55) + " " +
                       num(f.shoulderY + f.armW * 0.4) + " L" + num(cx + waistW) + " " + num(f.waistY + 2) + " L" +
                       num(cx - waistW) + " " + num(f.waistY + 2) + " Z",
                   main);
    b.over += circle(cx - sh * 0.35, f.shoulderY + f.armW * 0.9, sh * 0.06, {"#ffffff", colour::ink, 2});
    b.over += circle(cx + sh * 0.35, f.shoulderY + f.armW * 0.9, sh * 0.06, {"#ffffff", colour::ink, 2});
  }
  if (l.outfit == Outfit::Sailor || l.outfit == Outfit::Uniform) {
    // Sailor collar and a ribbon.
    const std::string collar = l.outfit == Outfit::Uniform ? "#4d5d8c" : colour::skyDeep;
    b.over += path("M" + num(cx - sh * 0.85) + " " + num(f.shoulderY) + " L" + num(cx + sh * 0.85) + " " +
                       num(f.shoulderY) + " L" + num(cx + sh * 0.55) + " " + num(f.shoulderY + f.body * 0.1) + " L" +
                       num(cx) + " " + num(f.shoulderY + f.body * 0.13) + " L" + num(cx - sh * 0.55) + " " +
                       num(f.shoulderY + f.body * 0.1) + " Z",
                   {collar, colour::ink, kLine});
    const double ry = f.shoulderY + f.body * 0.12, s = sh * 0.28;
    b.over += path(pathD({cx, ry, cx - s, ry - s * 0.5, cx - s, ry + s * 0.5, cx, ry, cx + s, ry - s * 0.5, cx + s, ry + s * 0.5},
                         "MLLZMLLZ"),
                   {colour::coral, colour::ink, 2.5});
  }
  if (l.outfit == Outfit::Cardigan || l.outfit == Outfit::Sweater || l.outfit == Outfit::Hoodie) {
    for (int i = 0; i < 3; ++i) {
      // The stripes lie 0.08, 0.15 and 0.22 of the body below the shoulders. The waist is 0.25
      // below them, so a fourth stripe at this spacing would fall onto the skirt or trousers.
      b.over += line(cx - sh * 0.7, f.shoulderY + f.body * (0.08 + 0.07 * i), cx + sh * 0.7,
                     f.shoulderY + f.body * (0.08 + 0.07 * i), shade(l.main, 0.82), 2.5);
    }
    if (l.outfit == Outfit::Cardigan) b.over += line(cx, f.shoulderY + 4, cx, f.waistY, colour::ink, 2.5);
    if (l.outfit == Outfit::Hoodie && l.back) {
      b.over += path("M" + num(cx - sh * 0.6) + " " + num(f.shoulderY - 4) + " Q" + num(cx) + " " +
                         num(f.shoulderY + f.body * 0.2) + " " + num(cx + sh * 0.6) + " " + num(f.shoulderY - 4) + " Z",
                     {shade(l.main, 0.85), colour::ink, kLine});
    }
  }
  if (l.outfit == Outfit::Blouse || l.outfit == Outfit::Office) {
    b.over += path("M" + num(cx - sh * 0.3) + " " + num(f.shoulderY - 2) + " L" + num(cx) + " " +
                       num(f.shoulderY + f.body * 0.06) + " L" + num(cx + sh * 0.3) + " " + num(f.shoulderY - 2),
                   {"#ffffff", colour::ink, 2.5});
    if (l.outfit == Outfit::Office) {
      // The two jacket fronts run from the shoulders towards the middle of the waist, leaving the
      // blouse visible as a wedge between them.
      b.over += path("M" + num(cx - sh) + " " + num(f.shoulderY + f.armW * 0.6) + " L" + num(cx - sh * 0.25) + " " +
                         num(f.waistY) + " L" + num(cx - waistW) + " " + num(f.waistY + 2) + " Z",
                     {l.main, colour::ink, kLine});
      b.over += path("M" + num(cx + sh) + " " + num(f.shoulderY + f.armW * 0.6) + " L" + num(cx + sh * 0.25) + " " +
                         num(f.waistY) + " L" + num(cx + waistW) + " " + num(f.waistY + 2) + " Z",
                     {l.main, colour::ink, kLine});
    }
  }
  if (l.outfit == Outfit::Delivery) {
    b.over += rect(cx - sh * 0.35, f.shoulderY + f.body * 0.06, sh * 0.7, f.body * 0.08, 6, {colour::butter, colour::ink, 2.5});
  }
  if (l.outfit == Outfit::Shawl) {
    b.over += path("M" + num(cx - sh * 1.1) + " " + num(f.shoulderY + f.armW) + " Q" + num(cx) + " " +
                       num(f.shoulderY + f.body * 0.3) + " " + num(cx + sh * 1.1) + " " + num(f.shoulderY + f.armW) + " L" +
                       num(cx + sh * 0.9) + " " + num(f.shoulderY - 4) + " L" + num(cx - sh * 0.9) + " " + num(f.shoulderY - 4) + " Z",
                   {l.second, colour::ink, kLine});
  }
  if (l.outfit == Outfit::Sporty) {
    b.over += line(cx - sh * 0.9, f.shoulderY + f.body * 0.12, cx + sh * 0.9, f.shoulderY + f.body * 0.12, "#ffffff", f.body * 0.03);
  }
  if (l.necklace) {
    b.over += path("M" + num(cx - f.rx * 0.3) + " " + num(f.shoulderY - 2) + " Q" + num(cx) + " " +
                       num(f.shoulderY + f.body * 0.07) + " " + num(cx + f.rx * 0.3) + " " + num(f.shoulderY - 2),
                   {"none", colour::goldDeep, 2.5});
    b.over += path(heartPath(cx, f.shoulderY + f.body * 0.075, f.rx * 0.16), {colour::pinkDeep, colour::ink, 2});
  }
  if (l.backpack) {
    for (double side : {-1.0, 1.0}) {
      b.over += line(cx + side * sh * 0.55, f.shoulderY, cx + side * sh * 0.65, f.waistY - 4, colour::coral, f.armW * 0.45);
    }
    // The bag goes into the lower layer and the straps into the upper one, so the torso hides the
    // bag except for a margin of 0.15 sh on each side.
    b.under += rect(cx - sh * 1.15, f.shoulderY + f.body * 0.02, sh * 2.3, f.body * 0.26, sh * 0.3, {colour::coral, colour::ink, kLine});
  }
  return b;
}

// Draws shoes for both feet, and bare or stockinged legs unless clothes() has already drawn
// trousers. The foot positions repeat the stepping formula used there, so that shoes and trouser
// ends meet.
std::string legsAndShoes(const Look& l, const Frame& f) {
  std::string out;
  const bool trousers = l.male || l.outfit == Outfit::Sporty || l.outfit == Outfit::Delivery || l.outfit == Outfit::Hoodie;
  const double legX = f.sh * 0.36;
  // This colours the whole visible leg, so the white outfits appear to wear stockings rather than
  // short socks.
  const std::string sock = l.outfit == Outfit::Uniform || l.outfit == Outfit::Sailor || l.outfit == Outfit::Cardigan
                               ? "#ffffff"
                               : l.skin;
  for (double side : {-1.0, 1.0}) {
    const double stepX = l.step ? side * f.sh * 0.35 : 0;
    const double footX = f.cx + side * legX + stepX;
    // The leg starts 6 units above the hips and relies on the skirt, painted later, to hide its
    // top. The hips lie 0.12 of the body below the waist, so skirt should stay above that value.
    if (!trousers) out += limb(f.cx + side * legX, f.hipY - 6, f.cx + side * legX + stepX * 0.3, (f.hipY + f.G) / 2, footX, f.G - f.shoeH, f.legW, sock);
    const std::string shoe = l.outfit == Outfit::Evening || l.outfit == Outfit::Gown ? colour::gold
                             : l.male || trousers                                     ? "#7a5a4a"
                                                                                     : colour::coral;
    // The flat sole rests on the ground line. Each shoe is 0.3 legW longer on its outer side,
    // which turns the toes away from the middle.
    out += path("M" + num(footX - f.legW * 0.75 - (side < 0 ? f.legW * 0.3 : 0)) + " " + num(f.G) + " Q" +
                    num(footX - f.legW * 0.75) + " " + num(f.G - f.shoeH * 1.5) + " " + num(footX) + " " +
                    num(f.G - f.shoeH * 1.4) + " Q" + num(footX + f.legW * 0.75) + " " + num(f.G - f.shoeH * 1.5) + " " +
                    num(footX + f.legW * 0.75 + (side > 0 ? f.legW * 0.3 : 0)) + " " + num(f.G) + " Z",
                {shoe, colour::ink, kLine});
  }
  return out;
}

// Draws both arms in front of the clothes, then anything carried. Each arm is one curve from
// shoulder to hand whose end and control point depend on the pose.
std::string arms(const Look& l, const Frame& f) {
  std::string out;
  // Sleeveless outfits get skin here, so the whole arm is bare. Where shortSleeve is set this
  // value goes unused, because the arm is drawn in skin and the sleeve separately.
  const std::string sleeve = l.outfit == Outfit::Romper || l.outfit == Outfit::Sundress || l.outfit == Outfit::Evening ||
                                     l.outfit == Outfit::Pinafore
                                 ? l.skin
                                 : (l.outfit == Outfit::Uniform || l.outfit == Outfit::Sailor || l.outfit == Outfit::Blouse
                                        ? l.second
                                        : l.main);
  const bool shortSleeve = l.outfit == Outfit::Smock || l.outfit == Outfit::Sailor || l.outfit == Outfit::Dress ||
                           l.outfit == Outfit::Delivery || l.outfit == Outfit::Sporty;
  for (double side : {-1.0, 1.0}) {
    const double sx = f.cx + side * (f.sh - f.armW * 0.45), sy = f.shoulderY + f.armW * 0.55;
    // The resting position, with the hand 0.1 of the body below the waist. It stays in force for
    // each arm that no branch below changes.
    double hx = f.cx + side * (f.sh + f.armW * 0.35), hy = f.waistY + f.body * 0.1, qx = f.cx + side * (f.sh + f.armW * 0.5),
           qy = (sy + hy) / 2;
    const Arms pose = l.arms;
    const bool right = side > 0;
    // A wave raises the arm at the right of the picture and leaves the other hanging. A cheer
    // raises the same arm but puts the other on the hip.
    if (pose == Arms::Up || (pose == Arms::Wave && right) || (pose == Arms::Cheer && right)) {
      hx = f.cx + side * (f.sh + f.armW * 1.4);
      hy = f.shoulderY - f.body * 0.22;
      qx = f.cx + side * (f.sh + f.armW * 1.3);
      qy = f.shoulderY;
    } else if (pose == Arms::Carry) {
      hx = f.cx + side * f.sh * 0.5;
      hy = f.waistY - f.body * 0.02;
      qx = f.cx + side * (f.sh + f.armW * 0.6);
      qy = f.waistY - f.body * 0.1;
    } else if (pose == Arms::Hips || (pose == Arms::Cheer && !right)) {
      hx = f.cx + side * f.sh * 0.8;
      hy = f.waistY;
      qx = f.cx + side * (f.sh + f.armW * 1.3);
      qy = (sy + hy) / 2;
    }
    out += limb(sx, sy, qx, qy, hx, hy, f.armW, shortSleeve ? l.skin : sleeve);
    if (shortSleeve) {
      // The sleeve ends halfway to the arm's control point. Its own control point is the middle of
      // that line, so it is a straight piece along the arm's first direction, a little wider in
      // order to cover it.
      const double mx = (sx + qx) / 2, my = (sy + qy) / 2;
      out += limb(sx, sy, (sx + mx) / 2, (sy + my) / 2, mx, my, f.armW * 1.15, l.main);
    }
    out += circle(hx, hy, f.armW * 0.62, {l.skin, colour::ink, kLine});
  }
  // The box follows the arms, so the hands, centred at 0.5 sh from the middle, lie behind a box
  // that reaches 0.75 sh to each side.
  if (l.arms == Arms::Carry) {
    const double w = f.sh * 1.5, h = f.body * 0.2;
    out += rect(f.cx - w / 2, f.waistY - h * 0.85, w, h, 6, {"#e0b07a", colour::ink, kLine});
    out += line(f.cx - w / 2 + 4, f.waistY - h * 0.85 + h * 0.3, f.cx + w / 2 - 4, f.waistY - h * 0.85 + h * 0.3,
                shade("#e0b07a", 0.75), 3);
    out += path(heartPath(f.cx, f.waistY - h * 0.3, h * 0.4), {colour::pinkDeep, colour::ink, 2});
  }
  if (l.bag) {
    // Placed beside the resting right hand, whatever the pose. A look with a bag should therefore
    // keep that arm down, or the bag hangs in the air.
    const double x = f.cx + f.sh + f.armW * 0.5, y = f.waistY + f.body * 0.12;
    out += path("M" + num(x - f.sh * 0.25) + " " + num(y) + " Q" + num(x) + " " + num(y - f.body * 0.1) + " " +
                    num(x + f.sh * 0.25) + " " + num(y),
                {"none", colour::ink, 3});
    out += rect(x - f.sh * 0.32, y, f.sh * 0.64, f.body * 0.12, 8, {l.accent, colour::ink, kLine});
  }
  return out;
}

}  // namespace

// This and chin() repeat the arithmetic of frameOf for callers that frame or crop a figure, so a
// change to the proportions there belongs here too. Hats, spikes and buns may rise above the
// returned height.
double headTop(const Look& look, double ground) { return ground - look.height; }
double chin(const Look& look, double ground) { return ground - look.height + look.height * look.headRatio; }

// Puts the person together on the centre line cx with the soles at ground. Both coordinates may be
// anything, since the parts work from the Frame alone.
std::string drawPerson(const Look& l, double cx, double ground) {
  const Frame f = frameOf(l, cx, ground);
  std::string out;
  // Soft shadow on the ground.
  out += ellipse(cx, ground, f.sh * 1.4, std::max(6.0, f.body * 0.025), {"#000000", "", 0, "opacity=\"0.12\""});
  out += backHair(l, f);
  const Body body = clothes(l, f);
  out += body.under;
  out += legsAndShoes(l, f);
  // Neck.
  out += rect(cx - f.rx * 0.17, f.chinY - f.hh * 0.08, f.rx * 0.34, f.shoulderY - f.chinY + f.hh * 0.1, 4, {l.skin, colour::ink, kLine});
  // The upper clothing covers the lower end of the neck and the tops of the legs, so it has to
  // follow both.
  out += body.over;
  out += arms(l, f);
  // Head, front hair and headwear come last and in this order: hair hides the skull's top, and
  // hats and bows sit on the hair.
  out += head(l, f);
  out += frontHair(l, f);
  out += headwear(l, f);
  return out;
}

// Crops a full figure to head and shoulders. id must be unique within the final document, because
// the clip or mask is looked up by it, and two busts sharing one would be cut to the same box.
std::string drawBust(const Look& look, double x, double y, double w, double h, const std::string& id,
                     double shoulders, bool fade) {
  // Draw the figure on a ground of 1000 and map the head-and-shoulders band onto the box.
  const double ground = 1000;
  const double top = headTop(look, ground);
  const double hh = look.height * look.headRatio;
  // The band is counted in head heights. With shoulders at 1 it is 2.1 heads: 0.12 of space above
  // the crown, the head itself and 0.98 below the chin.
  const double band = hh * (1.25 + 0.85 * shoulders);
  // The height alone sets the scale: a head of 138.6 gives a band of about 291, and a box 204 high
  // then scales by 0.70. Whatever is wider than the box is cut at the sides.
  const double scale = h / band;
  // The figure stands at x 500, which this maps to the middle of the box, while ty maps the top of
  // the band to y.
  const double tx = x + w / 2 - 500 * scale;
  const double ty = y - (top - hh * 0.12) * scale;
  const std::string figure =
      group(drawPerson(look, 500, ground), "translate(" + num(tx) + " " + num(ty) + ") scale(" + num(scale) + ")");
  if (!fade) {
    std::string out = "<clipPath id=\"" + id + "\">" + rect(x, y, w, h, 0, {"#000000"}) + "</clipPath>";
    // The clip belongs to an outer group without a transform, so its rectangle is read in the
    // box's coordinates and not in those of the scaled figure.
    return out + group(figure, "", "clip-path=\"url(#" + id + ")\"");
  }
  // The cut at the bottom fades out instead of ending on a hard edge.
  std::string out = linearGradient(id + "-fade", 0, 0, 0, 1, {{0, "#ffffff"}, {0.8, "#ffffff"}, {1, "#000000"}});
  // In a mask white keeps and black hides. userSpaceOnUse makes x, y, w and h the box itself,
  // where the default would take them as fractions of the figure's bounds.
  out += "<mask id=\"" + id + "\" maskUnits=\"userSpaceOnUse\" x=\"" + num(x) + "\" y=\"" + num(y) + "\" width=\"" +
         num(w) + "\" height=\"" + num(h) + "\">" + rect(x, y, w, h, 0, {"url(#" + id + "-fade)"}) + "</mask>";
  return out + group(figure, "", "mask=\"url(#" + id + ")\"");
}

Look stageLook(int stage) {
  const int n = std::clamp(stage, 1, 16);
  const double t = (n - 1) / 15.0;
  Look l;
  l.height = 330 + 540 * std::pow(t, 0.85);
  l.headRatio = 0.42 - 0.235 * std::pow(t, 0.7);
  l.shoulders = 0.62 + 0.75 * t;
  l.hair = "#8a5a44";
  l.eyes = "#9a5a48";
  struct Stage {
    Hair hair;
    double length;
    Outfit outfit;
    const char* main;
    const char* second;
    const char* accent;
    double skirt;
    Mood mood;
  };
  static const Stage stages[16] = {
      {Hair::Bob, 0.1, Outfit::Romper, "#ffc4d6", "#ffffff", "#ff7fa3", 0.28, Mood::Smile},
      {Hair::Bob, 0.1, Outfit::Romper, "#ffe69a", "#ffffff", "#ff7fa3", 0.28, Mood::Pout},
      {Hair::Pigtails, 0.05, Outfit::Pinafore, "#a8e6cf", "#ffffff", "#ff7fa3", 0.3, Mood::Happy},
      {Hair::Pigtails, 0.12, Outfit::Smock, "#ffcfa8", "#ffffff", "#ff8f7a", 0.32, Mood::Jealous},
      {Hair::Pigtails, 0.15, Outfit::Smock, "#a6d8f7", "#ffffff", "#ff8f7a", 0.32, Mood::Smile},
      {Hair::Pigtails, 0.25, Outfit::Sailor, "#ffffff", "#ffffff", "#a6d8f7", 0.3, Mood::Calm},
      {Hair::Ponytail, 0.2, Outfit::Uniform, "#ffffff", "#ffffff", "#6d7fb3", 0.27, Mood::Smile},
      {Hair::Ponytail, 0.25, Outfit::Cardigan, "#ffb3c7", "#ffffff", "#6d7fb3", 0.27, Mood::Jealous},
      {Hair::Ponytail, 0.3, Outfit::Uniform, "#ffffff", "#d6ecff", "#9a4a6a", 0.27, Mood::Happy},
      {Hair::Long, 0.3, Outfit::Blouse, "#cdb9f5", "#e8dcff", "#9a7fe0", 0.3, Mood::Calm},
      {Hair::Long, 0.33, Outfit::Sundress, "#a8e6cf", "#ffffff", "#4fbf95", 0.34, Mood::Smile},
      {Hair::Long, 0.36, Outfit::Sweater, "#f4a6a6", "#ffffff", "#e07a7a", 0.3, Mood::Pout},
      {Hair::Wavy, 0.36, Outfit::Dress, "#cdb9f5", "#ffffff", "#9a7fe0", 0.36, Mood::Smile},
      {Hair::Wavy, 0.38, Outfit::Dress, "#ff9fb8", "#ffffff", "#ff7fa3", 0.38, Mood::Jealous},
      {Hair::HalfUp, 0.4, Outfit::Gown, "#a6d8f7", "#ffffff", "#5aaee0", 0.5, Mood::Calm},
      {Hair::Wavy, 0.42, Outfit::Evening, "#fff3f6", "#ffffff", "#f5c542", 0.55, Mood::Radiant},
  };
  const Stage& s = stages[n - 1];
  l.hairStyle = s.hair;
  l.hairLength = s.length;
  l.outfit = s.outfit;
  l.main = s.main;
  l.second = s.second;
  l.accent = s.accent;
  l.skirt = s.skirt;
  l.mood = s.mood;
  l.bow = n <= 3 || n == 6;
  l.schoolHat = n == 5;
  l.backpack = n == 5;
  l.hairclip = n >= 10 && n <= 12;
  l.bag = n == 9 || n == 11;
  l.necklace = n >= 13;
  l.earrings = n >= 14;
  l.tiara = n == 16;
  l.arms = n == 8 || n == 14 ? Arms::Hips : n == 3 || n == 16 ? Arms::Cheer : Arms::Down;
  return l;
}

}  // namespace artgen
