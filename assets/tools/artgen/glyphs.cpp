/*
 * Builds SVG fragments from fixed coordinates, picked by name through one chain of comparisons. A
 * branch appends its shapes back to front, so later shapes cover the joins and inner edges of
 * earlier ones. The result is a string without a document around it, and glyphAt wraps it in a
 * group that moves and scales it. No state is kept between calls.
 */
#include "glyphs.h"

#include <cmath>
#include <stdexcept>

#include "style.h"
#include "svg.h"

namespace artgen {

std::string glyph(const std::string& name, const std::string& fill) {
  // Shared by the branches whose body takes the caller's fill. The flask puts the fill into its
  // liquid instead, and the dvd into a translucent disc.
  const Paint p{fill, colour::ink, 6};
  std::string o;
  if (name == "house") {
    o += path("M-40 0 L0 -38 L40 0 L30 0 L30 38 L-30 38 L-30 0 Z", p);
    o += rect(-10, 10, 20, 28, 4, {"#ffffff", colour::ink, 5});
    o += path(heartPath(0, -10, 18), {colour::pinkDeep});
  } else if (name == "flask") {
    o += rect(-10, -44, 20, 12, 3, {"#c9905f", colour::ink, 5});
    o += path("M-10 -32 L10 -32 L10 -14 Q34 -4 34 16 Q34 42 0 42 Q-34 42 -34 16 Q-34 -4 -10 -14 Z", {"#ffffff", colour::ink, 6});
    o += path("M-30 14 Q0 4 30 14 Q32 38 0 38 Q-32 38 -30 14 Z", {fill});
    o += ellipse(-12, 4, 6, 9, {"#ffffff", "", 0, "opacity=\"0.8\""});
  } else if (name == "book") {
    o += path("M0 -30 Q-20 -40 -42 -34 L-42 34 Q-20 28 0 38 Q20 28 42 34 L42 -34 Q20 -40 0 -30 Z", p);
    o += path("M0 -30 L0 38", {"none", colour::ink, 5});
    o += path(heartPath(-20, 0, 20), {"#ffffff"});
    o += path(starPath(20, 0, 11, 5), {"#ffffff"});
  } else if (name == "gift") {
    o += rect(-34, -6, 68, 44, 6, p);
    o += rect(-38, -20, 76, 16, 5, p);
    o += rect(-7, -20, 14, 58, 2, {"#ffffff", colour::ink, 4});
    o += path("M0 -20 C-12 -44 -32 -36 -20 -22 Z M0 -20 C12 -44 32 -36 20 -22 Z", {"#ffffff", colour::ink, 5});
  } else if (name == "bag") {
    o += path("M-16 -16 Q-16 -40 0 -40 Q16 -40 16 -16", {"none", colour::ink, 6});
    o += path("M-34 -18 L34 -18 L38 40 L-38 40 Z", p);
    o += path(heartPath(0, 12, 28), {"#ffffff"});
  } else if (name == "camera") {
    o += rect(-42, -22, 84, 60, 12, p);
    o += rect(-18, -34, 36, 16, 5, p);
    o += circle(0, 8, 20, {"#ffffff", colour::ink, 6});
    o += circle(0, 8, 9, {colour::skyDeep});
    o += circle(28, -10, 5, {"#ffffff"});
  } else if (name == "wheel") {
    o += circle(0, 0, 42, {fill, colour::ink, 6});
    const char* c[] = {"#ffe69a", "#ffb3c7", "#a8e6cf", "#cdb9f5"};
    for (int i = 0; i < 8; ++i) {
      // Angles run clockwise from straight up, because x uses sin and y uses -cos with y pointing
      // down. Slice 0 goes from (0, -36) to about (25.5, -25.5).
      const double a0 = i * M_PI / 4, a1 = (i + 1) * M_PI / 4;
      o += path("M0 0 L" + num(36 * std::sin(a0)) + " " + num(-36 * std::cos(a0)) + " A36 36 0 0 1 " +
                    num(36 * std::sin(a1)) + " " + num(-36 * std::cos(a1)) + " Z",
                {c[i % 4], colour::ink, 3});
    }
    o += circle(0, 0, 9, {colour::pinkDeep, colour::ink, 4});
    o += path("M-8 -52 L8 -52 L0 -36 Z", {colour::pinkDeep, colour::ink, 4});
  } else if (name == "clock") {
    o += circle(0, 0, 40, p);
    o += path("M0 -24 L0 0 L16 10", {"none", colour::ink, 6});
  } else if (name == "heart") {
    o += path(heartPath(0, 4, 84), p);
  } else if (name == "star") {
    o += path(starPath(0, 2, 44, 20), p);
  } else if (name == "arrowUp") {
    o += path("M0 -44 L36 -4 L14 -4 L14 40 L-14 40 L-14 -4 L-36 -4 Z", p);
  } else if (name == "dvd") {
    o += circle(0, 0, 40, {"#e6eef8", colour::ink, 6});
    o += circle(0, 0, 28, {fill, "", 0, "opacity=\"0.6\""});
    o += circle(0, 0, 10, {"#ffffff", colour::ink, 5});
  } else {
    // A misspelt name stops the caller here instead of giving an empty button.
    throw std::runtime_error("no glyph '" + name + "'");
  }
  return o;
}

std::string glyphAt(const std::string& name, double x, double y, double size, const std::string& fill) {
  // SVG applies the rightmost transform first, so the glyph is scaled about its own origin and x
  // and y stay unscaled. A size of 50 gives scale 0.5, which also thins a 6-unit outline to 3.
  return group(glyph(name, fill), "translate(" + num(x) + " " + num(y) + ") scale(" + num(size / 100) + ")");
}

}  // namespace artgen
