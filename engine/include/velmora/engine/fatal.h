#pragma once
/// \file
/// Programming errors the game treats as fatal ("Fatal error : not found id"). The message goes
/// to the handler, which by default logs it to stderr and aborts; tests install a handler that
/// throws, or use death tests. If a handler returns, the process aborts anyway.

#include <string_view>

namespace velmora::engine {

using FatalHandler = void (*)(std::string_view message);

[[noreturn]] void fatal(std::string_view message);
/// Installs a handler and returns the previous one; nullptr restores the default.
FatalHandler setFatalHandler(FatalHandler handler);

/// fatal(message) unless `condition` holds.
inline void check(bool condition, std::string_view message) {
  if (!condition) fatal(message);
}

}  // namespace velmora::engine
