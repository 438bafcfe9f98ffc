/*
 * Turns the arguments after "push" into a message, optional JSON data and a target, then sends
 * them through the store without starting an HTTP server. Environment values are read first and
 * flags replace them. The arguments are checked before the configuration or database is opened, so
 * a malformed command touches neither. The configuration supplies the application key and size
 * limits that Push works with.
 */
#include "push_command.h"

#include "command_line.h"

#include "server/rules/game_config.h"
#include "server/rules/push.h"
#include "server/http/http_server.h"
#include "server/store/store.h"

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <iostream>
#include <string>

namespace velmora::server {
namespace {

constexpr const char *kUsage = R"(usage: velmora-server push --message TEXT [--data JSON] [--tag KEY=VALUE | --device PUSH_ID]
                          [--db URL] [--config FILE]

Sends TEXT (with the additional data JSON, an object) to every device registered with the
configuration's push.app_key, to those whose tag KEY has VALUE, or to one device. The message
waits in the database until each device has fetched it; running servers on the same database
hand it to the devices' open polls within a second. Prints {"sent":N}.

  --db URL       as for the server (VELMORA_DB, default sqlite:velmora.db)
  --config FILE  as for the server (VELMORA_CONFIG): the application key and the size limits
)";

// Returns the exit code for bad arguments, so a caller can report and leave in one statement.
int refuse(const std::string &message) {
  std::cerr << "velmora-server push: " << message << "\n(see velmora-server push --help)\n";
  return 2;
}

}  // namespace

int pushCommand(int argc, char **argv) {
  std::string db = "sqlite:velmora.db";
  std::string configFile;
  if (const char *v = std::getenv("VELMORA_DB"); v && *v) db = v;
  if (const char *v = std::getenv("VELMORA_CONFIG"); v && *v) configFile = v;
  // Optional, so that a missing --message differs from an empty one: --message "" passes the check
  // below and reaches push.send.
  std::optional<std::string> message;
  std::string dataText;
  PushTarget target;
  for (int i = 2; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
      return 0;
    }
    std::string value;
    if (!flagValue(argc, argv, i, arg, value)) return refuse(arg + " wants a value");
    if (arg == "--message") {
      message = value;
    } else if (arg == "--data") {
      dataText = value;
    } else if (arg == "--tag") {
      // Splits at the first '=', so "team=a=b" means key "team" with value "a=b". The key may not
      // be empty, but the value may.
      std::size_t eq = value.find('=');
      if (eq == std::string::npos || eq == 0) return refuse("--tag wants KEY=VALUE, got '" + value + "'");
      target.tag = std::make_pair(value.substr(0, eq), value.substr(eq + 1));
    } else if (arg == "--device") {
      target.device = value;
    } else if (arg == "--db") {
      db = value;
    } else if (arg == "--config") {
      configFile = value;
    } else {
      return refuse("unknown option " + arg);
    }
  }
  if (!message) return refuse("--message is required");
  // With neither given the target stays empty, which addresses every registered device.
  if (target.tag && target.device) return refuse("--tag and --device exclude each other");
  nlohmann::json data;
  if (!dataText.empty()) {
    // With exceptions turned off, malformed text yields a discarded value, so it gets the same
    // refusal as valid JSON that is not an object. Without --data the value stays null.
    data = nlohmann::json::parse(dataText, nullptr, false);
    if (data.is_discarded() || !data.is_object()) return refuse("--data must be a JSON object, got '" + dataText + "'");
  }
  try {
    GameConfig config = GameConfig::fromFile(configFile);
    // One connection is enough for a single send.
    auto store = Store::open(db, 1);
    PushLimits limits;
    limits.messageBytes = static_cast<std::size_t>(config.pushMessageLimit);
    limits.dataBytes = static_cast<std::size_t>(config.pushDataLimit);
    Push push(*store, config.pushAppKey, systemClock, limits);
    std::int64_t sent = push.send(*message, data, target);
    std::cout << nlohmann::json{{"sent", sent}}.dump() << std::endl;
    return 0;
  } catch (const PushError &e) {
    // A message the push service refuses exits with 2 like a bad argument; other failures below
    // give 1.
    return refuse(e.what());
  } catch (const std::exception &e) {
    std::cerr << "velmora-server push: " << e.what() << '\n';
    return 1;
  }
}

}  // namespace velmora::server
