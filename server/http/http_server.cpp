#include "server/http/http_server.h"

#include "server/http/access_log.h"
#include "server/http/auth.h"
#include "server/http/address_limits.h"
#include "server/http/connection.h"
#include "server/http/metrics.h"
#include "server/http/multipart.h"
#include "server/http/worker_pool.h"
#include "server/console/console.h"
#include "server/pages/pages.h"
#include "server/pages/review_picture.h"
#include "server/pages/web_files.h"
#include "server/pages/web_range.h"
#include "server/rules/snapshot.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>

#include <sys/resource.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <fstream>
#include <iostream>
#include <mutex>
#include <sstream>
#include <thread>

namespace velmora::server {
namespace {

namespace asio = boost::asio;
using nlohmann::ordered_json;
using Clock = std::chrono::steady_clock;

constexpr const char *kHtml = "text/html; charset=utf-8";
// File descriptors kept free of connections: database files and sockets, the access log.
constexpr std::size_t kReservedDescriptors = 128;

std::string dumpJson(const ordered_json &j) {
  // Indent -1 keeps the text on one line. The replace handler turns invalid UTF-8 into U+FFFD; the
  // default handler would throw on it, and field values from a client can hold such bytes.
  return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Appends the system time as 2026-01-01T00:00:00.000Z (UTC, milliseconds). Each thread keeps the
// text of the last second it wrote, so most calls only add the milliseconds.
void appendIsoTime(std::string &out) {
  // No current time equals -1, so a thread's first call fills the text. Because the cache belongs
  // to one thread, it needs no lock.
  thread_local std::time_t cachedSecond = -1;
  thread_local char cachedText[32];
  thread_local int cachedLength = 0;
  auto now = std::chrono::system_clock::now();
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
  std::time_t secs = static_cast<std::time_t>(ms / 1000);
  if (secs != cachedSecond) {
    std::tm tm{};
    gmtime_r(&secs, &tm);
    cachedLength = std::snprintf(cachedText, sizeof cachedText, "%04d-%02d-%02dT%02d:%02d:%02d.", tm.tm_year + 1900,
                                 tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    cachedSecond = secs;
  }
  out.append(cachedText, static_cast<std::size_t>(cachedLength));
  int milli = static_cast<int>(ms % 1000);
  // Three digits are written by division to keep leading zeros: 7 ms gives "007", 45 ms gives
  // "045".
  out += static_cast<char>('0' + milli / 100);
  out += static_cast<char>('0' + milli / 10 % 10);
  out += static_cast<char>('0' + milli % 10);
  out += 'Z';
}

void appendInteger(std::string &out, std::int64_t value) {
  // The longest value, the smallest 64-bit integer, takes 20 characters, so to_chars can't run out
  // of room. It writes no terminating zero, hence the append by end pointer.
  char digits[24];
  out.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

// Appends `text` as a JSON string exactly as dumpJson writes it: printable ASCII goes as it is, and
// anything else (escapes, UTF-8, invalid bytes) through the JSON library.
void appendJsonString(std::string &out, std::string_view text) {
  // Bytes from 0x80 up fail this test whether char is signed (they are negative) or unsigned (they
  // exceed 0x7f), so UTF-8 text takes the library path on every platform.
  bool plain = std::all_of(text.begin(), text.end(), [](char ch) { return ch >= 0x20 && ch < 0x7f && ch != '"' && ch != '\\'; });
  if (!plain) {
    out += dumpJson(ordered_json(text));
    return;
  }
  out += '"';
  out += text;
  out += '"';
}

bool isAlnum(std::string_view s) {
  for (char ch : s) {
    if (!((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9'))) return false;
  }
  // An empty text is refused, so callers need no separate check for an absent parameter.
  return !s.empty();
}

std::string errorKindFor(int status) {
  switch (status) {
    case 400: return "bad_request";
    case 404: return "not_found";
    case 405: return "method_not_allowed";
    case 413: return "too_large";
    case 431: return "too_large";
    default: return status >= 500 ? "internal" : "client_error";
  }
}

// A JSON answer with what the log and the metrics take from it.
HttpResponse jsonResponse(int status, const ordered_json &body) {
  HttpResponse r = HttpResponse::json(status, dumpJson(body));
  // Only string values are copied; a body without them leaves result and reason as they were, and
  // the log line then omits those keys.
  if (body.contains("result") && body["result"].is_string()) r.result = body["result"].get<std::string>();
  if (body.contains("reason") && body["reason"].is_string()) r.reason = body["reason"].get<std::string>();
  if (status >= 400) r.errorKind = errorKindFor(status);
  // Runs last and regardless of status, so an unauthorized answer keeps its own error kind even
  // when it is sent with a status below 400 or one that errorKindFor maps to something else.
  if (r.result == "error" && r.reason == "unauthorized") r.errorKind = "unauthorized";
  return r;
}

HttpResponse errorResponse(int status, const std::string &reason, std::string endpoint) {
  HttpResponse r = jsonResponse(status, ordered_json{{"result", "error"}, {"reason", reason}});
  r.endpoint = std::move(endpoint);
  return r;
}

HttpResponse html(int status, std::string body, std::string endpoint) {
  HttpResponse r;
  r.status = status;
  r.contentType = kHtml;
  r.body = std::move(body);
  r.endpoint = std::move(endpoint);
  return r;
}

// The ad pages and pictures change only with the server build: a web view keeps them for
// `maxAgeSeconds`, then asks whether its copy (named by the tag, a digest of the body) still holds,
// and a 304 without a body says it does.
HttpResponse keptByViews(const HttpRequest &req, HttpResponse r, int maxAgeSeconds) {
  if (r.status != 200) return r;
  const std::string tag = "\"" + sha256Hex(r.body).substr(0, 24) + "\"";
  r.headers.emplace_back("Cache-Control", "public, max-age=" + std::to_string(maxAgeSeconds));
  r.headers.emplace_back("ETag", tag);
  const std::string_view match = req.header("If-None-Match");
  if (!match.empty() && (match == "*" || match.find(tag) != std::string_view::npos)) {
    r.status = 304;
    r.body.clear();
  }
  return r;
}

constexpr int kAdPageMaxAge = 3600;

}  // namespace

// What a late answer still needs once the request is gone. It is shared by the copies of a
// completion; metrics is a plain pointer into the server, which must outlive them.
struct EndpointCompletion::Context {
  std::string endpoint;
  Metrics *metrics;
};

namespace {

HttpResponse answerResponse(Answer answer, const EndpointCompletion::Context &context) {
  if (!answer.analyticsEvent.empty()) context.metrics->countEvent(answer.analyticsEvent);
  for (const std::string &name : answer.analyticsEvents) context.metrics->countEvent(name);
  HttpResponse r;
  if (!answer.text.empty()) {
    r = HttpResponse::json(answer.status, std::move(answer.text));
    r.result = "success";
  } else {
    r = jsonResponse(answer.status, answer.body);
  }
  r.endpoint = context.endpoint;
  r.uid = answer.uid;
  return r;
}

}  // namespace

EndpointCompletion::EndpointCompletion(Completion done, std::shared_ptr<const Context> context)
    : done_(std::move(done)), context_(std::move(context)) {}

void EndpointCompletion::operator()(Answer answer) const { done_(answerResponse(std::move(answer), *context_)); }

void EndpointCompletion::fail(int status, const std::string &reason) const {
  done_(errorResponse(status, reason, context_->endpoint));
}

std::int64_t systemClock() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

struct HttpServer::Impl {
  ServerOptions options;
  GameConfig config;
  Store &store;
  Endpoints::Clock clock;
  Metrics metrics;
  AccessLog log;
  std::unique_ptr<Endpoints> endpoints;
  std::unique_ptr<Console> console;  // made with the endpoints, stopped before them
  std::string publicBase;
  std::string snapshotPath;  // the one endpoint with a larger body: the saved progress
  std::string reviewPicture;
  WebFiles webFiles;
  AddressLimits limits;

  // Destroyed in reverse: the workers first (their jobs refer to connections), then the acceptor
  // and the I/O contexts (with every connection still in them), the shared core last.
  ServerCore core;
  std::vector<std::unique_ptr<asio::io_context>> ios;
  std::vector<asio::executor_work_guard<asio::io_context::executor_type>> guards;
  std::unique_ptr<asio::ip::tcp::acceptor> acceptor;
  std::unique_ptr<asio::steady_timer> acceptPause;
  std::size_t nextIo = 0;
  std::size_t connectionCap = 0;
  std::unique_ptr<WorkerPool> workers;

  std::mutex stopMutex;
  std::condition_variable stopWanted;
  bool stopRequested = false;

  // PostgreSQL: launches' init reads sent without a worker. Last, so destroyed first: what they
  // still owe is answered while everything it needs is here.
  std::vector<std::unique_ptr<PostgresPipeline>> pipelines;
  std::atomic<std::size_t> nextPipeline{0};

  Impl(ServerOptions o, GameConfig c, Store &s, Endpoints::Clock k)
      : options(std::move(o)), config(std::move(c)), store(s), clock(k ? std::move(k) : systemClock),
        log(options.accessLog), limits(config.addressLimits) {
    if (options.basePath.empty() || options.basePath.front() != '/') options.basePath.insert(0, "/");
    if (options.basePath.back() != '/') options.basePath += '/';
    webFiles = WebFiles(options.webRoot);
    if (config.assetsDir.empty()) {
      reviewPicture = renderReviewPicture();
    } else {
      std::ifstream in(config.assetsDir + "/review_popup.jpg", std::ios::binary);
      if (!in) throw std::runtime_error("cannot read " + config.assetsDir + "/review_popup.jpg");
      std::ostringstream bytes;
      bytes << in.rdbuf();
      reviewPicture = bytes.str();
    }
    std::size_t threads = options.threads ? options.threads : std::max(1u, std::thread::hardware_concurrency());
    for (std::size_t i = 0; i < threads; ++i) {
      ios.push_back(std::make_unique<asio::io_context>(1));
      guards.push_back(asio::make_work_guard(*ios.back()));
    }
    workers = std::make_unique<WorkerPool>(options.workers, options.queueLimit);
    core.settings = options.connection;
    snapshotPath = options.basePath + "transfer/save.php";
    core.settings.limits.largeBodyPath = snapshotPath;
    core.settings.limits.largeBody = kSnapshotLimit + 16 * 1024;  // the snapshot and the other fields
    core.workers = workers.get();
    core.metrics = &metrics;
    core.record = [this](const HttpRequest &req, const HttpResponse &res, double seconds) { record(req, res, seconds); };
    core.label = [this](std::string_view path) {
      auto rel = relative(path);
      return rel && Endpoints::known(*rel) ? std::string(*rel) : std::string("other");
    };
    metrics.workerQueueDepth = [this] { return workers->depth(); };
    addBuiltInRoutes();
  }

  // The path below the base path, or nullopt when the request is outside it.
  std::optional<std::string_view> relative(std::string_view path) const {
    // Since the base path ends in a slash, "/game/" matches neither "/gamers" nor a bare "/game".
    // A shorter path simply yields a shorter substr and compares unequal.
    if (path.substr(0, options.basePath.size()) != options.basePath) return std::nullopt;
    return path.substr(options.basePath.size());
  }

  // A page's name below the base path: the game asks for the review picture as base URL +
  // "/assets/...", with a double slash.
  std::optional<std::string_view> pageName(std::string_view path) const {
    auto rel = relative(path);
    if (!rel) return std::nullopt;
    std::string_view page = *rel;
    while (!page.empty() && page.front() == '/') page.remove_prefix(1);
    return page;
  }

  static bool isPage(std::string_view page) {
    for (std::string_view known : {"sc.php", "store.php", "line.php", "assets/review_popup.jpg", "ads/video.html",
                                   "ads/banner.html", "ads/icon.html"}) {
      if (page == known) return true;
    }
    constexpr std::string_view kHouse = "ads/house/";
    // The name between folder and suffix must not be empty: "ads/house/.html" has 15 characters
    // and fails, "ads/house/a.html" has 16 and passes. page() depends on this length when it cuts
    // the name out, and decides itself whether such a page exists.
    return page.substr(0, kHouse.size()) == kHouse && page.size() > kHouse.size() + 5 &&
           page.substr(page.size() - 5) == ".html";
  }

  void addBuiltInRoutes() {
    RouteOptions onWorker;
    onWorker.worker = true;
    core.router.add("GET", "/healthz", [this](const HttpRequest &, Completion done) {
      bool ok = store.ping();
      HttpResponse r = HttpResponse::json(ok ? 200 : 503, ok ? R"({"status":"ok"})" : R"({"status":"unavailable"})");
      r.endpoint = "healthz";
      done(std::move(r));
    }, onWorker);
    // Liveness: the process serves (on the I/O thread, whatever the database does). Readiness: it
    // should be sent requests — the database answers with the schema migrated, and it is not
    // stopping. A load balancer or supervisor takes an instance out while it is not ready.
    core.router.add("GET", "/healthz/live", [](const HttpRequest &, Completion done) {
      HttpResponse r = HttpResponse::json(200, R"({"status":"live"})");
      r.endpoint = "healthz";
      done(std::move(r));
    });
    core.router.add("GET", "/healthz/ready", [this](const HttpRequest &, Completion done) {
      const char *reason = core.stopping.load() ? "stopping" : store.ready() ? nullptr : "database unavailable";
      HttpResponse r = reason ? HttpResponse::json(503, std::string(R"({"status":"not ready","reason":")") + reason + "\"}")
                              : HttpResponse::json(200, R"({"status":"ready"})");
      r.endpoint = "healthz";
      done(std::move(r));
    }, onWorker);
    core.router.add("GET", "/metrics", [this](const HttpRequest &, Completion done) {
      HttpResponse r;
      r.contentType = "text/plain; version=0.0.4; charset=utf-8";
      r.body = metrics.render();
      r.endpoint = "metrics";
      done(std::move(r));
    });
    RouteOptions endpointOptions = onWorker;
    if (store.keepsPlayers()) endpointOptions.fromMemory = [this](const HttpRequest &req) -> std::optional<HttpResponse> {
      auto rel = relative(req.path);
      if (!rel || !Endpoints::answersFromMemory(*rel)) return std::nullopt;
      auto boundary = multipartBoundary(req.header("Content-Type"));
      if (!boundary) return std::nullopt;
      MultipartResult parsed = parseMultipart(req.body, *boundary);
      if (!parsed.ok) return std::nullopt;
      auto answer = endpoints->answerFromMemory(*rel, Form(std::move(parsed.fields)));
      if (!answer) return std::nullopt;
      return answerResponse(std::move(*answer), EndpointCompletion::Context{std::string(*rel), &metrics});
    };
    // On PostgreSQL a launch's init reads its player through a pipeline, on the I/O thread's
    // behalf; whatever needs more (a write, a refusal, an error) goes to a worker as before.
    // Two threads with four connections each: measured against 1 × 8, 4 × 4 and 8 × 2 on 15 cores,
    // none did better, and more threads cost the server more CPU per request.
    for (std::size_t i = 0; i < 2; ++i) {
      if (auto p = store.readPipeline(4)) pipelines.push_back(std::move(p));
    }
    if (!pipelines.empty()) {
      RouteOptions initOptions = endpointOptions;
      initOptions.withoutWorker = [this](const HttpRequest &req, const Completion &done) { return initWithoutWorker(req, done); };
      core.router.add("POST", options.basePath + "user/init.php", [this](const HttpRequest &req, Completion done) {
        std::string rel(*relative(req.path));
        if (std::int64_t wait = limits.request(rel, req.remote, clock())) return done(tooMany(rel, wait));
        auto form = readForm(req, rel, done);
        if (form) done(handle(rel, *form, req.remote));
      }, initOptions);
    }
    core.router.addMatching(
        "POST", [this](std::string_view path) { auto rel = relative(path); return rel && Endpoints::known(*rel); },
        [this](const HttpRequest &req, Completion done) {
          std::string rel(*relative(req.path));
          if (std::int64_t wait = limits.request(rel, req.remote, clock())) return done(tooMany(rel, wait));
          auto form = readForm(req, rel, done);
          if (!form) return;
          done(handle(rel, *form, req.remote));
        },
        endpointOptions);
    core.router.addMatching(
        "GET", [this](std::string_view path) { auto page = pageName(path); return page && isPage(*page); },
        [this](const HttpRequest &req, Completion done) { done(page(req)); });
    if (webFiles.enabled()) addWebFileRoutes(onWorker);
  }

  bool initWithoutWorker(const HttpRequest &req, const Completion &done) {
    auto boundary = multipartBoundary(req.header("Content-Type"));
    if (!boundary) return false;
    MultipartResult parsed = parseMultipart(req.body, *boundary);
    if (!parsed.ok) return false;
    auto form = std::make_shared<const Form>(std::move(parsed.fields));
    auto id = Endpoints::sessionPlayerId(*form);
    if (!id || !endpoints) return false;
    // The long way, on a worker, for anything the read alone cannot answer.
    auto onWorker = [this, form, done, remote = req.remote] {
      if (workers->trySubmit([this, form, done, remote] { done(handle("user/init.php", *form, remote)); })) return;
      HttpResponse busy = HttpResponse::error(503, "server busy");
      busy.headers.emplace_back("Retry-After", "1");
      done(std::move(busy));
    };
    PostgresPipeline &pipeline = *pipelines[nextPipeline++ % pipelines.size()];
    Store::playerWithRewards(
        pipeline, *id,
        [this, form, done, onWorker](std::optional<PlayerRecord> player) {
          auto answer = endpoints->answerWithPlayer("user/init.php", *form, std::move(player));
          if (!answer) return onWorker();
          done(answerResponse(std::move(*answer), EndpointCompletion::Context{"user/init.php", &metrics}));
        },
        onWorker);
    return true;
  }

  // The operator console under basePath + "admin/" (it answers 404 until a password is set).
  void addConsole() {
    console = std::make_unique<Console>(ConsoleSetup{.store = store,
                                                     .push = endpoints->push(),
                                                     .config = config,
                                                     .configSource = options.configSource,
                                                     .basePath = options.basePath,
                                                     .publicBase = publicBase,
                                                     .clock = clock,
                                                     .chartScript = options.chartScript});
    endpoints->onLaunch([c = console.get()](std::int64_t player) { c->launched(player); });
    RouteOptions onWorker;
    onWorker.worker = true;
    Handler serve = [this](const HttpRequest &req, Completion done) {
      try {
        done(console->handle(req));
      } catch (const std::exception &e) {
        std::cerr << "velmora-server: console: " << e.what() << '\n';
        done(errorResponse(500, "internal error", "admin"));
      }
    };
    for (const char *method : {"GET", "POST"}) core.router.addPrefix(method, console->folder(), serve, onWorker);
    core.router.add("GET", options.basePath + "admin", [folder = console->folder()](const HttpRequest &, Completion done) {
      HttpResponse r;
      r.status = 301;
      r.headers.emplace_back("Location", folder);
      r.endpoint = "admin";
      done(std::move(r));
    });
  }

  // The browser build under basePath + "play/": its files are read from disk, so on a worker.
  void addWebFileRoutes(const RouteOptions &onWorker) {
    const std::string folder = options.basePath + "play/";
    core.router.add("GET", options.basePath + "play", [folder](const HttpRequest &, Completion done) {
      HttpResponse r;
      r.status = 301;
      r.headers.emplace_back("Location", folder);
      r.endpoint = "play";
      done(std::move(r));
    });
    core.router.addPrefix(
        "GET", folder,
        [this, folder](const HttpRequest &req, Completion done) {
          std::string_view name = std::string_view(req.path).substr(folder.size());
          // A range is of the plain file: its offsets are the decoded bytes the page counted,
          // whichever coding brought them. A resume of the gzip copy names that copy's tag in
          // If-Range; it still holds when the copy is current (it answers that tag with 304).
          const std::string_view range = req.header("Range");
          auto file = webFiles.get(name, range.empty() ? req.header("Accept-Encoding") : std::string_view(),
                                   req.header("If-None-Match"));
          if (!file) return done(errorResponse(404, "not found", "play"));
          std::string ifRange(req.header("If-Range"));
          if (!range.empty() && !ifRange.empty()) {
            auto coded = webFiles.get(name, "gzip", ifRange);
            if (coded && coded->status == 304) {
              for (const auto &[header, value] : file->headers) {
                if (header == "ETag") ifRange = value;
              }
            }
          }
          applyRange(*file, range, ifRange);
          HttpResponse r;
          r.status = file->status;
          r.contentType = std::move(file->contentType);
          r.body = std::move(file->body);
          r.headers = std::move(file->headers);
          r.endpoint = "play";
          done(std::move(r));
        },
        onWorker);
  }

  // The game's form out of a request body, or nullopt when it was refused (then already answered).
  std::optional<Form> readForm(const HttpRequest &req, const std::string &endpoint, const Completion &done) const {
    // Whoever gets nullopt must return without calling done again, since the 400 answer has
    // already gone out through it.
    auto boundary = multipartBoundary(req.header("Content-Type"));
    if (!boundary) {
      done(errorResponse(400, "bad multipart: Content-Type is not multipart/form-data with a boundary", endpoint));
      return std::nullopt;
    }
    MultipartResult parsed = parseMultipart(req.body, *boundary);
    if (!parsed.ok) {
      done(errorResponse(400, "bad multipart: " + parsed.error, endpoint));
      return std::nullopt;
    }
    return Form(std::move(parsed.fields));
  }

  HttpResponse handle(const std::string &rel, const Form &form, std::string_view remote) {
    try {
      return answerResponse(endpoints->handle(rel, form, remote), EndpointCompletion::Context{rel, &metrics});
    } catch (const RequestError &e) {
      return errorResponse(e.status(), e.what(), rel);
    } catch (const StoreError &e) {
      std::cerr << "velmora-server: database: " << e.what() << '\n';
      return errorResponse(500, "internal error", rel);
    }
  }

  HttpResponse page(const HttpRequest &req) {
    std::string page(*pageName(req.path));
    if (page == "sc.php") return html(200, shareCardPage(publicBase), page);
    if (page == "store.php") return html(200, storePage(publicBase, req.param("product")), page);
    if (page == "line.php") {
      std::string message = req.param("line_message");
      if (message.empty() || message.size() > 2048) return html(400, errorPage("line_message 缺失或过长"), page);
      return html(200, linePage(message), page);
    }
    if (page == "assets/review_popup.jpg") {
      HttpResponse r;
      r.contentType = "image/jpeg";
      r.body = reviewPicture;
      r.endpoint = page;
      return keptByViews(req, std::move(r), 86400);
    }
    if (page == "ads/video.html") {
      std::string session = req.param("session");
      if (session.size() > 64 || !isAlnum(session)) return html(400, errorPage("session 无效"), page);
      std::string solt = randomHex(8);
      HttpResponse r = html(200, videoPage(config.videoReturnUrl, solt, sha256Hex(session + solt), config.videoCountdownSeconds), page);
      r.headers.emplace_back("Cache-Control", "no-store");
      return r;
    }
    if (page == "ads/banner.html" || page == "ads/icon.html") {
      std::string slot = req.param("slot").substr(0, 64);
      return keptByViews(req, html(200, webViewAdPage(publicBase, slot, page == "ads/icon.html"), page), kAdPageMaxAge);
    }
    constexpr std::string_view kHouse = "ads/house/";
    std::string kind = page.substr(kHouse.size(), page.size() - kHouse.size() - 5);
    std::string body = houseAdPage(publicBase, kind);
    if (!body.empty()) return keptByViews(req, html(200, std::move(body), page), kAdPageMaxAge);
    return errorResponse(404, "not found", "other");
  }

  void record(const HttpRequest &req, const HttpResponse &res, double seconds) {
    // A kind set with the answer, such as "unauthorized", takes precedence; the status decides
    // only when there is none. Metrics are recorded before the log check, so they count even with
    // the log off.
    std::string kind = res.errorKind;
    if (res.status >= 400 && kind.empty()) kind = errorKindFor(res.status);
    metrics.record(res.endpoint, res.status, seconds, kind);
    if (!log.enabled()) return;
    // The line is laid out by hand into a buffer each I/O thread keeps: the same text as dumping an
    // ordered_json with these keys, without building one per request.
    thread_local std::string line;
    line.clear();
    line += "{\"ts\":\"";
    appendIsoTime(line);
    line += "\",\"method\":";
    appendJsonString(line, req.method);
    line += ",\"path\":";
    appendJsonString(line, req.path);
    line += ",\"status\":";
    appendInteger(line, res.status);
    // Each optional piece brings its own leading comma, so leaving one out keeps the line valid
    // JSON. A new key must follow the same pattern.
    if (!res.result.empty()) {
      line += ",\"result\":";
      appendJsonString(line, res.result);
    }
    if (!res.reason.empty()) {
      line += ",\"reason\":";
      appendJsonString(line, res.reason);
    }
    if (res.uid) {
      line += ",\"uid\":\"";
      appendInteger(line, *res.uid);
      line += '"';
    }
    line += ",\"ms\":";
    // Rounds to whole microseconds, then shows milliseconds: 0.0123456 s becomes 12346 and is
    // written as 12.346.
    line += ordered_json(std::round(seconds * 1e6) / 1e3).dump();
    line += ",\"remote\":";
    appendJsonString(line, req.remote);
    line += '}';
    log.write(line);
  }

  void accept() {
    // Contexts take turns: with three of them, sockets go to 0, 1, 2, 0. The socket is created on
    // its target context, so the connection stays on that thread. Accepting happens on the first
    // context only, so nextIo needs no lock.
    asio::io_context &target = *ios[nextIo++ % ios.size()];
    acceptor->async_accept(target, [this](const boost::system::error_code &ec, asio::ip::tcp::socket socket) {
      if (ec == asio::error::operation_aborted || !acceptor->is_open()) return;
      // Exactly one accept is pending at a time. A pause therefore returns without calling
      // accept(), because its timer does so; calling both would start a second chain.
      if (ec) return pauseAccepting();
      admit(std::move(socket));
      // A burst of connections is taken in one go, without a trip through the event loop each.
      for (int i = 0; i < 256 && acceptor->is_open(); ++i) {
        boost::system::error_code e;
        asio::ip::tcp::socket next = acceptor->accept(*ios[nextIo++ % ios.size()], e);
        if (e == asio::error::would_block || e == asio::error::try_again) break;
        if (e) return pauseAccepting();
        admit(std::move(next));
      }
      accept();
    });
  }

  // Out of descriptors or memory: the connections wait in the backlog while we pause.
  void pauseAccepting() {
    acceptPause->expires_after(std::chrono::milliseconds(50));
    acceptPause->async_wait([this](const boost::system::error_code &e) {
      // stopAll() cancels the timer, which sets e; the is_open() test covers a timer that had
      // already expired when the acceptor was closed.
      if (!e && acceptor->is_open()) accept();
    });
  }

  static HttpResponse tooMany(std::string endpoint, std::int64_t retryAfter) {
    HttpResponse r = errorResponse(429, "too many requests", std::move(endpoint));
    r.headers.emplace_back("Retry-After", std::to_string(retryAfter));
    return r;
  }

  void admit(asio::ip::tcp::socket socket) {
    if (core.stopping.load()) return;  // the socket closes
    if (static_cast<std::size_t>(metrics.connections.open.load()) >= connectionCap) {
      ++metrics.connections.refusedAtCap;
      return;
    }
    // One client may not hold every slot: past its share it is told so at once, and closed.
    boost::system::error_code ec;
    std::string address = socket.remote_endpoint(ec).address().to_string();
    if (ec) return;
    if (!limits.openConnection(address)) {
      static constexpr std::string_view kRefusal =
          "HTTP/1.1 429 Too Many Requests\r\nContent-Type: application/json; charset=utf-8\r\n"
          "Retry-After: 1\r\nConnection: close\r\nContent-Length: 50\r\n\r\n"
          "{\"result\":\"error\",\"reason\":\"too many connections\"}";
      socket.non_blocking(true, ec);
      socket.write_some(asio::buffer(kRefusal.data(), kRefusal.size()), ec);
      socket.shutdown(asio::ip::tcp::socket::shutdown_send, ec);
      return;
    }
    // The slot goes back when the connection is gone, whatever closed it.
    std::shared_ptr<HttpConnection> connection(new HttpConnection(core, std::move(socket)),
                                               [this, address](HttpConnection *c) {
                                                 delete c;
                                                 limits.closeConnection(address);
                                               });
    core.add(connection.get(), connection);
    asio::post(connection->executor(), [connection] { connection->start(); });
  }

  void stopAll() {
    // stopAll() runs on the thread that called run(), while acceptor, timer and connections belong
    // to I/O threads, so each change is posted there. Those threads must still be running.
    asio::post(*ios.front(), [this] {
      boost::system::error_code ec;
      acceptor->close(ec);
      acceptPause->cancel();
    });
    for (auto &c : core.openConnections()) asio::post(c->executor(), [c] { c->stop(); });
    // Requests in flight have the stop grace (and their answer's lingering close) to finish.
    auto deadline = Clock::now() + core.settings.stopGrace + core.settings.linger / 2;
    if (!core.waitUntilClosed(deadline)) {
      for (auto &c : core.openConnections()) asio::post(c->executor(), [c] { c->close(); });
      core.waitUntilClosed(Clock::now() + std::chrono::seconds(1));
    }
  }
};

HttpServer::HttpServer(ServerOptions options, GameConfig config, Store &store, Endpoints::Clock clock)
    : impl_(std::make_unique<Impl>(std::move(options), std::move(config), store, std::move(clock))) {
  // The push stand-in's long poll answers later, from the push watcher: no worker waits for it.
  // (The endpoints are made when the server binds.)
  endpoint(std::string(Endpoints::pushPollPath),
           [m = impl_.get()](const Form &form, EndpointCompletion done) {
             // m->endpoints is still null when this route is registered. It is read only when a
             // request arrives, and none can before bind() has created it.
             m->endpoints->pushPoll(form, [done](Answer answer) { done(std::move(answer)); });
           },
           Endpoints::pushPollAllowance());
}

HttpServer::~HttpServer() {
  if (impl_->acceptor) {
    boost::system::error_code ec;
    impl_->acceptor->close(ec);
  }
  // Jobs use the connections and endpoints, so the workers stop before any member is destroyed.
  // run() stops them too, so WorkerPool::stop() must accept a second call.
  impl_->workers->stop();
}

int HttpServer::bind() {
  Impl &m = *impl_;
  namespace ip = asio::ip;
  asio::io_context &io = *m.ios.front();
  boost::system::error_code ec;
  ip::tcp::resolver resolver(io);
  auto found = resolver.resolve(m.options.host, std::to_string(m.options.port),
                                ip::resolver_base::passive | ip::resolver_base::numeric_service, ec);
  if (ec || found.empty()) throw std::runtime_error("cannot listen on " + m.options.host + ":" + std::to_string(m.options.port));
  m.acceptor = std::make_unique<ip::tcp::acceptor>(io);
  ip::tcp::endpoint endpoint = found.begin()->endpoint();
  m.acceptor->open(endpoint.protocol(), ec);
  if (!ec) m.acceptor->set_option(ip::tcp::acceptor::reuse_address(true), ec);
  if (!ec) m.acceptor->bind(endpoint, ec);
  // A deep backlog: a burst of players connecting at once is queued by the kernel, not dropped.
  if (!ec) m.acceptor->listen(4096, ec);
  if (!ec) m.acceptor->non_blocking(true, ec);
  if (ec) throw std::runtime_error("cannot listen on " + m.options.host + ":" + std::to_string(m.options.port) + ": " + ec.message());
  m.acceptPause = std::make_unique<asio::steady_timer>(io);
  int port = m.acceptor->local_endpoint().port();

  // Connections beyond the descriptors the process may open could not be accepted to be refused.
  m.connectionCap = m.options.maxConnections;
  rlimit files{};
  if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY && files.rlim_cur > kReservedDescriptors) {
    m.connectionCap = std::min<std::size_t>(m.connectionCap, files.rlim_cur - kReservedDescriptors);
  }

  std::string origin = m.options.publicUrl;
  if (origin.empty()) {
    bool v6 = m.options.host.find(':') != std::string::npos;
    origin = "http://" + (v6 ? "[" + m.options.host + "]" : m.options.host) + ":" + std::to_string(port);
  }
  while (!origin.empty() && origin.back() == '/') origin.pop_back();
  m.publicBase = origin + m.options.basePath;
  m.endpoints = std::make_unique<Endpoints>(m.config, m.store, m.publicBase, m.clock);
  m.addConsole();
  return port;
}

void HttpServer::run() {
  Impl &m = *impl_;
  if (!m.endpoints) throw std::logic_error("HttpServer::run before bind");
  asio::post(*m.ios.front(), [&m] { m.accept(); });
  std::vector<std::thread> threads;
  for (auto &io : m.ios) threads.emplace_back([&io] { io->run(); });
  {
    std::unique_lock lock(m.stopMutex);
    m.stopWanted.wait(lock, [&] { return m.stopRequested; });
  }
  m.stopAll();
  for (auto &guard : m.guards) guard.reset();
  for (auto &io : m.ios) io->stop();
  for (auto &t : threads) t.join();
  m.workers->stop();  // what is still queued runs; its answers have nowhere to go
  if (m.console) m.console->stop();  // the launches gathered in memory are written
  m.core.gate->close();
  m.log.flush();  // the requests served last are on the file when run() returns
}

void HttpServer::stop() {
  Impl &m = *impl_;
  if (m.endpoints) m.endpoints->stop();  // long polls answer now instead of holding the stop
  // Set before run() is woken, so that admit() already turns new connections away while stopAll()
  // closes the open ones.
  m.core.stopping.store(true);
  {
    std::lock_guard lock(m.stopMutex);
    // Changed under the mutex so that the notification can't fall between run()'s check of the
    // flag and its wait, which would leave it asleep.
    m.stopRequested = true;
  }
  m.stopWanted.notify_all();
}

const std::string &HttpServer::publicBase() const { return impl_->publicBase; }

void HttpServer::route(std::string method, std::string path, Handler handler, RouteOptions options) {
  // The path is used as given; unlike endpoint(), this does not put the base path in front.
  impl_->core.router.add(std::move(method), std::move(path), std::move(handler), options);
}

void HttpServer::routePrefix(std::string method, std::string prefix, Handler handler, RouteOptions options) {
  impl_->core.router.addPrefix(std::move(method), std::move(prefix), std::move(handler), options);
}

void HttpServer::endpoint(std::string path, EndpointHandler handler, std::chrono::milliseconds allowance) {
  Impl &m = *impl_;
  RouteOptions options;
  options.worker = true;
  options.allowance = allowance;
  // Shared because an answer may come long after this request's handler has returned. The path is
  // copied here and still needed below, so it must not be moved.
  auto context = std::make_shared<const EndpointCompletion::Context>(EndpointCompletion::Context{path, &m.metrics});
  m.core.router.add(
      "POST", m.options.basePath + path,
      [&m, context, handler = std::move(handler)](const HttpRequest &req, Completion done) {
        // The form lives only until the handler returns. A handler that answers later must copy
        // the values it needs, since the views it got from the form end with it.
        auto form = m.readForm(req, context->endpoint, done);
        if (!form) return;
        EndpointCompletion later(done, context);
        // Catches only what the handler throws before it returns. Code that answers later, on
        // another thread, has to report its own errors through fail().
        try {
          handler(*form, later);
        } catch (const RequestError &e) {
          later.fail(e.status(), e.what());
        } catch (const StoreError &e) {
          std::cerr << "velmora-server: database: " << e.what() << '\n';
          later.fail(500, "internal error");
        }
      },
      options);
}

}  // namespace velmora::server
