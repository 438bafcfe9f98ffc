/*
 * Formats values into lines and hands each line to one replaceable sink. write() obeys the debug
 * flag, while notice() and dump() do not look at it, and dump() only returns its lines.
 */
#include "game/module/print.h"

#include <cstdio>

namespace velmora::game::print {

namespace {
bool& debugFlag() {
  static bool flag = false;
  return flag;
}
Sink& sink() {
  static Sink current = [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); };
  return current;
}

std::string pairValue(const Json& value) { return toText(value); }

// Nested tables recurse with a prefix three spaces longer. With prefix "### ", {"b":[5]} gives
// "### b", "### {", "###    1: 5" and "### }". A value that is no table adds no lines.
void dumpInto(const Json& table, const std::string& prefix, std::vector<std::string>& out) {
  auto one = [&](const std::string& key, const Json& value) {
    if (value.is_object() || value.is_array()) {
      out.push_back(prefix + key);
      out.push_back(prefix + "{");
      dumpInto(value, prefix + "   ", out);
      out.push_back(prefix + "}");
    } else {
      out.push_back(prefix + key + ": " + pairValue(value));
    }
  };
  if (table.is_object()) {
    for (auto it = table.begin(); it != table.end(); ++it) one(it.key(), it.value());
  } else if (table.is_array()) {
    // Array entries are labelled from 1, so table[0] appears as "1".
    for (std::size_t i = 0; i < table.size(); ++i) one(std::to_string(i + 1), table[i]);
  }
}
}  // namespace

void load(bool isDebug) { debugFlag() = isDebug; }
bool enabled() { return debugFlag(); }

void setSink(Sink replacement) { sink() = std::move(replacement); }

std::vector<std::string> dump(const Json& table, const std::string& prefix) {
  std::vector<std::string> out;
  dumpInto(table, prefix, out);
  return out;
}

void notice(const std::string& text) { sink()(text); }

void write(std::string_view file, int line, const std::vector<Json>& values) {
  if (!debugFlag()) return;
  std::size_t slash = file.rfind('/');
  std::string location = std::string(slash == std::string_view::npos ? file : file.substr(slash + 1)) + ":" +
                         std::to_string(line) + ":";
  // Values after a leading table are not printed.
  if (!values.empty() && (values[0].is_object() || values[0].is_array())) {
    sink()(location);
    for (const std::string& text : dump(values[0])) sink()(text);
    return;
  }
  std::string text = location;
  // Nine tabs are written even for fewer values, so every such line has the same number of
  // columns; values past the ninth are dropped.
  for (std::size_t i = 0; i < 9; ++i) {
    text += '\t';
    if (i < values.size()) text += toText(values[i]);
  }
  sink()(text);
}

}  // namespace velmora::game::print
