// The debug print every developer message goes through: it prefixes the calling file and line and
// writes nothing unless the debug flag was on when the module loaded, so a release build is silent.
#pragma once

#include "game/module/json.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::game::print {

/// Reads the debug flag once, as the module did when it loaded.
void load(bool isDebug);
bool enabled();

/// Where the lines go; stderr unless replaced (the headless runner and tests replace it).
using Sink = std::function<void(const std::string& line)>;
void setSink(Sink sink);

/// Up to nine values after the location; a first value that is a table is dumped instead.
void write(std::string_view file, int line, const std::vector<Json>& values);

/// A line for the developer that is written whatever the debug flag (a missing screen, a refused
/// setting): things an operator must see in a release build too.
void notice(const std::string& text);

/// The lines of the "### " table dump, exposed for the runner's log view.
std::vector<std::string> dump(const Json& table, const std::string& prefix = "### ");

}  // namespace velmora::game::print

#define VPRINT(...) ::velmora::game::print::write(__FILE__, __LINE__, {__VA_ARGS__})
