// The bonus roulette's prize model (Module.roulette.roulette_model): the twelve sectors of the
// wheel, read from the wheel's accumulated rotation, and the granting of a prize. The cool-down
// between spins is read here too, so the charge screen's clock and the bonus overlay agree.
#pragma once

#include "game/module/json.h"
#include "game/module/object.h"

#include <array>
#include <cstdint>
#include <string>

namespace velmora::game {

class RouletteModel : public EventObject {
 public:
  /// Kinds of prize, as the table codes them in `key`.
  enum Kind { experienceItem = 1, experience = 2, potionItem = 3, rareEncounter = 4 };
  struct Prize {
    int key;
    int value;
  };
  /// Sector 1 first; each sector spans 30 degrees clockwise from 12 o'clock.
  static constexpr std::array<Prize, 12> prizes{{{experience, 10},
                                                 {potionItem, 1},
                                                 {experienceItem, 1},
                                                 {experience, 15},
                                                 {rareEncounter, 3},
                                                 {experienceItem, 1},
                                                 {rareEncounter, 5},
                                                 {potionItem, 1},
                                                 {experienceItem, 2},
                                                 {experience, 5},
                                                 {rareEncounter, 1},
                                                 {rareEncounter, 2}}};
  /// Seconds between spins when the record has no usable `roulette_diff`.
  static constexpr std::int64_t defaultDiff = 300;

  /// The twelve entries {key, value}.
  Json table;

  RouletteModel();

  /// 1-12: the sector under the pointer after the wheel turned by `rotation` degrees.
  static int sector(double rotation);
  /// The prize under the pointer; announces "roulette_model-get" with `data` = the entry.
  Json get(double rotation);
  /// Grants the entry and shows its message.
  void publish(const Json& entry);
  /// The message of an entry, as the player reads it.
  static std::string message(const Json& entry);
  /// The entry's value, or the kind's own when it has none.
  static int valueOf(const Json& entry);

  /// The record's `roulette_diff`: 300 when absent, not a number or negative.
  static std::int64_t diff();
  /// Seconds until the wheel may be spun again (0 or less: it may). A last spin recorded in the
  /// future (the clock was set back) counts as one made now, and the record is mended to say so.
  static double remaining();
};

RouletteModel& roulette_model();

}  // namespace velmora::game
