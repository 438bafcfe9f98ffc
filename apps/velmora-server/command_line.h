// The flag syntax velmora-server's commands share: "--flag value" or "--flag=value".
#pragma once

#include <string>

namespace velmora::server {

/// Splits argv[i] into the flag `arg` and its `value`, taking argv[i + 1] (and moving `i` on)
/// when the value is not joined with '='. False when the value is missing.
inline bool flagValue(int argc, char **argv, int &i, std::string &arg, std::string &value) {
  if (auto eq = arg.find('='); eq != std::string::npos && arg.rfind("--", 0) == 0) {
    value = arg.substr(eq + 1);
    arg = arg.substr(0, eq);
    return true;
  }
  if (i + 1 >= argc) return false;
  value = argv[++i];
  return true;
}

}  // namespace velmora::server
