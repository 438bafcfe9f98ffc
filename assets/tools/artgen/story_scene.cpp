#include "story_scene.h"

#include <cmath>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "figure.h"
#include "figure_art.h"
#include "story_art.h"
#include "style.h"
#include "svg.h"

namespace artgen {

namespace {

std::map<int, nlohmann::json> scenes;  // picture number → the description that draws it

// The floor line of every scene: above the episode player's text box (from 786 of the screen)
// and inside the floor band of every story background (from 440 down).
constexpr double kFloor = 770;

std::string marked(const std::string& name, const std::string& content) {
  return "<g data-element=\"" + name + "\">" + content + "</g>";
}

Mood moodNamed(const std::string& m) {
  static const std::map<std::string, Mood> moods = {{"calm", Mood::Calm},       {"smile", Mood::Smile}, {"pout", Mood::Pout},
                                                    {"jealous", Mood::Jealous}, {"teary", Mood::Teary}, {"radiant", Mood::Radiant},
                                                    {"happy", Mood::Happy},     {"sleep", Mood::Sleep}};
  auto it = moods.find(m);
  if (it == moods.end()) throw std::runtime_error("story scene: unknown mood '" + m + "'");
  return it->second;
}

Arms armsNamed(const std::string& pose) {
  if (pose == "hips") return Arms::Hips;
  if (pose == "cheer") return Arms::Cheer;
  if (pose == "wave") return Arms::Wave;
  if (pose == "carry") return Arms::Carry;
  if (pose == "up") return Arms::Up;
  return Arms::Down;
}

// Her look at a growth stage, at the height a scene gives her: palm-sized (180) at the first stages,
// a grown woman as tall as the rest of the cast at the last.
Look heroine(int stage) {
  Look l = stageLook(stage);
  l.height = 180 + (430 - 180) * (l.height - 330) / (870 - 330);
  return l;
}

std::string phoneOnTheFloor(double cx, double& top) {
  top = kFloor - 26;
  std::string o = path("M" + num(cx - 120) + " " + num(kFloor) + " L" + num(cx - 90) + " " + num(top) + " L" + num(cx + 90) + " " +
                           num(top) + " L" + num(cx + 120) + " " + num(kFloor) + " Z",
                       {"#6d7fb3", colour::ink, kOutline});
  o += path("M" + num(cx - 100) + " " + num(kFloor - 5) + " L" + num(cx - 80) + " " + num(top + 5) + " L" + num(cx + 80) + " " +
                num(top + 5) + " L" + num(cx + 100) + " " + num(kFloor - 5) + " Z",
            {"#dff4ff", colour::ink, 2.5});
  o += ellipse(cx + 40, top + 13, 30, 6, {colour::mint, colour::ink, 2});
  return o;
}

// A phone standing up on its screen's call: the caller's face in it and the ringing round it.
std::string phoneCall(double cx, const std::string& caller) {
  const double w = 190, h = 340, x = cx - w / 2, y = kFloor - h;
  std::string o = rect(x, y, w, h, 26, {"#6d7fb3", colour::ink, kOutline});
  o += rect(x + 12, y + 22, w - 24, h - 70, 12, {"#fff7ee", colour::ink, 3});
  o += drawBust(castPortraitLook(caller), x + 16, y + 30, w - 32, h - 90, "call-" + caller, 1.4, false);
  o += circle(cx, y + h - 26, 14, {colour::mint, colour::ink, 2.5});
  for (double r : {26.0, 44.0})
    for (double side : {-1.0, 1.0})
      o += path("M" + num(cx + side * (w / 2 + r - 14)) + " " + num(y + 40) + " q" + num(side * 14) + " 30 0 60",
                {"none", colour::pinkDeep, 5});
  return marked("电话", o) + marked(caller, "");
}

// The bed in the corner, its pillow and quilt; 团子 lies curled on the pillow when `cat` is set.
std::string bed(double x, bool cat) {
  std::string o = rect(x, kFloor - 130, 640 - x + 40, 140, 22, {"#ffffff", colour::ink, kOutline});
  o += rect(x, kFloor - 80, 640 - x + 40, 90, 22, {colour::sky, colour::ink, kOutline});
  o += rect(x + 24, kFloor - 150, 130, 56, 24, {"#fff7ee", colour::ink, kThinOutline});
  std::string out = marked("床", o);
  if (cat) {
    // 团子 asleep on the pillow, curled in a ginger ball with his tail round him.
    std::string c = ellipse(x + 90, kFloor - 168, 70, 42, {"#f5a55a", colour::ink, kOutline});
    c += path("M" + num(x + 30) + " " + num(kFloor - 150) + " Q" + num(x + 90) + " " + num(kFloor - 120) + " " + num(x + 150) + " " +
                  num(kFloor - 150),
              {"none", "#d9803a", 12});
    c += ellipse(x + 50, kFloor - 182, 30, 26, {"#f5a55a", colour::ink, kOutline});
    for (double side : {-1.0, 1.0})
      c += path("M" + num(x + 50 + side * 10) + " " + num(kFloor - 186) + " q" + num(side * 5) + " 4 " + num(side * 10) + " 0",
                {"none", colour::ink, 3});
    c += path("M" + num(x + 32) + " " + num(kFloor - 200) + " l6 -22 l12 16 Z M" + num(x + 58) + " " + num(kFloor - 204) + " l8 -20 l8 20 Z",
              {"#f5a55a", colour::ink, 2.5});
    c += label(x + 120, kFloor - 226, "Z z", 26, "#ffffff", colour::skyDeep);
    out += marked("团子", c);
  }
  return out;
}

// The teacup bed the player made: a white cup on its saucer lined with a pink handkerchief, and
// when she is in it, her head and shoulders above the rim, awake or asleep.
std::string teacup(double cx, const Look* her) {
  std::string o;
  const double rim = kFloor - 110;
  o += ellipse(cx, kFloor - 6, 120, 16, {"#f3e6ee", colour::ink, kOutline});
  o += path("M" + num(cx + 86) + " " + num(rim + 14) + " Q" + num(cx + 140) + " " + num(rim + 20) + " " + num(cx + 130) + " " +
                num(rim + 60) + " Q" + num(cx + 122) + " " + num(rim + 92) + " " + num(cx + 76) + " " + num(rim + 88),
            {"none", colour::ink, 16});
  o += path("M" + num(cx + 86) + " " + num(rim + 14) + " Q" + num(cx + 140) + " " + num(rim + 20) + " " + num(cx + 130) + " " +
                num(rim + 60) + " Q" + num(cx + 122) + " " + num(rim + 92) + " " + num(cx + 76) + " " + num(rim + 88),
            {"none", "#ffffff", 8});
  std::string person;
  if (her) person = marked("小蔓", drawBust(*her, cx - 70, rim - 150, 140, 170, "cup-her", 1.6, false));
  std::string cup = path("M" + num(cx - 100) + " " + num(rim) + " L" + num(cx + 100) + " " + num(rim) + " Q" + num(cx + 96) + " " +
                             num(kFloor - 24) + " " + num(cx + 40) + " " + num(kFloor - 14) + " L" + num(cx - 40) + " " +
                             num(kFloor - 14) + " Q" + num(cx - 96) + " " + num(kFloor - 24) + " " + num(cx - 100) + " " + num(rim) + " Z",
                         {"#ffffff", colour::ink, kOutline});
  cup += ellipse(cx, rim, 100, 14, {colour::pink, colour::ink, kOutline});
  cup += path("M" + num(cx - 80) + " " + num(rim + 2) + " Q" + num(cx - 60) + " " + num(rim + 30) + " " + num(cx - 70) + " " +
                  num(rim + 52) + " Q" + num(cx - 50) + " " + num(rim + 30) + " " + num(cx - 30) + " " + num(rim + 8) + " Z",
              {colour::pink, colour::ink, kThinOutline});
  if (her && her->mood == Mood::Sleep) cup += label(cx + 70, rim - 150, "Z z", 28, "#ffffff", colour::skyDeep);
  return person + marked("茶杯", o + cup) + marked("手帕", "");
}

std::string draw(const nlohmann::json& d) {
  Svg svg(640, 1136);
  const nlohmann::json& people = d.value("people", nlohmann::json::array());
  const nlohmann::json& things = d.value("things", nlohmann::json::array());
  auto thing = [&](const std::string& what) -> const nlohmann::json* {
    for (const auto& t : things)
      if (t.value("what", "") == what) return &t;
    return nullptr;
  };
  std::string back, front;
  // Things that stand in the room first, behind the people.
  const bool catOnBed = [&] {
    for (const auto& p : people)
      if (p.value("who", "") == "团子" && p.value("on", "") == "床") return true;
    return false;
  }();
  if (thing("床")) back += bed(380, catOnBed);
  if (const auto* call = thing("电话")) back += phoneCall(call->value("x", 470.0), call->value("caller", "糖婆婆"));
  // Default places: spread over the width, the middle kept for an overlay object when the line has one.
  const size_t count = people.size();
  for (size_t i = 0; i < count; ++i) {
    const nlohmann::json& p = people[i];
    const std::string who = p.value("who", "");
    const double x = p.contains("x") ? p["x"].get<double>() : count == 1 ? 320.0 : 140.0 + 360.0 * i / (count - 1);
    const std::string on = p.value("on", "floor");
    const std::string facing = p.value("facing", "front");
    if (on == "床") continue;  // drawn with the bed
    if (on == "茶杯") {
      Look her = heroine(p.value("stage", 1));
      her.mood = moodNamed(p.value("mood", "calm"));
      front += teacup(x, &her);
      continue;
    }
    if (who == "团子") {
      front += marked("团子", castCat(x, kFloor, 0.5));
      continue;
    }
    Look l = who == "小蔓" ? heroine(p.value("stage", 1)) : castFigureLook(who);
    if (p.value("soaked", false)) {  // the night she came back: hair dark with rain, a damp grey dress
      l.hair = "#5e3c30";
      l.main = "#d8c8d8";
      l.accent = "#b8a0c0";
      l.bow = false;
    }
    if (p.value("hairclip", false)) l.hairclip = true;
    if (p.value("outfit", "") == "浴衣") {  // the pale pink summer kimono, its sash in deep pink
      l.outfit = Outfit::Dress;
      l.main = "#ffd6e4";
      l.accent = colour::pinkDeep;
      l.skirt = 0.6;
      l.bag = false;
      l.hairclip = true;
    }
    if (p.contains("mood")) l.mood = moodNamed(p["mood"].get<std::string>());
    l.arms = armsNamed(p.value("pose", "stand"));
    l.step = p.value("pose", "") == "step";
    l.back = l.back || facing == "back";
    if (facing == "left") l.look = -0.8;
    if (facing == "right") l.look = 0.8;
    double ground = kFloor;
    std::string under;
    if (on == "手机") under = marked("手机", phoneOnTheFloor(x, ground));
    if (on == "肩膀") {
      // Riding on the shoulder of the player, who stands (from behind) nearest to her.
      const Look him = castFigureLook("你");
      ground = kFloor - him.height * (1 - him.headRatio) + 10;
    }
    std::string figure = drawPerson(l, x, ground);
    // Side views: the figure turns a little, narrower towards the side it faces.
    if (facing == "left" || facing == "right")
      figure = group(figure, "translate(" + num(x) + " 0) scale(" + num(facing == "left" ? 0.86 : -0.86) + " 1) translate(" + num(-x) + " 0)");
    std::string shadow = ellipse(x, ground, l.height * 0.2, 10, {"#000000", "", 0, "opacity=\"0.15\""});
    (who == "你" || on == "肩膀" ? front : back) += under + marked(who, shadow + figure);
  }
  if (const auto* phone = thing("手机"); phone && back.find("data-element=\"手机\"") == std::string::npos)
    back += marked("手机", [&] { double top; return phoneOnTheFloor(phone->value("x", 320.0), top); }());
  if (const auto* door = thing("门")) {
    // The front door standing open towards the room: whoever stands at its edge peeks round it.
    const double x = door->value("x", 160.0);
    std::string o = rect(x, kFloor - 440, 120, 440, 8, {"#e0b07a", colour::ink, kOutline});
    o += rect(x + 16, kFloor - 410, 88, 160, 6, {"none", colour::ink, 3});
    o += rect(x + 16, kFloor - 220, 88, 180, 6, {"none", colour::ink, 3});
    o += circle(x + 100, kFloor - 230, 9, {colour::gold, colour::ink, 2.5});
    front += marked("门", o);
  }
  if (thing("茶杯") && front.find("data-element=\"茶杯\"") == std::string::npos) front += teacup(thing("茶杯")->value("x", 320.0), nullptr);
  // The light of the place falls on them too: lamp light on a rainy night or an evening, the night
  // sky's blue, the sunset's orange (a colour matrix on everything drawn; daylight leaves it).
  struct Light {
    const char* word;
    double r, g, b;
  };
  static const Light lights[] = {{"雨夜", 0.82, 0.78, 0.86}, {"傍晚", 0.97, 0.88, 0.84}, {"夜色", 0.80, 0.82, 0.98}, {"夕阳", 1.0, 0.86, 0.78}};
  const std::string light = d.value("light", "");
  std::string all = back + front;
  for (const Light& l : lights) {
    if (light.find(l.word) == std::string::npos) continue;
    svg.def("<filter id=\"light\" color-interpolation-filters=\"sRGB\"><feColorMatrix type=\"matrix\" values=\"" + num(l.r) +
            " 0 0 0 0 0 " + num(l.g) + " 0 0 0 0 0 " + num(l.b) + " 0 0 0 0 0 1 0\"/></filter>");
    all = "<g filter=\"url(#light)\">" + all + "</g>";
    break;
  }
  svg.add(all);
  return svg.str();
}

}  // namespace

void loadStoryScenes(const std::string& file) {
  std::ifstream in(file);
  if (!in) throw std::runtime_error("cannot read the scene descriptions " + file);
  const nlohmann::json all = nlohmann::json::parse(in);
  for (const auto& d : all.at("lines")) {
    if (!d.contains("picture")) continue;
    scenes[d["picture"].get<int>()] = d;
  }
}

std::optional<std::string> drawStoryScene(int n) {
  auto it = scenes.find(n);
  if (it == scenes.end()) return std::nullopt;
  return draw(it->second);
}

}  // namespace artgen
