// The icon model (Model.doll_model): the icon list with the player's progress ("doll_data.txt",
// reset from the shipped "Json/doll_data.json" when it cannot be read), the draw pool of a stage,
// and the three draws: free, with a minimum rarity, and of a given icon.
//
// Ids are list positions (1, 2, 3 … without gaps). The pool holds positions into the list, so a
// pooled icon is the list's own record, once per matching `static` entry.
#pragma once

#include "game/module/json.h"
#include "game/module/object.h"

#include <cstddef>
#include <vector>

namespace velmora::game {

class DollModel : public EventObject {
 public:
  static constexpr const char* document = "doll_data.txt";
  static constexpr const char* shipped = "doll_data.json";
  /// Draws of gachaConfirmRarity before it settles for the heaviest qualifying icon.
  static constexpr int maxRounds = 1000;

  /// The icon list, in id order.
  Json original_data = Json::array();
  /// The draw pool of the last `init`: positions in `original_data`.
  std::vector<std::size_t> data;

  bool init(int stage = 1);
  void reload();
  /// A missing id is fatal ("Fatal error : not found id") for update, update_view, update_harvest, get.
  void update(const Json& id);
  void update_view(const Json& id);
  void update_harvest(const Json& id);
  void getList();
  int getCheckNum();
  /// The record with that id; null when the list has none.
  Json get(const Json& id) const;
  Json gacha() const;
  Json gachaConfirmRarity(double minimum = 1) const;
  Json gachaConfirmIcon(const Json& id = 1) const;

  /// The pool's records, in pool order.
  Json pool() const;

 private:
  void save() const;
  void load();
  void setField(const Json& id, const char* key, const Json& value, bool add);
  Json* record(const Json& id);
  double weight(std::size_t position) const;
  /// The pool's icon of highest rarity (the first of them): what a draw that cannot be satisfied
  /// falls back on.
  Json best() const;
};

DollModel& doll_model();
/// The icon list's shape: a non-empty list of objects, each with a numeric `id`.
bool isIconList(const Json& list);

/// A record's field as a number (records may store numbers as text); the fallback otherwise.
double recordValue(const Json& record, const char* key, double fallback = 0);

}  // namespace velmora::game
