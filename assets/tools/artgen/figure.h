// People drawn by parameters: one routine draws 小蔓 at every growth stage, the rest of the cast and
// the small charge-screen figures, so proportions, faces and outlines agree everywhere they appear.
#pragma once

#include <string>

namespace artgen {

enum class Mood { Calm, Smile, Pout, Jealous, Teary, Radiant, Happy, Sleep };
enum class Hair { Bob, Pigtails, Ponytail, Long, Wavy, HalfUp, Bun, Short, Spiky };
enum class Outfit { Romper, Pinafore, Smock, Sailor, Uniform, Cardigan, Blouse, Sundress, Sweater, Dress, Gown,
                    Evening, Shawl, Office, Sporty, Delivery, Hoodie };
enum class Arms { Down, Up, Wave, Cheer, Carry, Hips };

struct Look {
  double height = 800;     ///< from the top of the head to the soles
  double headRatio = 0.2;  ///< head height over the whole height
  double shoulders = 1.3;  ///< shoulder width over head width
  std::string skin = "#ffe3d2";
  std::string hair = "#8a5a44";
  std::string eyes = "#7a4a3a";
  Hair hairStyle = Hair::Long;
  double hairLength = 0.3;  ///< how far long hair falls, as a share of the body below the chin
  Outfit outfit = Outfit::Dress;
  std::string main = "#ffb3c7";
  std::string second = "#ffffff";
  std::string accent = "#ff7fa3";
  double skirt = 0.35;      ///< skirt length as a share of the body below the chin
  Mood mood = Mood::Smile;
  Arms arms = Arms::Down;
  bool step = false;        ///< legs apart, walking
  double look = 0;          ///< pupils: -1 looking left .. 1 looking right
  bool bow = false, hairclip = false, backpack = false, necklace = false, tiara = false, glasses = false,
       earrings = false, schoolHat = false, cap = false, male = false, back = false, bag = false;
};

/// The figure standing on `ground` and centred on `cx`, as SVG elements.
std::string drawPerson(const Look& look, double cx, double ground);

/// 小蔓 at growth stage 1..16: she grows from a tiny girl to a young woman.
Look stageLook(int stage);

/// Head and shoulders of the figure framed in the box (x, y, w, h), clipped to it (or fading out
/// towards its bottom edge); `id` names the clip or mask and must be unique within the document.
std::string drawBust(const Look& look, double x, double y, double w, double h, const std::string& id,
                     double shoulders = 1.0, bool fade = false);

/// Top of the head and chin of a figure drawn with drawPerson, for framing busts and portraits.
double headTop(const Look& look, double ground);
double chin(const Look& look, double ground);

}  // namespace artgen
