// The one look every picture shares: the palette, the outline and the rounded plates, buttons and
// panels that the screens are made of. Families draw through these so a change of style is one edit.
#pragma once

#include <string>
#include <string_view>

#include "svg.h"

namespace artgen {

namespace colour {
inline const std::string ink = "#4a3440";       ///< the outline of everything
inline const std::string cream = "#fff7ee";
inline const std::string paper = "#fffdf8";
inline const std::string pink = "#ffb3c7";
inline const std::string pinkDeep = "#ff7fa3";
inline const std::string peach = "#ffcfa8";
inline const std::string mint = "#a8e6cf";
inline const std::string mintDeep = "#4fbf95";
inline const std::string lavender = "#cdb9f5";
inline const std::string lavenderDeep = "#9a7fe0";
inline const std::string butter = "#ffe69a";
inline const std::string gold = "#f5c542";
inline const std::string goldDeep = "#d99a1e";
inline const std::string sky = "#a6d8f7";
inline const std::string skyDeep = "#5aaee0";
inline const std::string coral = "#ff8f7a";
inline const std::string brownText = "#544440";  ///< (84, 68, 64), the shop's text colour
inline const std::string grey80 = "#505050";
inline const std::string line = "#e8d8cf";       ///< soft inner rules on paper
}  // namespace colour

/// Outline width at 1x; small pictures use the thin one so details stay readable.
constexpr double kOutline = 4;
constexpr double kThinOutline = 3;

/// A darker or lighter shade of a #rrggbb colour (factor < 1 darkens, > 1 lightens towards white).
std::string shade(const std::string& hex, double factor);

/// Rounded plate with outline and a soft top highlight.
std::string plate(double x, double y, double w, double h, double radius, const std::string& fill,
                  double outline = kOutline);

/// Candy button: drop edge, face, highlight and an optional white label with an ink halo.
std::string button(double x, double y, double w, double h, const std::string& fill, std::string_view label,
                   double labelSize, double outline = kOutline);

/// Round button of radius r centred at (cx, cy).
std::string roundButton(double cx, double cy, double r, const std::string& fill, double outline = kOutline);

/// White bold label with an ink halo, readable on any ground.
std::string label(double x, double y, std::string_view content, double size, const std::string& fill = "#ffffff",
                  const std::string& halo = colour::ink, std::string_view anchor = "middle");

/// Ink label without halo, for text on paper.
std::string inkText(double x, double y, std::string_view content, double size, std::string_view anchor = "middle",
                    const std::string& fill = colour::ink);

/// A popup panel w x h at (x, y): paper body, a ribbon header carrying the title, dotted trim.
std::string panel(Svg& svg, double x, double y, double w, double h, std::string_view title,
                  const std::string& accent = colour::pink);

/// Small twinkle (four-point sparkle).
std::string sparkle(double cx, double cy, double size, const std::string& fill = "#ffffff");

/// The LINE and Twitter share buttons as a pair of labelled candy buttons.
std::string lineButton(double x, double y, double w, double h, double size);
std::string twitterButton(double x, double y, double w, double h, double size);

}  // namespace artgen
