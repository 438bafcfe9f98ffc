#include "server/rules/snapshot.h"

#include <algorithm>
#include <string_view>

namespace velmora::server {
namespace {

using nlohmann::json;

// A number, or a text that reads as one (the game's text-to-number rule).
bool isNumeric(const json &value) {
  if (value.is_number()) return true;
  if (!value.is_string()) return false;
  const std::string &text = value.get_ref<const std::string &>();
  if (text.empty()) return false;
  char *end = nullptr;
  std::strtod(text.c_str(), &end);
  return end == text.c_str() + text.size();
}

bool isRecordList(const json &value) {
  return value.is_array() && !value.empty() &&
         std::all_of(value.begin(), value.end(), [](const json &record) { return record.is_object(); });
}

bool isIconList(const json &value) {
  return isRecordList(value) && std::all_of(value.begin(), value.end(), [](const json &icon) {
           auto id = icon.find("id");
           return id != icon.end() && isNumeric(*id);
         });
}

struct DocumentRule {
  std::string_view name;
  bool (*shape)(const json &);
  std::string_view shapeName;
};

const DocumentRule kDocuments[] = {
    {"playerInfo.txt", [](const json &v) { return v.is_object(); }, "an object"},
    {"doll_data.txt", isIconList, "a list of icons with ids"},
    {"avatar_data.txt", isRecordList, "a non-empty list of objects"},
    {"story_data.txt", isRecordList, "a non-empty list of objects"},
};

}  // namespace

std::optional<std::string> snapshotProblem(const json &documents) {
  if (!documents.is_object()) return "not a JSON object";
  if (!documents.contains("playerInfo.txt")) return "no playerInfo.txt";
  for (const auto &[name, document] : documents.items()) {
    const DocumentRule *rule = nullptr;
    for (const DocumentRule &r : kDocuments) {
      if (r.name == name) rule = &r;
    }
    if (!rule) return "unknown document " + json(name).dump(-1, ' ', true, json::error_handler_t::replace);
    if (!rule->shape(document)) return name + " is not " + std::string(rule->shapeName);
  }
  return std::nullopt;
}

}  // namespace velmora::server
