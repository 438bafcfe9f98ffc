#include "ui_art.h"

#include <functional>
#include <map>

#include "figure.h"
#include "glyphs.h"
#include "style.h"
#include "svg.h"

namespace artgen {

namespace {

using Draw = std::function<void(Svg&)>;

// Position follows the canvas while the font size is fixed per kind: on a canvas 40 high a badge's
// baseline falls at y 32. The number is written in full and is not shrunk to fit, so a longer one
// needs a wider picture.
std::string digit(const Picture& picture, int d, bool badge) {
  Svg svg(picture.width, picture.height);
  const double size = badge ? 21 : 29;
  svg.add(label(picture.width / 2.0, picture.height * (badge ? 0.8 : 0.81), std::to_string(d), size,
                badge ? "#ffffff" : "#fff7e0", colour::ink));
  return svg.str();
}

// A dark, soft story box with a pink rim, for white text.
std::string storyBox(double x, double y, double w, double h) {
  // The transparency is given as fill-opacity, not opacity, so only the dark fill lets the
  // background through and the white rim stays solid.
  std::string o = rect(x, y, w, h, 26, {colour::ink, "#ffffff", 4, "fill-opacity=\"0.86\""});
  // The trim is inset 10 on each side, which is why width and height lose 20: a 592 x 222 box gets
  // a 572 x 202 trim. Both sides must therefore be larger than 20.
  o += rect(x + 10, y + 10, w - 20, h - 20, 18, {"none", colour::pink, 2.5, "stroke-dasharray=\"2 9\""});
  return o;
}

// Returns the panel as element text in painting order, and the caller adds it to the canvas. The
// two body lines have fixed baselines 42 apart and are not wrapped, so each text must already be
// short enough for its line.
std::string speechPanel(Svg& svg, const std::string& title, const std::string& line1, const std::string& line2) {
  (void)svg;
  std::string o;
  // The shadow goes first so the paper covers most of it. Its right edge is at 572 against the
  // paper's 568 and its bottom at 266 against 256, which leaves a strip 4 wide and 10 high
  // showing.
  o += rect(8, 14, 564, 252, 34, {"#000000", "", 0, "opacity=\"0.15\""});
  o += rect(4, 6, 564, 250, 34, {colour::paper, colour::ink, kOutline});
  o += rect(16, 18, 540, 226, 26, {"none", colour::pink, 3, "stroke-dasharray=\"2 10\""});
  // 小蔓's face peeking in from the left.
  Look look = stageLook(4);
  // Only the mood of this local look is replaced; the rest stays as stageLook gives it for stage
  // 4.
  look.mood = Mood::Smile;
  o += drawBust(look, 14, 24, 190, 230, "face", 0.9);
  o += label(350, 92, title, 36, "#ffffff", colour::pinkDeep);
  o += inkText(350, 150, line1, 25);
  o += inkText(350, 192, line2, 25);
  return o;
}

// A slice of the experience meter: caps and the stretched middle share one vertical gradient.
void meterPiece(Svg& s, double width) {
  // The gradient changes along y only, so slices of different widths have the same colours at each
  // height and match where they meet. The id has to agree with the url(#bar) below; it can repeat
  // between slices because each is drawn on its own canvas.
  s.def(linearGradient("bar", 0, 0, 0, 1, {{0, "#ffd0de"}, {0.45, colour::pinkDeep}, {1, "#e8587f"}}));
  // No corner radius and no outline: either would show as a seam between neighbouring slices.
  s.add(rect(0, 0, width, 16, 0, {"url(#bar)"}));
}

// The album's panel with one of its three tabs open: the tab row at the top (tab centres at x 120,
// 320, 520 and y 44, which lands on y 220 of the screen), the panel body below in the open tab's colour.
std::string albumTab(int open) {
  // The canvas is a fixed 640 x 1000, whatever size the picture has, so all coordinates here are
  // in those units. The open index selects from the arrays below and must be 0, 1 or 2.
  Svg svg(640, 1000);
  const char* names[] = {"成长", "图标", "故事"};
  const std::string colours[] = {colour::pink, colour::mint, colour::lavender};
  for (int i = 0; i < 3; ++i) {
    // The open tab is left out here because it has to lie over the panel body, while the closed
    // ones must be under it.
    if (i == open) continue;
    // Tabs are 180 wide on a step of 200: for i = 2 the tab runs from x 430 to 610, around its
    // centre at 520. It reaches down to y 104, and the body added later starts at 84 and hides the
    // lower end.
    svg.add(rect(30 + 200 * i, 8, 180, 96, 26, {shade(colours[i], 0.92), colour::ink, kOutline}));
    svg.add(label(120 + 200 * i, 62, names[i], 32, "#ffffff", shade(colours[i], 0.6)));
  }
  svg.add(rect(4, 84, 632, 912, 34, {colours[open], colour::ink, kOutline}));
  // The paper reaches 14 from the edges: the outer cells (their frames from x 18 to 622) lie on it.
  svg.add(rect(14, 104, 612, 880, 24, {colour::paper, colour::ink, kThinOutline}));
  // Odd rows shift by 25, half the column step, to stagger the dots. The extremes fit the paper
  // exactly: the last dot of an odd row is at x 623 and with radius 3 ends at 626, the paper's
  // right edge, and the last row is at y 970, above the paper's end at 984.
  for (int r = 0; r < 22; ++r)
    for (int c = 0; c < 12; ++c) svg.add(circle(48 + c * 50 + (r % 2) * 25, 130 + r * 40, 3, {colours[open], "", 0, "opacity=\"0.5\""}));
  // Added after the body so it covers the body's top outline, and starting at y 0 so it stands 8
  // higher than the closed tabs.
  svg.add(rect(30 + 200 * open, 0, 180, 110, 26, {colours[open], colour::ink, kOutline}));
  // This patch has no outline and joins the tab to the body: from y 80 to 120 it paints over the
  // tab's bottom line at 110 and the paper's top edge at 104. It is 4 narrower than the tab on
  // each side so that the tab's side lines survive.
  svg.add(rect(34 + 200 * open, 80, 172, 40, 0, {colours[open]}));
  svg.add(label(120 + 200 * open, 58, names[open], 36, "#ffffff", colour::ink));
  svg.add(path(heartPath(120 + 200 * open, 88, 16), {"#ffffff"}));
  return svg.str();
}

const std::map<std::string, Draw>& drawings() {
  static const std::map<std::string, Draw> table = {
      {"Images/status/status.png",
       [](Svg& s) {
         s.add(plate(3, 3, 274, 104, 22, colour::cream));
         s.add(rect(10, 10, 260, 44, 16, {colour::pink, "", 0, "opacity=\"0.55\""}));
         s.add(glyphAt("heart", 30, 32, 30, colour::pinkDeep));
         s.add(inkText(50, 40, "小蔓", 21, "start"));
         s.add(inkText(212, 40, "等级", 19, "end"));
         s.add(glyphAt("flask", 30, 64, 26, colour::pink));
         s.add(label(165, 72, "/", 24, "#ffffff", colour::ink));
         s.add(rect(16, 79, 244, 20, 10, {colour::ink, "", 0, "opacity=\"0.8\""}));
         s.add(rect(18, 81, 240, 16, 8, {"#6a5560"}));
       }},
      {"Images/status/left.png", [](Svg& s) { meterPiece(s, 2); }},
      {"Images/status/metor.png", [](Svg& s) { meterPiece(s, 1); }},
      {"Images/status/right.png", [](Svg& s) { meterPiece(s, 2); }},
      {"Images/play/footer.png",
       [](Svg& s) {
         s.add(rect(0, 6, 640, 90, 26, {colour::cream, colour::ink, kOutline}));
         const char* names[] = {"主页", "蓄力", "相册", "推荐"};
         const char* icons[] = {"house", "flask", "book", "gift"};
         const std::string colours[] = {colour::pink, colour::mint, colour::sky, colour::lavender};
         for (int i = 0; i < 4; ++i) {
           const double x = 80 + 160 * i;
           s.add(rect(x - 70, 12, 140, 72, 20, {colours[i], colour::ink, kThinOutline}));
           s.add(rect(x - 60, 16, 120, 20, 10, {"#ffffff", "", 0, "opacity=\"0.45\""}));
           s.add(glyphAt(icons[i], x, 38, 38, "#ffffff"));
           s.add(label(x, 77, names[i], 20));
         }
       }},
      {"Images/play/option_btn.png",
       [](Svg& s) {
         s.add(roundButton(65, 44, 38, colour::butter));
         s.add(glyphAt("bag", 65, 42, 40, colour::pinkDeep));
         s.add(label(65, 95, "商店", 19));
         s.add(roundButton(180, 44, 38, colour::sky));
         s.add(glyphAt("camera", 180, 44, 42, colour::pink));
         s.add(label(180, 95, "拍照", 19));
       }},
      {"Images/charge/option_btn.png",
       [](Svg& s) {
         s.add(plate(3, 6, 324, 78, 39, colour::cream));
         s.add(glyphAt("flask", 42, 42, 50, colour::pinkDeep));
         s.add(inkText(86, 52, "×", 24));
         s.add(rect(105, 20, 120, 50, 25, {colour::ink, "", 0, "opacity=\"0.75\""}));
         s.add(roundButton(282, 44, 36, colour::butter));
         s.add(glyphAt("bag", 282, 38, 34, colour::pinkDeep));
         s.add(label(282, 72, "商店", 15));
       }},
      {"Images/charge/recover.png",
       [](Svg& s) {
         s.add(roundButton(85, 80, 74, colour::mint));
         s.add(glyphAt("flask", 85, 70, 78, colour::pinkDeep));
         s.add(button(20, 120, 130, 46, colour::mintDeep, "回复蓄力", 22));
       }},
      {"Images/charge/roulette.png",
       [](Svg& s) {
         s.add(roundButton(85, 78, 74, colour::butter));
         s.add(glyphAt("wheel", 72, 66, 80, colour::goldDeep));
         // Its name on a tag at the lower left, as the recovery button has its plate; the clock's
         // dark plate (the clock is drawn on it) overlaps the tag's end.
         s.add(button(4, 122, 84, 40, colour::goldDeep, "轮盘", 20));
         s.add(rect(76, 118, 90, 46, 23, {colour::ink, "#ffffff", 3, "fill-opacity=\"0.85\""}));
       }},
      {"Images/charge/limit.png",
       [](Svg& s) {
         s.add(plate(8, 8, 154, 134, 34, colour::pink));
         s.add(glyphAt("flask", 62, 58, 64, colour::lavenderDeep));
         s.add(glyphAt("arrowUp", 116, 52, 52, colour::butter));
         s.add(label(85, 126, "上限UP!", 28));
       }},
      {"Images/charge/exp.png",
       [](Svg& s) {
         // The game writes the count at (x + 12, y + 55) from the centre: the pink badge is there.
         s.add(roundButton(75, 72, 64, colour::lavender));
         s.add(glyphAt("flask", 75, 74, 62, colour::butter));
         s.add(label(75, 30, "经验药", 19));
         s.add(circle(87, 130, 18, {colour::pinkDeep, colour::ink, 3}));
       }},
      {"Images/charge/geted/header.png",
       [](Svg& s) {
         s.add(rect(20, 108, 520, 84, 30, {"#ffffff", colour::ink, kOutline}));
         s.add(rect(30, 118, 500, 64, 22, {"none", colour::pink, 3, "stroke-dasharray=\"2 9\""}));
         s.def(linearGradient("ribbon", 0, 0, 0, 1, {{0, "#ffa8c0"}, {1, colour::pinkDeep}}));
         s.add(path("M40 30 L90 30 L90 92 L40 92 L58 61 Z", {shade(colour::pinkDeep, 0.8), colour::ink, kThinOutline}));
         s.add(path("M520 30 L470 30 L470 92 L520 92 L502 61 Z", {shade(colour::pinkDeep, 0.8), colour::ink, kThinOutline}));
         s.add(rect(80, 12, 400, 84, 26, {"url(#ribbon)", colour::ink, kOutline}));
         s.add(label(280, 70, "获得新图标！", 42));
         s.add(sparkle(60, 16, 14, colour::gold));
         s.add(sparkle(510, 18, 12, colour::gold));
       }},
      {"Images/charge/geted/text.png",
       [](Svg& s) {
         s.add(rect(10, 10, 540, 90, 45, {colour::cream, colour::ink, kOutline}));
         s.add(inkText(280, 50, "太好了！快告诉大家吧～", 28));
         s.add(inkText(280, 84, "分享给朋友，一起收集吧！", 22, "middle", colour::pinkDeep));
       }},
      {"Images/charge/geted/btn.png",
       [](Svg& s) {
         s.add(lineButton(18, 2, 244, 78, 34));
         s.add(twitterButton(298, 2, 244, 78, 34));
         s.add(button(150, 150, 260, 80, colour::lavenderDeep, "关闭", 32));
       }},
      {"Images/tutorial/1.png",
       [](Svg& s) { s.add(speechPanel(s, "欢迎！", "点下面的「蓄力」按钮，", "去收集图标吧！")); }},
      {"Images/tutorial/2.png",
       [](Svg& s) { s.add(speechPanel(s, "药水里藏着图标", "点一下药水打开它，", "再点一下就能收集！")); }},
      {"Images/tutorial/3.png",
       [](Svg& s) { s.add(speechPanel(s, "收集成功！", "图标会让经验值增加，", "集满就能通关。点一下继续")); }},
      {"Images/tutorial/finger.png",
       [](Svg& s) {
         const Paint skin{"#ffe3d2", colour::ink, kOutline};
         // A hand seen from the back, index finger pointing down, the other fingers curled, in the
         // lower part of the picture: centred at H - 180 on home, its fingertip reaches the footer's
         // charge button at the bottom of its bob (the charge steps flip it to point up).
         std::string hand;
         hand += (path("M16 40 Q10 18 30 14 L70 14 Q88 16 86 40 L84 70 Q82 84 66 84 L34 84 Q18 82 16 66 Z", skin));
         hand += (rect(28, 62, 24, 64, 12, skin));
         hand += (path("M28 64 Q40 70 52 64", {"none", "#ffe3d2", 6}));
         for (double x : {58.0, 70.0, 80.0}) hand += (path("M" + num(x - 6) + " 84 Q" + num(x) + " 96 " + num(x + 6) + " 84", skin));
         hand += (path("M16 44 Q2 54 10 70", {"none", colour::ink, kOutline}));
         hand += (ellipse(40, 118, 7, 4, {"#ffffff", "", 0, "opacity=\"0.7\""}));
         hand += (rect(20, 0, 64, 20, 8, {colour::pinkDeep, colour::ink, kThinOutline}));
         s.add(group(hand, "translate(0 70)"));
       }},
      {"Images/avatar/comment.png",
       [](Svg& s) {
         // The bubble hangs from H - 400 and ends 20 above the picture's bottom, at 896 of the
         // screen: below it, at 916, is the floor line her grown stages stand on.
         s.add(path("M330 36 L372 2 L366 40 Z", {"#ffffff", colour::ink, kOutline}));
         s.add(rect(10, 30, 480, 130, 48, {"#ffffff", colour::ink, kOutline}));
         s.add(path("M334 34 L366 34", {"none", "#ffffff", 8}));
         s.add(rect(22, 42, 456, 106, 38, {"none", colour::pink, 3, "stroke-dasharray=\"2 9\""}));
         s.add(path(heartPath(44, 60, 18), {colour::pink}));
       }},
      {"Images/play/evolution/change.png",
       [](Svg& s) {
         // The panel starts 112 down the picture (688 of the screen), under the feet of the young
         // stages on their table and the waist of the grown ones, so her new outfit shows above
         // it. Its touch areas are fixed: the LINE / Twitter row from 220 to 300, the close button
         // from 310 to 370.
         s.add(panel(s, 0, 120, 560, 256, "", colour::pinkDeep));
         s.def(linearGradient("ribbon", 0, 0, 0, 1, {{0, shade(colour::pinkDeep, 1.15)}, {1, colour::pinkDeep}}));
         s.add(rect(150, 112, 260, 50, 22, {"url(#ribbon)", colour::ink, kOutline}));
         s.add(label(280, 148, "进化成功！", 32));
         s.add(inkText(280, 190, "小蔓又长大了一点！", 24));
         s.add(inkText(280, 212, "分享给朋友，获得回复饮料", 18, "middle", colour::pinkDeep));
         s.add(lineButton(70, 226, 200, 66, 28));
         s.add(twitterButton(290, 226, 200, 66, 28));
         s.add(button(150, 312, 260, 54, colour::lavenderDeep, "继续", 26));
       }},
      {"Images/play/evolution/title.png",
       [](Svg& s) {
         s.def(linearGradient("ribbon", 0, 0, 0, 1, {{0, "#fff2a8"}, {1, colour::gold}}));
         s.add(path("M14 40 L70 40 L70 110 L14 110 L34 75 Z", {colour::goldDeep, colour::ink, kThinOutline}));
         s.add(path("M506 40 L450 40 L450 110 L506 110 L486 75 Z", {colour::goldDeep, colour::ink, kThinOutline}));
         s.add(rect(56, 14, 408, 96, 34, {"url(#ribbon)", colour::ink, kOutline}));
         s.add(label(260, 80, "进化中…", 48, "#ffffff", colour::goldDeep));
         s.add(sparkle(40, 20, 16, "#ffffff"));
         s.add(sparkle(488, 24, 14, "#ffffff"));
       }},
      {"Images/story/popup.png", [](Svg& s) { s.add(storyBox(4, 4, 592, 222)); }},
      {"Images/story/charge.png",
       [](Svg& s) {
         s.add(storyBox(4, 4, 612, 212));
         s.add(path(heartPath(32, 30, 22), {colour::pinkDeep, "#ffffff", 2}));
       }},
      {"Images/story/talk.png",
       [](Svg& s) {
         s.add(path("M10 6 L38 6 Q44 6 44 12 L44 24 Q44 30 38 30 L30 30 L24 38 L18 30 L10 30 Q4 30 4 24 L4 12 Q4 6 10 6 Z",
                    {colour::pinkDeep, "#ffffff", 3}));
         for (double x : {15.0, 24.0, 33.0}) s.add(circle(x, 18, 3, {"#ffffff"}));
       }},
      {"Images/album/rate_bg.png",
       [](Svg& s) {
         s.add(plate(3, 6, 324, 88, 30, colour::cream));
         s.add(inkText(24, 36, "收集率", 18, "start", colour::pinkDeep));
         // The rate is an embossed white number: it sits on a deep pink well.
         s.add(rect(40, 44, 140, 44, 16, {colour::pinkDeep, colour::ink, 2.5}));
         s.add(inkText(200, 80, "%", 28, "start"));
         s.add(roundButton(275, 44, 36, colour::butter));
         s.add(glyphAt("star", 275, 38, 36, colour::gold));
         s.add(label(275, 72, "评价", 15));
       }},
      {"Images/album/avatar/cell_bg.png",
       [](Svg& s) {
         s.add(rect(4, 4, 282, 322, 26, {colour::pink, colour::ink, kOutline}));
         s.add(rect(14, 12, 262, 304, 18, {colour::paper, colour::ink, kThinOutline}));
       }},
      {"Images/album/avatar/cell_title.png",
       [](Svg& s) {
         s.add(rect(4, 4, 262, 52, 26, {"#ffffff", colour::ink, kOutline}));
         s.add(rect(12, 10, 246, 40, 20, {"none", colour::pink, 2.5, "stroke-dasharray=\"2 8\""}));
       }},
      {"Images/album/avatar/lock/base.png",
       [](Svg& s) {
         s.add(rect(0, 0, 260, 300, 16, {"#e9e2ee"}));
         s.add(circle(130, 120, 62, {"#c9bfd6", colour::ink, kOutline}));
         s.add(path("M40 300 Q40 196 130 190 Q220 196 220 300 Z", {"#c9bfd6", colour::ink, kOutline}));
         s.add(label(130, 146, "?", 76, "#ffffff", "#9a8aaa"));
       }},
      {"Images/album/doll/list.png",
       [](Svg& s) {
         s.add(rect(4, 4, 182, 222, 24, {colour::cream, colour::ink, kOutline}));
         s.add(rect(14, 10, 162, 64, 16, {colour::pink, "", 0, "opacity=\"0.5\""}));
         s.add(rect(58, 8, 74, 26, 13, {"#ffffff", colour::ink, 2.5}));
         s.add(circle(95, 148, 60, {"#ffffff", colour::line, 3}));
       }},
      {"Images/album/doll/lock_image.png",
       [](Svg& s) {
         s.add(circle(55, 55, 48, {"#e9e2ee", colour::ink, kThinOutline}));
         s.add(label(55, 76, "?", 58, "#ffffff", "#9a8aaa"));
       }},
      {"Images/album/doll/lock_name.png",
       [](Svg& s) {
         s.add(rect(2, 2, 146, 30, 15, {"#e9e2ee", "#9a8aaa", 2.5}));
         s.add(inkText(75, 25, "？？？", 20, "middle", "#9a8aaa"));
       }},
      {"Images/album/doll/rank.png",
       [](Svg& s) { s.add(path(starPath(15, 16, 14, 6.5), {colour::gold, colour::ink, 2.5})); }},
      {"Images/album/story/deploy.png",
       [](Svg& s) {
         s.add(rect(4, 4, 592, 112, 24, {colour::paper, colour::ink, kOutline}));
         s.add(rect(4, 4, 34, 112, 14, {colour::lavender, colour::ink, kOutline}));
         s.add(path(heartPath(21, 60, 18), {"#ffffff"}));
         s.add(path("M548 46 L566 60 L548 74", {"none", colour::pinkDeep, 6}));
         s.add(line(50, 90, 530, 90, colour::line, 3, "stroke-dasharray=\"2 8\""));
       }},
      {"Images/album/avatar/chara_popup.png",
       [](Svg& s) {
         s.add(panel(s, 0, 0, 600, 780, "", colour::pink));
         s.add(rect(60, 38, 480, 70, 35, {"#ffffff", colour::ink, kOutline}));
         s.add(ellipse(172, 758, 150, 22, {colour::pink, "", 0, "opacity=\"0.6\""}));
         for (int i = 0; i < 5; ++i) s.add(sparkle(50 + 60 * i, 170 + (i % 2) * 70, 10, colour::pink));
         s.add(rect(362, 140, 216, 420, 20, {"#ffffff", colour::line, 3}));
         s.add(inkText(470, 172, "资料", 24, "middle", colour::pinkDeep));
         s.add(twitterButton(344, 584, 112, 72, 20));
         s.add(lineButton(464, 584, 112, 72, 24));
         s.add(button(350, 672, 240, 76, colour::lavenderDeep, "关闭", 30));
       }},
      {"Images/album/doll/popup.png",
       [](Svg& s) {
         s.add(panel(s, 0, 0, 600, 840, "", colour::sky));
         s.add(circle(75, 70, 40, {colour::butter, colour::ink, kOutline}));
         s.add(inkText(75, 50, "No.", 16));
         s.add(rect(140, 38, 430, 66, 33, {"#ffffff", colour::ink, kOutline}));
         // The labels sit left of the count (centre x 460) and the stars (centre x 460, row up to
         // five stars wide), clear of the picture's circle and of the share buttons below.
         s.add(inkText(385, 170, "收集数", 24, "end", colour::skyDeep));
         s.add(inkText(385, 262, "稀有度", 22, "end", colour::skyDeep));
         s.add(rect(400, 136, 160, 48, 24, {"#ffffff", colour::ink, 2.5}));
         s.add(circle(160, 290, 104, {"#ffffff", colour::ink, kOutline}));
         s.add(circle(160, 290, 92, {"none", colour::sky, 4, "stroke-dasharray=\"2 10\""}));
         s.add(twitterButton(325, 278, 240, 70, 32));
         s.add(lineButton(325, 366, 240, 70, 34));
         s.add(rect(60, 490, 480, 250, 20, {"#ffffff", colour::line, 3}));
         for (int i = 1; i < 6; ++i) s.add(line(76, 490 + 42 * i, 524, 490 + 42 * i, colour::line, 2, "stroke-dasharray=\"2 8\""));
         s.add(button(175, 762, 250, 70, colour::lavenderDeep, "关闭", 30));
       }},
      {"Images/profile/bg.png",
       [](Svg& s) {
         s.add(panel(s, 0, 0, 600, 720, "", colour::butter));
         s.add(inkText(100, 62, "稀有遭遇", 22, "middle", colour::goldDeep));
         s.add(rect(200, 30, 100, 44, 22, {"#ffffff", colour::ink, 2.5}));
         s.add(inkText(400, 62, "完成度", 22, "middle", colour::goldDeep));
         // The completion (centred at 510) and its % sign stay inside the dotted trim (to 584).
         s.add(rect(462, 30, 96, 44, 22, {"#ffffff", colour::ink, 2.5}));
         s.add(inkText(562, 62, "%", 22, "start"));
         s.add(line(40, 100, 560, 100, colour::line, 3, "stroke-dasharray=\"2 8\""));
         const char* labels[] = {"回复饮料", "香水", "DVD"};
         const double ys[] = {290, 385, 490};
         for (int i = 0; i < 3; ++i) {
           s.add(inkText(168, ys[i] - 32, labels[i], 20, "middle", colour::goldDeep));
           s.add(rect(80, ys[i] - 22, 176, 44, 22, {"#ffffff", colour::ink, 2.5}));
         }
         s.add(glyphAt("flask", 60, 258, 26, colour::pinkDeep));
         s.add(circle(430, 330, 104, {"#ffffff", colour::ink, kOutline}));
         s.add(inkText(430, 208, "我", 22, "middle", colour::goldDeep));
         s.add(inkText(150, 180, "我的资料", 34));
         // Centred on the touch areas (350 and 510), narrow enough to stay inside the trim.
         s.add(twitterButton(280, 537, 140, 74, 24));
         s.add(lineButton(440, 537, 140, 74, 28));
         s.add(button(200, 664, 200, 56, colour::lavenderDeep, "返回", 28));
       }},
      {"Images/ads/popup.jpg",
       [](Svg& s) {
         s.add(rect(0, 0, 620, 700, 0, {colour::pink}));
         for (int i = 0; i < 14; ++i)
           for (int j = 0; j < 4; ++j) s.add(circle(22 + 46 * i, 22 + 44 * j, 6, {"#ffffff", "", 0, "opacity=\"0.5\""}));
         s.add(rect(6, 170, 608, 524, 16, {"#ffffff", colour::ink, kOutline}));
         s.add(label(310, 120, "推荐游戏", 54));
       }},
      {"Images/ads/close.png",
       [](Svg& s) {
         s.add(roundButton(36, 34, 30, colour::coral));
         s.add(path("M24 22 L48 46 M48 22 L24 46", {"none", "#ffffff", 7}));
       }},
      {"Plugin/ads/Images/closeIcon.png",
       [](Svg& s) {
         s.add(roundButton(32, 30, 26, colour::coral));
         s.add(path("M22 20 L42 40 M42 20 L22 40", {"none", "#ffffff", 6}));
       }},
      {"Images/ads/ads.png",
       [](Svg& s) {
         s.add(plate(4, 4, 202, 202, 24, colour::butter));
         s.add(rect(14, 54, 182, 152, 10, {"#ffffff", colour::ink, kThinOutline}));
         s.add(label(105, 42, "推荐", 28));
       }},
  };
  return table;
}

}  // namespace

// Returns the SVG source, or nothing when the path is not one drawn here, which the caller must
// check for. The number tests run first, so a table entry whose path also satisfies numberAfter
// for those folders would never be reached.
std::optional<std::string> drawUiPicture(const Picture& picture) {
  // The condition asks whether a number was found, not whether it is non-zero, so the picture of
  // the digit 0 is drawn as well.
  if (auto d = numberAfter(picture.path, "Images/number/")) return digit(picture, *d, false);
  if (auto d = numberAfter(picture.path, "Images/badge/")) return digit(picture, *d, true);
  // The index passed on picks both the name and the colour inside albumTab, so these three lines
  // must keep the order of its arrays.
  if (picture.path == "Images/album/avatar/tab.png") return albumTab(0);
  if (picture.path == "Images/album/doll/tab.png") return albumTab(1);
  if (picture.path == "Images/album/story/tab.png") return albumTab(2);
  const auto& table = drawings();
  // The match is exact, including case and extension: Images/ads/popup.jpg is found, while the
  // same name ending in .png would not be.
  auto it = table.find(picture.path);
  if (it == table.end()) return std::nullopt;
  Svg svg(picture.width, picture.height);
  it->second(svg);
  return svg.str();
}

}  // namespace artgen
