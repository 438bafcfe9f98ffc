// The album's growth cell portraits: a tinted ground in the stage's colours with her head and
// shoulders cut from the growth picture of that stage. The growth picture is embedded as drawn by
// whichever family draws "Images/avatar/N.png", so a redrawn character shows in the album as well;
// the figure's proportions only pick the frame.
#include "album_art.h"

#include "figure.h"
#include "figure_art.h"
#include "style.h"
#include "svg.h"

namespace artgen {

namespace {

constexpr double kGrowthWidth = 440, kGrowthHeight = 900;

// The growth picture's document placed in the box (x, y, w, h), showing the `view` rectangle of it.
std::string embedded(const std::string& document, double x, double y, double w, double h, double vx, double vy,
                     double vw, double vh) {
  const std::size_t open = document.find("<svg");
  const std::size_t body = document.find('>', open);
  if (open == std::string::npos || body == std::string::npos) return {};
  return "<svg x=\"" + num(x) + "\" y=\"" + num(y) + "\" width=\"" + num(w) + "\" height=\"" + num(h) +
         "\" viewBox=\"" + num(vx) + " " + num(vy) + " " + num(vw) + " " + num(vh) +
         "\" preserveAspectRatio=\"xMidYMin slice\" overflow=\"hidden\">" + document.substr(body + 1);
}

std::string portrait(int stage, const std::vector<IconEntry>& icons) {
  Svg svg(260, 300);
  const Look look = avatarLook(stage);
  svg.def(linearGradient("album-portrait-ground", 0, 0, 0, 1,
                         {{0, shade(look.main, 1.5)}, {1, shade(look.accent, 1.35)}}));
  svg.add(rect(0, 0, 260, 300, 16, {"url(#album-portrait-ground)"}));
  for (int i = 0; i < 6; ++i) svg.add(circle(30 + 42 * i, 30 + (i % 2) * 22, 6, {"#ffffff", "", 0, "opacity=\"0.6\""}));
  // Frame the head and shoulders: from above the head (room for a bow, a bun or a crown) down 1.25
  // head heights and a bit of the shoulders, as wide as the cell's proportions ask. The young
  // stages stand raised on a table or cushion in the growth picture, so her head is found from
  // where that picture puts her soles.
  const double top = headTop(look, avatarGround(stage));
  const double head = look.height * look.headRatio;
  const double above = head * 0.3;
  const double band = head * (1.25 + 0.85 * 1.6) + above;
  const double box = 290;
  const double width = band * 260 / box;
  const Picture growth{"Images/avatar/" + std::to_string(stage) + ".png", static_cast<int>(kGrowthWidth),
                       static_cast<int>(kGrowthHeight), ""};
  svg.add(embedded(drawPicture(growth, icons), 0, 10, 260, box, kGrowthWidth / 2 - width / 2, top - above, width,
                   band));
  svg.add(label(28, 48, std::to_string(stage), 30, "#ffffff", shade(look.accent, 0.8), "middle"));
  return svg.str();
}

}  // namespace

std::optional<std::string> drawAlbumPicture(const Picture& picture, const std::vector<IconEntry>& icons) {
  if (auto n = numberAfter(picture.path, "Images/album/avatar/unlock/")) return portrait(*n, icons);
  return std::nullopt;
}

}  // namespace artgen
