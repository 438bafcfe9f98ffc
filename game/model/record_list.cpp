#include "game/model/record_list.h"

#include "game/module/library.h"
#include "game/module/main_config.h"

namespace velmora::game {

std::string RecordList::shippedText() const {
  return readText(mainConfig().JsonDir + shipped, BaseFolder::Resource).value_or("");
}

Json RecordList::load() const {
  // "[]", a torn write or a list of anything but records gives way to the previous good copy,
  // then to the shipped list.
  std::optional<Json> list = readDocument(document, isRecordList);
  if (!list) list = json::decode(shippedText());
  if (!list || !isRecordList(*list)) return Json::array();
  return *list;
}

void RecordList::save(const Json& records, bool shippedWhenEmpty) const {
  std::string text = records.is_array() ? json::encode(records) : std::string("[]");
  if (text == "[]") {
    if (!shippedWhenEmpty) return;
    text = shippedText();
    if (text.empty()) return;
  }
  saveDocument(document, text, isRecordList);
}

bool isUnlocked(const Json& record) {
  std::optional<Json> flag = toNumber(field(record, "unlock"));
  return flag && flag->get<double>() == 1;
}

int unlockedCount(const Json& records) {
  int count = 0;
  if (records.is_array()) {
    for (const Json& record : records) count += isUnlocked(record) ? 1 : 0;
  }
  return count;
}

}  // namespace velmora::game
