#include "admin_command.h"

#include "command_line.h"

#include "server/console/console_store.h"
#include "server/console/password.h"
#include "server/http/http_server.h"
#include "server/store/store.h"

#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <string>

namespace velmora::server {
namespace {

constexpr const char *kUsage = R"(usage: velmora-server admin set-password [--db URL]
       velmora-server admin remove-password [--db URL]

set-password reads the operator console's password from standard input (asked twice, unseen, on a
terminal; the first line otherwise) and stores only its Argon2id hash. The console is served at
BASE-PATH admin/ once a password is set. remove-password turns the console off again. Both sign every
operator out.

  --db URL   as for the server (VELMORA_DB, default sqlite:velmora.db)
)";

constexpr std::size_t kShortest = 10;

int refuse(const std::string &message) {
  std::cerr << "velmora-server admin: " << message << "\n(see velmora-server admin --help)\n";
  return 2;
}

// One line from standard input; on a terminal, with the echo off.
std::optional<std::string> readSecret(const char *prompt) {
  bool tty = isatty(STDIN_FILENO);
  termios old{};
  if (tty) {
    std::cerr << prompt << std::flush;
    tcgetattr(STDIN_FILENO, &old);
    termios quiet = old;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
  }
  std::string line;
  bool ok = static_cast<bool>(std::getline(std::cin, line));
  if (tty) {
    tcsetattr(STDIN_FILENO, TCSANOW, &old);
    std::cerr << '\n';
  }
  if (!ok) return std::nullopt;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

}  // namespace

int adminCommand(int argc, char **argv) {
  std::string db = "sqlite:velmora.db";
  if (const char *v = std::getenv("VELMORA_DB"); v && *v) db = v;
  std::string action;
  for (int i = 2; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
      return 0;
    }
    if (arg.rfind("--", 0) != 0) {
      if (!action.empty()) return refuse("one action at a time, got '" + action + "' and '" + arg + "'");
      action = arg;
      continue;
    }
    std::string value;
    if (!flagValue(argc, argv, i, arg, value)) return refuse(arg + " wants a value");
    if (arg == "--db") db = value;
    else return refuse("unknown option " + arg);
  }
  if (action != "set-password" && action != "remove-password") return refuse("want set-password or remove-password");
  std::optional<std::string> hash;
  if (action == "set-password") {
    auto password = readSecret("New console password: ");
    if (!password) return refuse("no password on standard input");
    if (password->size() < kShortest) return refuse("the password is too short (" + std::to_string(kShortest) + " characters at least)");
    if (isatty(STDIN_FILENO)) {
      auto again = readSecret("Again: ");
      if (!again || *again != *password) return refuse("the two passwords differ");
    }
    hash = hashPassword(*password);
  }
  try {
    auto store = Store::open(db, 1);
    ConsoleStore console(*store, 0);
    std::int64_t now = systemClock();
    console.setPasswordHash(hash, now);
    console.audit(action, "", "command line", now);
    std::cout << (hash ? "the console's password is set; it is served at BASE-PATH admin/\n" : "the console is off\n");
    return 0;
  } catch (const std::exception &e) {
    std::cerr << "velmora-server admin: " << e.what() << '\n';
    return 1;
  }
}

}  // namespace velmora::server
