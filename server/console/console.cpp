#include "server/console/console.h"

#include "server/console/console_assets.h"
#include "server/console/password.h"
#include "server/http/auth.h"
#include "server/pages/pages.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

namespace velmora::server {
namespace {

using nlohmann::ordered_json;

constexpr const char *kSessionCookie = "velmora_console";
constexpr const char *kLoginCookie = "velmora_console_login";
constexpr std::int64_t kMaxDays = 366;
constexpr std::size_t kRollUpChunk = 5000;

// --- dates: day numbers <-> YYYY-MM-DD (proleptic Gregorian, days since 1970-01-01)

std::string dateText(std::int64_t day) {
  std::int64_t z = day + 719468;
  std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  std::int64_t doe = z - era * 146097;
  std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  std::int64_t y = yoe + era * 400;
  std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  std::int64_t mp = (5 * doy + 2) / 153;
  std::int64_t d = doy - (153 * mp + 2) / 5 + 1;
  std::int64_t m = mp < 10 ? mp + 3 : mp - 9;
  if (m <= 2) ++y;
  char out[64];
  std::snprintf(out, sizeof out, "%04lld-%02lld-%02lld", static_cast<long long>(y), static_cast<long long>(m),
                static_cast<long long>(d));
  return out;
}

std::optional<std::int64_t> parseDate(std::string_view t) {
  if (t.size() != 10 || t[4] != '-' || t[7] != '-') return std::nullopt;
  auto digits = [&](std::size_t at, std::size_t n) -> std::optional<std::int64_t> {
    std::int64_t v = 0;
    for (std::size_t i = at; i < at + n; ++i) {
      if (t[i] < '0' || t[i] > '9') return std::nullopt;
      v = v * 10 + (t[i] - '0');
    }
    return v;
  };
  auto y = digits(0, 4), m = digits(5, 2), d = digits(8, 2);
  if (!y || !m || !d || *m < 1 || *m > 12 || *d < 1 || *d > 31 || *y < 1970) return std::nullopt;
  std::int64_t yy = *y - (*m <= 2 ? 1 : 0);
  std::int64_t era = yy / 400;
  std::int64_t yoe = yy - era * 400;
  std::int64_t doy = (153 * (*m > 2 ? *m - 3 : *m + 9) + 2) / 5 + *d - 1;
  std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  std::int64_t day = era * 146097 + doe - 719468;
  if (dateText(day) != t) return std::nullopt;  // 2026-02-31 and the like
  return day;
}

// --- forms and cookies

std::map<std::string, std::string> urlEncoded(std::string_view text) {
  std::map<std::string, std::string> out;
  while (!text.empty()) {
    std::size_t amp = text.find('&');
    std::string_view pair = text.substr(0, amp);
    std::size_t eq = pair.find('=');
    std::string key = percentDecode(pair.substr(0, eq), true);
    std::string value = eq == std::string_view::npos ? std::string() : percentDecode(pair.substr(eq + 1), true);
    if (!key.empty()) out.emplace(std::move(key), std::move(value));
    if (amp == std::string_view::npos) break;
    text.remove_prefix(amp + 1);
  }
  return out;
}

std::string cookieValue(std::string_view header, std::string_view name) {
  while (!header.empty()) {
    std::size_t semi = header.find(';');
    std::string_view part = header.substr(0, semi);
    while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
    if (part.size() > name.size() && part.substr(0, name.size()) == name && part[name.size()] == '=') {
      return std::string(part.substr(name.size() + 1));
    }
    if (semi == std::string_view::npos) break;
    header.remove_prefix(semi + 1);
  }
  return {};
}

// Text a phone can show: UTF-8 without overlong forms, surrogates or NUL.
bool validUtf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      if (c == 0) return false;
      ++i;
      continue;
    }
    std::size_t n = 0;
    std::uint32_t cp = 0;
    if ((c >> 5) == 6) {
      n = 1, cp = c & 0x1f;
    } else if ((c >> 4) == 14) {
      n = 2, cp = c & 0x0f;
    } else if ((c >> 3) == 30) {
      n = 3, cp = c & 0x07;
    } else {
      return false;
    }
    if (i + n >= s.size()) return false;
    for (std::size_t k = 1; k <= n; ++k) {
      auto b = static_cast<unsigned char>(s[i + k]);
      if ((b >> 6) != 2) return false;
      cp = (cp << 6) | (b & 0x3f);
    }
    if ((n == 1 && cp < 0x80) || (n == 2 && cp < 0x800) || (n == 3 && cp < 0x10000) || cp > 0x10ffff ||
        (cp >= 0xd800 && cp <= 0xdfff)) {
      return false;
    }
    i += n + 1;
  }
  return true;
}

// A cell of a CSV file: quoted when it must be, and never read as a formula by a spreadsheet.
std::string csvCell(std::string_view v) {
  std::string text(v);
  if (!text.empty() && (text[0] == '=' || text[0] == '+' || text[0] == '-' || text[0] == '@') &&
      text.find_first_not_of("0123456789.-") != std::string::npos) {
    text.insert(0, "'");
  }
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

// JSON inside a <script type="application/json">: no '<', so nothing can close the element.
std::string scriptJson(const ordered_json &j) {
  std::string text = j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  std::string out;
  for (char c : text) {
    if (c == '<') out += "\\u003c";
    else out += c;
  }
  return out;
}

std::string fixed2(double v) {
  char out[32];
  std::snprintf(out, sizeof out, "%.2f", v);
  return out;
}

std::string percent(std::int64_t part, std::int64_t whole) {
  return whole > 0 ? fixed2(100.0 * static_cast<double>(part) / static_cast<double>(whole)) + " %" : "–";
}

std::string stageName(std::int64_t cleared) {
  return "lap " + std::to_string(cleared / 16 + 1) + " · stage " + std::to_string(cleared % 16 + 1);
}

HttpResponse withHeaders(HttpResponse r) {
  r.endpoint = "admin";
  r.headers.emplace_back("Cache-Control", "no-store");
  r.headers.emplace_back("X-Content-Type-Options", "nosniff");
  r.headers.emplace_back("X-Frame-Options", "DENY");
  r.headers.emplace_back("Referrer-Policy", "no-referrer");
  r.headers.emplace_back("Content-Security-Policy",
                         "default-src 'self'; script-src 'self'; style-src 'self'; img-src 'self' data:; "
                         "frame-ancestors 'none'; form-action 'self'; base-uri 'none'");
  return r;
}

HttpResponse htmlResponse(int status, std::string body) {
  HttpResponse r;
  r.status = status;
  r.contentType = "text/html; charset=utf-8";
  r.body = std::move(body);
  return withHeaders(std::move(r));
}

HttpResponse redirect(const std::string &to) {
  HttpResponse r;
  r.status = 303;
  r.headers.emplace_back("Location", to);
  return withHeaders(std::move(r));
}

// One table: its header and rows, drawn as HTML or written as CSV.
struct Table {
  std::vector<std::string> columns;
  std::vector<std::vector<std::string>> rows;

  std::string html() const {
    std::string out = "<table><thead><tr>";
    for (const auto &c : columns) out += "<th>" + htmlEscape(c) + "</th>";
    out += "</tr></thead><tbody>";
    for (const auto &row : rows) {
      out += "<tr>";
      for (const auto &cell : row) out += "<td>" + htmlEscape(cell) + "</td>";
      out += "</tr>";
    }
    if (rows.empty()) out += "<tr><td colspan=\"" + std::to_string(columns.size()) + "\">nothing in this range</td></tr>";
    return out + "</tbody></table>";
  }
  std::string csv() const {
    std::string out;
    auto line = [&](const std::vector<std::string> &cells) {
      for (std::size_t i = 0; i < cells.size(); ++i) out += (i ? "," : "") + csvCell(cells[i]);
      out += "\r\n";
    };
    line(columns);
    for (const auto &row : rows) line(row);
    return out;
  }
};

ordered_json dataset(const std::string &label, const std::vector<std::int64_t> &values, const char *type = nullptr) {
  ordered_json d{{"label", label}, {"data", values}};
  if (type) d["type"] = type;
  return d;
}

ordered_json configJson(const GameConfig &c) {
  ordered_json slots = ordered_json::array();
  for (const AdSlot &s : c.adSlots) {
    slots.push_back({{"type", s.type}, {"service", s.service}, {"url", s.url}, {"platforms", s.platforms}});
  }
  return ordered_json{{"start_item", c.startItem},
                      {"share_grant", c.shareGrant},
                      {"review_grant", c.reviewGrant},
                      {"reward_grant", c.rewardGrant},
                      {"reward_day_utc_offset_minutes", c.rewardDayUtcOffsetMinutes},
                      {"analytics_daily_limit", c.analyticsDailyLimit},
                      {"profile", c.profile},
                      {"hidden_wall", c.hiddenWall},
                      {"ads_stage", c.adsStage},
                      {"interstitial_stage", c.interstitialStage},
                      {"ads_switch", c.adsSwitch},
                      {"ads", slots},
                      {"share", c.share},
                      {"notification_recovery", c.notificationRecovery},
                      {"notification_tags", c.notificationTags},
                      {"notification_alert", c.notificationAlert},
                      {"store_reward", c.storeReward},
                      {"video_countdown_seconds", c.videoCountdownSeconds},
                      {"video_return_url", c.videoReturnUrl},
                      {"push_message_limit", c.pushMessageLimit},
                      {"push_data_limit", c.pushDataLimit},
                      {"push_held_polls", c.pushHeldPolls}};
}

}  // namespace

// The operator a request comes from.
struct Console::Signed {
  std::string tokenHash;
  std::string csrf;
};

// What a report page shows: its chart, its table, and the range it covers.
struct Console::Page {
  std::string title;
  ordered_json chart;  // Chart.js configuration; null: no chart
  Table table;
  std::string intro;   // HTML above the chart
  std::string extra;   // HTML below the table
};

Console::Console(ConsoleSetup setup)
    : setup_(std::move(setup)),
      store_(setup_.store, setup_.config.rewardDayUtcOffsetMinutes),
      folder_(setup_.basePath + "admin/"),
      secure_(setup_.publicBase.rfind("https://", 0) == 0) {
  std::ifstream in(setup_.chartScript, std::ios::binary);
  if (in) {
    std::ostringstream bytes;
    bytes << in.rdbuf();
    chartScript_ = bytes.str();
  } else {
    std::cerr << "velmora-server: console: no chart library at " << setup_.chartScript
              << " (Debian package libjs-chart.js); pages show their tables only\n";
  }
  thread_ = std::thread([this] { loop(); });
}

Console::~Console() { stop(); }

void Console::stop() {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    stopping_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
  try {
    store_.flush();
  } catch (const std::exception &e) {
    std::cerr << "velmora-server: console: launches not written: " << e.what() << '\n';
  }
}

void Console::launched(std::int64_t player) { store_.launched(player, setup_.clock()); }

void Console::loop() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    wake_.wait_for(lock, setup_.interval, [this] { return stopping_; });
    if (stopping_) break;
    lock.unlock();
    try {
      store_.flush();
      // A backlog is caught up chunk by chunk, each in a transaction of its own, so that the game's
      // own writes get the writer between two chunks.
      while (store_.rollUp(kRollUpChunk) == kRollUpChunk) {
        std::lock_guard check(mutex_);
        if (stopping_) break;
      }
    } catch (const std::exception &e) {
      std::cerr << "velmora-server: console: roll-up: " << e.what() << '\n';
    }
    lock.lock();
  }
}

void Console::catchUp(std::size_t limit) {
  try {
    store_.flush();
    store_.rollUp(limit);
  } catch (const std::exception &e) {
    std::cerr << "velmora-server: console: roll-up: " << e.what() << '\n';
  }
}

std::string Console::cookie(const std::string &name, const std::string &value, std::int64_t maxAge) const {
  std::string c = name + "=" + value + "; Path=" + folder_ + "; HttpOnly; SameSite=Strict; Max-Age=" + std::to_string(maxAge);
  if (secure_) c += "; Secure";
  return c;
}

std::optional<Console::Signed> Console::signedIn(const HttpRequest &request) {
  std::string token = cookieValue(request.header("Cookie"), kSessionCookie);
  if (token.size() != 64 || token.find_first_not_of("0123456789abcdef") != std::string::npos) return std::nullopt;
  std::string hash = sha256Hex(token);
  auto session = store_.session(hash, setup_.clock());
  if (!session) return std::nullopt;
  return Signed{hash, session->csrf};
}

std::int64_t Console::retryAfter(const std::string &remote, std::int64_t now) {
  std::lock_guard lock(limitMutex_);
  auto &times = wrongPasswords_[remote];
  while (!times.empty() && times.front() <= now - 60) times.pop_front();
  if (times.size() < kWrongPasswordsPerMinute) return 0;
  return std::max<std::int64_t>(1, times.front() + 60 - now);
}

HttpResponse Console::handle(const HttpRequest &request) {
  // Off until an operator sets a password: then the console is not there at all.
  if (!store_.passwordHash()) return withHeaders(HttpResponse::error(404, "not found"));
  std::string name = request.path.substr(std::min(request.path.size(), folder_.size()));
  bool post = request.method == "POST";
  if (name.rfind("static/", 0) == 0 && !post) return staticFile(name.substr(7));
  if (name == "login") return login(request);
  auto who = signedIn(request);
  if (!who) {
    if (post) return withHeaders(HttpResponse::error(403, "not signed in"));
    return redirect(folder_ + "login");
  }
  if (post) {
    auto form = urlEncoded(request.body);
    auto csrf = form.find("csrf");
    if (csrf == form.end() || !constantTimeEquals(csrf->second, who->csrf)) {
      store_.audit("refused", "form without its CSRF token: " + name, request.remote, setup_.clock());
      return htmlResponse(403, "<!doctype html><meta charset=\"utf-8\"><title>Refused</title>"
                               "<p>This form is missing its CSRF token or it is out of date. Open the page again.</p>");
    }
  }
  if (name == "logout" && post) return logout(request, *who);
  if (name == "pushes") return pushes(request, *who);
  if (post) return withHeaders(HttpResponse::error(405, "method not allowed"));
  for (const char *known : {"", "progress", "economy", "ads", "config", "audit"}) {
    if (name == known) return page(request, name, *who);
  }
  return withHeaders(HttpResponse::error(404, "not found"));
}

HttpResponse Console::staticFile(const std::string &name) {
  HttpResponse r;
  if (name == "chart.js" && !chartScript_.empty()) {
    r.contentType = "text/javascript; charset=utf-8";
    r.body = chartScript_;
  } else if (name == "console.js") {
    r.contentType = "text/javascript; charset=utf-8";
    r.body = kConsoleScript;
  } else if (name == "console.css") {
    r.contentType = "text/css; charset=utf-8";
    r.body = kConsoleStyle;
  } else {
    return withHeaders(HttpResponse::error(404, "not found"));
  }
  r = withHeaders(std::move(r));
  for (auto &[k, v] : r.headers) {
    if (k == "Cache-Control") v = "private, max-age=3600";
  }
  return r;
}

HttpResponse Console::login(const HttpRequest &request) {
  std::int64_t now = setup_.clock();
  auto form = [&](const std::string &message, int status) {
    std::string nonce = randomHex(16);
    HttpResponse r = htmlResponse(
        status,
        "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\"><meta name=\"viewport\" "
        "content=\"width=device-width\"><title>Velmora console · sign in</title><link rel=\"stylesheet\" href=\"" +
            folder_ + "static/console.css\"></head><body class=\"login\"><form method=\"post\" action=\"" + folder_ +
            "login\"><h1>Velmora console</h1>" + (message.empty() ? "" : "<p class=\"error\">" + htmlEscape(message) + "</p>") +
            "<label>Password <input type=\"password\" name=\"password\" autocomplete=\"current-password\" autofocus></label>"
            "<input type=\"hidden\" name=\"csrf\" value=\"" + nonce + "\"><button type=\"submit\">Sign in</button></form></body></html>");
    r.headers.emplace_back("Set-Cookie", cookie(kLoginCookie, nonce, 600));
    return r;
  };
  if (request.method != "POST") return form("", 200);
  auto fields = urlEncoded(request.body);
  std::string sent = cookieValue(request.header("Cookie"), kLoginCookie);
  auto csrf = fields.find("csrf");
  if (sent.empty() || csrf == fields.end() || !constantTimeEquals(csrf->second, sent)) {
    return form("The sign-in form was out of date; try again.", 403);
  }
  if (std::int64_t wait = retryAfter(request.remote, now)) {
    HttpResponse r = form("Too many wrong passwords from this address; try again in " + std::to_string(wait) + " s.", 429);
    r.headers.emplace_back("Retry-After", std::to_string(wait));
    return r;
  }
  auto hash = store_.passwordHash();
  auto password = fields.find("password");
  if (!hash || password == fields.end() || !verifyPassword(*hash, password->second)) {
    {
      std::lock_guard lock(limitMutex_);
      wrongPasswords_[request.remote].push_back(now);
    }
    store_.audit("login-failed", "", request.remote, now);
    return form("Wrong password.", 401);
  }
  {
    std::lock_guard lock(limitMutex_);
    wrongPasswords_.erase(request.remote);
  }
  std::string token = randomHex(32);
  store_.createSession(sha256Hex(token), randomHex(32), now, now + kSessionSeconds);
  store_.audit("login", "", request.remote, now);
  HttpResponse r = redirect(folder_);
  r.headers.emplace_back("Set-Cookie", cookie(kSessionCookie, token, kSessionSeconds));
  r.headers.emplace_back("Set-Cookie", cookie(kLoginCookie, "", 0));
  return r;
}

HttpResponse Console::logout(const HttpRequest &request, const Signed &who) {
  store_.endSession(who.tokenHash);
  store_.audit("logout", "", request.remote, setup_.clock());
  HttpResponse r = redirect(folder_ + "login");
  r.headers.emplace_back("Set-Cookie", cookie(kSessionCookie, "", 0));
  return r;
}

namespace {

struct Range {
  DayRange days;
  std::string error;
};

Range readRange(const HttpRequest &request, std::int64_t today, std::int64_t offset) {
  Range r;
  r.days = DayRange{today - 29, today, offset};
  std::string from = request.param("from"), to = request.param("to");
  if (!from.empty()) {
    if (auto d = parseDate(from)) r.days.first = *d;
    else r.error = "from: want a date as YYYY-MM-DD, got '" + from + "'";
  }
  if (!to.empty()) {
    if (auto d = parseDate(to)) r.days.last = *d;
    else r.error = "to: want a date as YYYY-MM-DD, got '" + to + "'";
  }
  if (r.error.empty() && r.days.first > r.days.last) r.error = "the range ends before it starts";
  if (r.error.empty() && r.days.last - r.days.first + 1 > kMaxDays) {
    r.error = "a range covers at most " + std::to_string(kMaxDays) + " days";
  }
  if (!r.error.empty()) r.days = DayRange{today - 29, today, offset};
  return r;
}

std::string navigation(const std::string &folder, const std::string &current) {
  static const std::vector<std::pair<std::string, std::string>> kPages = {
      {"", "Players"}, {"progress", "Progress"}, {"economy", "Economy"}, {"ads", "Ads"},
      {"pushes", "Pushes"}, {"config", "Configuration"}, {"audit", "Audit"}};
  std::string out = "<nav>";
  for (const auto &[name, title] : kPages) {
    out += "<a href=\"" + folder + name + "\"" + (name == current ? " aria-current=\"page\"" : "") + ">" + title + "</a>";
  }
  return out + "</nav>";
}

}  // namespace

namespace {

std::string document(const std::string &folder, const std::string &current, const std::string &title,
                     const std::string &csrf, const std::string &body, bool charts) {
  std::string out =
      "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\"><meta name=\"viewport\" content=\"width=device-width\">"
      "<title>" + htmlEscape(title) + " · Velmora console</title><link rel=\"stylesheet\" href=\"" + folder +
      "static/console.css\"></head><body><header><strong>Velmora console</strong>" + navigation(folder, current) +
      "<form method=\"post\" action=\"" + folder + "logout\" class=\"logout\"><input type=\"hidden\" name=\"csrf\" value=\"" +
      csrf + "\"><button type=\"submit\">Sign out</button></form></header><main><h1>" + htmlEscape(title) + "</h1>" + body +
      "</main>";
  if (charts) {
    out += "<script src=\"" + folder + "static/chart.js\"></script><script src=\"" + folder + "static/console.js\"></script>";
  }
  return out + "</body></html>";
}

std::string rangeForm(const std::string &action, const DayRange &d, const std::string &error) {
  std::string out;
  if (!error.empty()) out += "<p class=\"error\">" + htmlEscape(error) + "</p>";
  out += "<form method=\"get\" action=\"" + action + "\" class=\"range\"><label>From <input type=\"date\" name=\"from\" value=\"" +
         dateText(d.first) + "\"></label><label>To <input type=\"date\" name=\"to\" value=\"" + dateText(d.last) +
         "\"></label><button type=\"submit\">Show</button> <a class=\"csv\" href=\"" + action + "?from=" + dateText(d.first) +
         "&amp;to=" + dateText(d.last) + "&amp;format=csv\">Download CSV</a></form>";
  return out;
}

std::string chartBlock(const ordered_json &chart) {
  if (chart.is_null()) return {};
  return "<div class=\"chart\"><canvas data-chart=\"chart-data\" role=\"img\" aria-label=\"chart\"></canvas></div>"
         "<script type=\"application/json\" id=\"chart-data\">" + scriptJson(chart) + "</script>";
}

HttpResponse csvResponse(const std::string &name, const Table &table) {
  HttpResponse r;
  r.contentType = "text/csv; charset=utf-8";
  r.body = table.csv();
  r.headers.emplace_back("Content-Disposition", "attachment; filename=\"velmora-" + name + ".csv\"");
  return withHeaders(std::move(r));
}

}  // namespace

HttpResponse Console::page(const HttpRequest &request, const std::string &name, const Signed &who) {
  std::int64_t now = setup_.clock();
  Range range = readRange(request, store_.dayOf(now), setup_.config.rewardDayUtcOffsetMinutes);
  const DayRange &d = range.days;
  catchUp(kRollUpChunk);
  Page p;
  std::vector<std::string> labels;
  for (std::int64_t day = d.first; day <= d.last; ++day) labels.push_back(dateText(day));

  if (name.empty()) {
    p.title = "Players";
    p.table.columns = {"day", "registrations", "active players", "launches", "launches per active player"};
    std::vector<std::int64_t> reg, active, launches;
    for (const PlayerDay &row : store_.players(d)) {
      reg.push_back(row.registrations);
      active.push_back(row.active);
      launches.push_back(row.launches);
      p.table.rows.push_back({dateText(row.day), std::to_string(row.registrations), std::to_string(row.active),
                              std::to_string(row.launches),
                              row.active ? fixed2(static_cast<double>(row.launches) / static_cast<double>(row.active)) : "–"});
    }
    p.chart = {{"type", "line"},
               {"data", {{"labels", labels},
                         {"datasets", {dataset("registrations", reg), dataset("active players", active),
                                       dataset("launches", launches)}}}}};
    p.intro = "<p>Registrations are new players; active players launched the game at least once that day.</p>";
  } else if (name == "progress") {
    p.title = "Progress";
    ProgressCounts counts = store_.progress(d);
    std::int64_t total = 0, most = 0;
    for (auto [cleared, n] : counts) total += n, most = std::max(most, cleared);
    std::vector<std::int64_t> reached(static_cast<std::size_t>(most + 1), 0), stopped(static_cast<std::size_t>(most + 1), 0);
    for (auto [cleared, n] : counts) {
      stopped[static_cast<std::size_t>(cleared)] += n;
      for (std::int64_t k = 0; k <= cleared; ++k) reached[static_cast<std::size_t>(k)] += n;
    }
    std::vector<std::string> stageLabels;
    p.table.columns = {"stages cleared", "now at", "players who got this far", "share of new players", "stopped here"};
    for (std::int64_t k = 0; k <= most && total > 0; ++k) {
      auto i = static_cast<std::size_t>(k);
      stageLabels.push_back(stageName(k));
      p.table.rows.push_back({std::to_string(k), stageName(k), std::to_string(reached[i]), percent(reached[i], total),
                              std::to_string(stopped[i])});
    }
    if (total == 0) reached.clear(), stopped.clear();
    p.chart = {{"type", "bar"},
               {"data", {{"labels", stageLabels},
                         {"datasets", {dataset("got this far", reached), dataset("stopped here", stopped)}}}}};
    p.intro = "<p>The " + std::to_string(total) +
              " players who registered in the range, by the most stages they cleared (from the games' story-clear "
              "reports); \"stopped here\" is where they are now.</p>";
  } else if (name == "economy") {
    p.title = "Economy";
    static const std::vector<std::string> kSources = {"start", "share", "review", "reward", "roulette", "other"};
    p.table.columns = {"day"};
    for (const auto &s : kSources) p.table.columns.push_back("granted: " + s);
    p.table.columns.insert(p.table.columns.end(), {"granted", "used"});
    std::map<std::string, std::vector<std::int64_t>> series;
    std::vector<std::int64_t> used;
    for (const EconomyDay &row : store_.economy(d)) {
      std::vector<std::string> cells{dateText(row.day)};
      std::int64_t sum = 0;
      for (const auto &s : kSources) {
        auto it = row.granted.find(s);
        std::int64_t v = it == row.granted.end() ? 0 : it->second;
        series[s].push_back(v);
        sum += v;
        cells.push_back(std::to_string(v));
      }
      cells.push_back(std::to_string(sum));
      cells.push_back(std::to_string(row.used));
      used.push_back(row.used);
      p.table.rows.push_back(std::move(cells));
    }
    ordered_json sets = ordered_json::array();
    for (const auto &s : kSources) {
      ordered_json set = dataset("granted: " + s, series[s]);
      set["stack"] = "granted";
      sets.push_back(set);
    }
    sets.push_back(dataset("used", used, "line"));
    p.chart = {{"type", "bar"},
               {"data", {{"labels", labels}, {"datasets", sets}}},
               {"options", {{"scales", {{"x", {{"stacked", true}}}, {"y", {{"stacked", true}}}}}}}};
    p.intro = "<p>Recovery potions granted per source against those used, per day.</p>";
  } else if (name == "ads") {
    p.title = "Ads";
    p.table.columns = {"day", "slot", "shows", "taps", "tap rate"};
    std::map<std::string, std::pair<std::int64_t, std::int64_t>> bySlot;
    for (const AdCount &a : store_.ads(d)) {
      p.table.rows.push_back({dateText(a.day), a.slot, std::to_string(a.shows), std::to_string(a.taps), percent(a.taps, a.shows)});
      bySlot[a.slot].first += a.shows;
      bySlot[a.slot].second += a.taps;
    }
    std::vector<std::string> slots;
    std::vector<std::int64_t> shows, taps;
    for (const auto &[slot, n] : bySlot) slots.push_back(slot), shows.push_back(n.first), taps.push_back(n.second);
    p.chart = {{"type", "bar"},
               {"data", {{"labels", slots}, {"datasets", {dataset("shows", shows), dataset("taps", taps)}}}}};
    p.intro = "<p>Web-view ads shown and tapped, per slot, from the games' analytics events.</p>";
  } else if (name == "config") {
    p.title = "Configuration";
    p.table.columns = {"slot", "service", "page", "platforms"};
    for (const AdSlot &s : setup_.config.adSlots) {
      std::string platforms;
      for (const auto &pl : s.platforms) platforms += (platforms.empty() ? "" : ", ") + pl;
      p.table.rows.push_back({s.type, s.service, s.url, platforms.empty() ? "every platform" : platforms});
    }
    p.intro = "<p>In force since this server started, from <code>" + htmlEscape(setup_.configSource) +
              "</code>. Read-only: change the configuration file and restart the server.</p>";
    p.extra = "<h2>Rules and texts</h2><pre>" + htmlEscape(configJson(setup_.config).dump(2)) + "</pre>";
  } else {
    p.title = "Audit";
    p.table.columns = {"time (UTC)", "action", "detail", "address"};
    for (const AuditEntry &e : store_.auditLog(500)) {
      std::int64_t day = e.at >= 0 ? e.at / 86400 : 0;
      std::int64_t sec = e.at - day * 86400;
      char clock[64];
      std::snprintf(clock, sizeof clock, " %02lld:%02lld:%02lld", static_cast<long long>(sec / 3600),
                    static_cast<long long>(sec / 60 % 60), static_cast<long long>(sec % 60));
      p.table.rows.push_back({dateText(day) + clock, e.action, e.detail, e.remote});
    }
    p.intro = "<p>What operators did, newest first (the last 500).</p>";
  }
  std::string csvName = name.empty() ? "players" : name;
  if (request.param("format") == "csv") return csvResponse(csvName, p.table);
  bool dated = name != "config" && name != "audit";
  std::string action = folder_ + name;
  std::string body = p.intro;
  if (dated) {
    body += rangeForm(action, d, range.error);
  } else {
    body += "<p><a class=\"csv\" href=\"" + action + "?format=csv\">Download CSV</a></p>";
  }
  body += chartBlock(p.chart) + p.table.html() + p.extra;
  return htmlResponse(range.error.empty() ? 200 : 400, document(folder_, name, p.title, who.csrf, body, !p.chart.is_null()));
}

namespace {

// A message an operator composed: its fields as the form sent them, checked.
struct Composed {
  std::string message, dataText, target, tagText, device;
  nlohmann::json data;
  PushTarget to;
  std::string error;

  std::string describe() const {
    if (to.device) return "device " + *to.device;
    if (to.tag) return "tag " + to.tag->first + "=" + to.tag->second;
    return "all devices";
  }
};

Composed compose(const std::map<std::string, std::string> &form, const GameConfig &config) {
  Composed c;
  auto get = [&](const char *k) {
    auto it = form.find(k);
    return it == form.end() ? std::string() : it->second;
  };
  c.message = get("message"), c.dataText = get("data"), c.target = get("target"), c.tagText = get("tag"), c.device = get("device");
  if (c.target.empty()) c.target = "all";
  for (const std::string *field : {&c.message, &c.dataText, &c.tagText, &c.device}) {
    if (!validUtf8(*field)) c.error = "a field is not valid text (UTF-8 without NUL)";
  }
  if (!c.error.empty()) return c;
  if (c.message.empty()) c.error = "the message is empty";
  else if (c.message.size() > static_cast<std::size_t>(config.pushMessageLimit)) {
    c.error = "the message is " + std::to_string(c.message.size()) + " bytes, more than the limit of " +
              std::to_string(config.pushMessageLimit);
  }
  if (c.error.empty() && !c.dataText.empty()) {
    c.data = nlohmann::json::parse(c.dataText, nullptr, false);
    if (c.data.is_discarded() || !c.data.is_object()) c.error = "the additional data must be a JSON object";
  }
  if (c.error.empty() && c.target == "tag") {
    std::size_t eq = c.tagText.find('=');
    if (eq == std::string::npos || eq == 0) c.error = "a tag target is KEY=VALUE";
    else c.to.tag = std::make_pair(c.tagText.substr(0, eq), c.tagText.substr(eq + 1));
  } else if (c.error.empty() && c.target == "device") {
    if (c.device.empty()) c.error = "a device target needs the device's push id";
    else c.to.device = c.device;
  } else if (c.error.empty() && c.target != "all") {
    c.error = "the target is all, tag or device";
  }
  return c;
}

std::string composer(const std::string &action, const std::string &csrf, const Composed &c) {
  auto checked = [&](const char *t) { return c.target == t ? " checked" : ""; };
  return "<form method=\"post\" action=\"" + action + "\" class=\"composer\"><input type=\"hidden\" name=\"csrf\" value=\"" +
         csrf + "\"><input type=\"hidden\" name=\"action\" value=\"preview\">"
         "<label>Message <textarea name=\"message\" rows=\"3\" required>" + htmlEscape(c.message) + "</textarea></label>"
         "<label>Additional data (a JSON object, optional) <input name=\"data\" value=\"" + htmlEscape(c.dataText) + "\"></label>"
         "<fieldset><legend>To</legend><label><input type=\"radio\" name=\"target\" value=\"all\"" + checked("all") +
         "> all devices</label><label><input type=\"radio\" name=\"target\" value=\"tag\"" + checked("tag") +
         "> devices with the tag <input name=\"tag\" placeholder=\"KEY=VALUE\" value=\"" + htmlEscape(c.tagText) +
         "\"></label><label><input type=\"radio\" name=\"target\" value=\"device\"" + checked("device") +
         "> one device <input name=\"device\" placeholder=\"push id\" value=\"" + htmlEscape(c.device) + "\"></label></fieldset>"
         "<button type=\"submit\">Preview</button></form>";
}

}  // namespace

HttpResponse Console::pushes(const HttpRequest &request, const Signed &who) {
  std::int64_t now = setup_.clock();
  std::string action = folder_ + "pushes";
  Range range = readRange(request, store_.dayOf(now), setup_.config.rewardDayUtcOffsetMinutes);
  Composed composed;
  composed.target = "all";
  std::string notice;
  if (request.method == "POST") {
    auto form = urlEncoded(request.body);
    composed = compose(form, setup_.config);
    std::string step = form.count("action") ? form.at("action") : "preview";
    if (!composed.error.empty()) {
      notice = "<p class=\"error\">" + htmlEscape(composed.error) + "</p>";
    } else if (step == "send") {
      try {
        std::int64_t before = store_.lastPushMessage();
        std::int64_t queued = setup_.push.send(composed.message, composed.data, composed.to);
        std::int64_t after = store_.lastPushMessage();
        store_.recordPushSend(now, composed.message, composed.dataText, composed.describe(), queued, before, after);
        store_.audit("push", "to " + composed.describe() + " (" + std::to_string(queued) + " devices): " + composed.message,
                     request.remote, now);
        return redirect(action + "?sent=" + std::to_string(queued));
      } catch (const PushError &e) {
        notice = "<p class=\"error\">" + htmlEscape(e.what()) + "</p>";
      }
    } else {
      std::int64_t audience = store_.pushAudience(setup_.push.appKey(), composed.to.tag, composed.to.device);
      auto hidden = [](const char *name, const std::string &v) {
        return "<input type=\"hidden\" name=\"" + std::string(name) + "\" value=\"" + htmlEscape(v) + "\">";
      };
      notice = "<section class=\"preview\"><h2>Preview</h2><div class=\"notification\"><strong>Velmora</strong><p>" +
               htmlEscape(composed.message) + "</p></div><p>To " + htmlEscape(composed.describe()) + ": <strong>" +
               std::to_string(audience) + "</strong> device" + (audience == 1 ? "" : "s") + " now." +
               (composed.dataText.empty() ? "" : " Additional data: <code>" + htmlEscape(composed.dataText) + "</code>") +
               "</p><form method=\"post\" action=\"" + action + "\">" + hidden("csrf", who.csrf) + hidden("action", "send") +
               hidden("message", composed.message) + hidden("data", composed.dataText) + hidden("target", composed.target) +
               hidden("tag", composed.tagText) + hidden("device", composed.device) +
               "<button type=\"submit\" class=\"send\">Send to " + std::to_string(audience) + " device" +
               (audience == 1 ? "" : "s") + "</button> <a href=\"" + action + "\">Cancel</a></form></section>";
    }
  } else if (!request.param("sent").empty()) {
    notice = "<p class=\"done\">Sent: queued for " + htmlEscape(request.param("sent")) + " devices.</p>";
  }

  Table table;
  table.columns = {"sent (UTC)", "message", "additional data", "to", "queued", "acknowledged", "waiting"};
  std::vector<std::string> labels;
  std::vector<std::int64_t> queued, acknowledged;
  for (const PushSend &s : store_.pushSends(1000)) {
    std::int64_t day = store_.dayOf(s.at);
    if (day < range.days.first || day > range.days.last) continue;
    std::int64_t sec = s.at % 86400;
    char clock[64];
    std::snprintf(clock, sizeof clock, " %02lld:%02lld", static_cast<long long>(sec / 3600), static_cast<long long>(sec / 60 % 60));
    std::string when = dateText(s.at / 86400) + clock;
    table.rows.push_back({when, s.message, s.data, s.target, std::to_string(s.queued), std::to_string(s.queued - s.waiting),
                          std::to_string(s.waiting)});
    labels.insert(labels.begin(), when);
    queued.insert(queued.begin(), s.queued);
    acknowledged.insert(acknowledged.begin(), s.queued - s.waiting);
  }
  if (request.param("format") == "csv") return csvResponse("pushes", table);
  ordered_json chart = {{"type", "bar"},
                        {"data", {{"labels", labels},
                                  {"datasets", {dataset("queued", queued), dataset("acknowledged", acknowledged)}}}}};
  std::string body = "<p>A message goes through the push service to the devices that registered with this game; a "
                     "device acknowledges it once the game has shown it.</p>" + notice +
                     composer(action, who.csrf, composed) + "<h2>Sent from the console</h2>" +
                     rangeForm(action, range.days, range.error) + chartBlock(chart) + table.html();
  int status = composed.error.empty() && range.error.empty() ? 200 : 400;
  return htmlResponse(status, document(folder_, "pushes", "Pushes", who.csrf, body, true));
}

}  // namespace velmora::server
