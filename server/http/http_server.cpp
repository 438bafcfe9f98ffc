#include "server/http/http_server.h"

#include "server/http/access_log.h"
#include "server/http/auth.h"
#include "server/http/metrics.h"
#include "server/http/multipart.h"
#include "server/http/socket_stream.h"
#include "server/pages/pages.h"
#include "server/pages/review_picture.h"
#include "server/pages/web_files.h"

#include <httplib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <fstream>
#include <iostream>
#include <sstream>

namespace velmora::server {
namespace {

using nlohmann::ordered_json;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kMaxBody = 64 * 1024;
constexpr const char *kJson = "application/json; charset=utf-8";
constexpr const char *kHtml = "text/html; charset=utf-8";

// What one request did, gathered on its worker thread for the access log and the metrics.
struct RequestContext {
  Clock::time_point start;
  std::string endpoint = "other";
  std::string result;
  std::string reason;
  std::string errorKind;
  std::optional<std::int64_t> uid;
  std::string formType;  // the multipart content type, taken out of the headers (see pre-routing)
};
thread_local RequestContext context;

std::string dumpJson(const ordered_json &j) {
  return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Appends the system time as 2026-01-01T00:00:00.000Z (UTC, milliseconds). Each thread keeps the
// text of the last second it wrote, so most calls only add the milliseconds.
void appendIsoTime(std::string &out) {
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
  out += static_cast<char>('0' + milli / 100);
  out += static_cast<char>('0' + milli / 10 % 10);
  out += static_cast<char>('0' + milli % 10);
  out += 'Z';
}

void appendInteger(std::string &out, std::int64_t value) {
  char digits[24];
  out.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

// Appends `text` as a JSON string exactly as dumpJson writes it: printable ASCII goes as it is, and
// anything else (escapes, UTF-8, invalid bytes) through the JSON library.
void appendJsonString(std::string &out, std::string_view text) {
  bool plain = std::all_of(text.begin(), text.end(), [](char ch) { return ch >= 0x20 && ch < 0x7f && ch != '"' && ch != '\\'; });
  if (!plain) {
    out += dumpJson(ordered_json(text));
    return;
  }
  out += '"';
  out += text;
  out += '"';
}

bool startsWithNoCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
  }
  return true;
}

bool isAlnum(std::string_view s) {
  for (char ch : s) {
    if (!((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9'))) return false;
  }
  return !s.empty();
}

std::string errorKindFor(int status) {
  switch (status) {
    case 400: return "bad_request";
    case 404: return "not_found";
    case 405: return "method_not_allowed";
    case 413: return "too_large";
    default: return status >= 500 ? "internal" : "client_error";
  }
}

void answerJson(httplib::Response &res, int status, const ordered_json &body) {
  res.status = status;
  res.set_content(dumpJson(body), kJson);
  if (body.contains("result") && body["result"].is_string()) context.result = body["result"].get<std::string>();
  if (body.contains("reason") && body["reason"].is_string()) context.reason = body["reason"].get<std::string>();
  if (status >= 400) context.errorKind = errorKindFor(status);
  if (context.result == "error" && context.reason == "unauthorized") context.errorKind = "unauthorized";
}

void answerError(httplib::Response &res, int status, const std::string &reason) {
  answerJson(res, status, ordered_json{{"result", "error"}, {"reason", reason}});
}

// cpp-httplib 0.11 listens with a backlog of 5: a burst of new connections (64 players at once, a
// load balancer's pool) overflows it and the kernel drops their handshakes. Listening again on the
// bound socket widens the queue.
//
// Each connection runs on a loop of ours around the library's request handling (see SocketStream),
// as the library's own TLS server does around it.
class TunedServer : public httplib::Server {
 public:
  void widenBacklog(int backlog) { ::listen(svr_sock_, backlog); }

 private:
  bool process_and_close_socket(socket_t sock) override {
    using std::chrono::milliseconds;
    using std::chrono::seconds;
    using std::chrono::microseconds;
    auto span = [](time_t sec, time_t usec) {
      return std::chrono::duration_cast<milliseconds>(seconds(sec) + microseconds(usec));
    };
    bool ok = false;
    {
      SocketStream stream(sock,
                          {span(keep_alive_timeout_sec_, 0), span(read_timeout_sec_, read_timeout_usec_),
                           span(write_timeout_sec_, write_timeout_usec_)},
                          svr_sock_);
      for (std::size_t left = keep_alive_max_count_;
           left > 0 && svr_sock_ != INVALID_SOCKET && stream.waitForRequest(); --left) {
        bool closed = false;
        ok = process_request(stream, left == 1, closed, nullptr);
        if (!stream.flush()) ok = false;
        if (!ok || closed) break;
      }
    }
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
    return ok;
  }
};

}  // namespace

std::int64_t systemClock() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

struct HttpServer::Impl {
  ServerOptions options;
  GameConfig config;
  Store &store;
  Endpoints::Clock clock;
  TunedServer server;
  Metrics metrics;
  AccessLog log;
  std::unique_ptr<Endpoints> endpoints;
  std::string publicBase;
  std::string reviewPicture;
  WebFiles webFiles;

  Impl(ServerOptions o, GameConfig c, Store &s, Endpoints::Clock k)
      : options(std::move(o)), config(std::move(c)), store(s), clock(k ? std::move(k) : systemClock),
        log(options.accessLog), webFiles(options.webRoot) {
    if (options.basePath.empty() || options.basePath.front() != '/') options.basePath.insert(0, "/");
    if (options.basePath.back() != '/') options.basePath += '/';
    if (config.assetsDir.empty()) {
      reviewPicture = renderReviewPicture();
    } else {
      std::ifstream in(config.assetsDir + "/review_popup.jpg", std::ios::binary);
      if (!in) throw std::runtime_error("cannot read " + config.assetsDir + "/review_popup.jpg");
      std::ostringstream bytes;
      bytes << in.rdbuf();
      reviewPicture = bytes.str();
    }
  }

  void configure() {
    const std::size_t threads = options.threads == 0 ? 1 : options.threads;
    server.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
    server.set_tcp_nodelay(true);
    server.set_keep_alive_max_count(1'000'000);
    server.set_keep_alive_timeout(5);
    server.set_read_timeout(10);
    server.set_write_timeout(10);
    server.set_payload_max_length(kMaxBody);

    server.set_pre_routing_handler([](const httplib::Request &req, httplib::Response &) {
      context = RequestContext{};
      context.start = Clock::now();
      // cpp-httplib reads a multipart/form-data body with a parser of its own before any handler runs
      // and refuses what it dislikes with a bare 400. The game's body layout is ours to parse, with
      // JSON errors, so the content type is moved aside and the library hands over the raw body. The
      // request object is the library's own non-const one, only passed here as const.
      auto &headers = const_cast<httplib::Request &>(req).headers;
      auto it = headers.find("Content-Type");
      if (it != headers.end() && startsWithNoCase(it->second, "multipart/")) {
        context.formType = std::move(it->second);
        headers.erase(it);
      }
      return httplib::Server::HandlerResponse::Unhandled;
    });

    server.Post(".*", [this](const httplib::Request &req, httplib::Response &res) { post(req, res); });
    server.Get(".*", [this](const httplib::Request &req, httplib::Response &res) { get(req, res); });

    server.set_error_handler(httplib::Server::HandlerWithResponse([](const httplib::Request &, httplib::Response &res) {
      if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
      std::string reason = res.status == 413   ? "body too large (max " + std::to_string(kMaxBody) + " bytes)"
                           : res.status == 404 ? "not found"
                           : res.status == 400 ? "bad request"
                                               : "error " + std::to_string(res.status);
      answerError(res, res.status, reason);
      return httplib::Server::HandlerResponse::Handled;
    }));

    server.set_exception_handler([](const httplib::Request &, httplib::Response &res, std::exception_ptr ep) {
      try {
        if (ep) std::rethrow_exception(ep);
      } catch (const std::exception &e) {
        std::cerr << "velmora-server: request failed: " << e.what() << '\n';
      } catch (...) {
        std::cerr << "velmora-server: request failed\n";
      }
      answerError(res, 500, "internal error");
    });

    // Recorded before the answer is written, so a client that reads /metrics next sees its request.
    server.set_post_routing_handler([this](const httplib::Request &req, httplib::Response &res) { finish(req, res); });
  }

  // The path below the base path, or nullopt when the request is outside it.
  std::optional<std::string_view> relative(const httplib::Request &req) const {
    std::string_view path = req.path;
    if (path.substr(0, options.basePath.size()) != options.basePath) return std::nullopt;
    return path.substr(options.basePath.size());
  }

  void post(const httplib::Request &req, httplib::Response &res) {
    auto rel = relative(req);
    if (!rel || !Endpoints::known(*rel)) {
      if (rel) context.endpoint = "other";
      return answerError(res, 404, "not found");
    }
    context.endpoint = std::string(*rel);
    auto boundary = multipartBoundary(context.formType);
    if (!boundary) return answerError(res, 400, "bad multipart: Content-Type is not multipart/form-data with a boundary");
    MultipartResult parsed = parseMultipart(req.body, *boundary);
    if (!parsed.ok) return answerError(res, 400, "bad multipart: " + parsed.error);
    try {
      Answer answer = endpoints->handle(*rel, Form(std::move(parsed.fields)));
      context.uid = answer.uid;
      if (!answer.analyticsEvent.empty()) metrics.countEvent(answer.analyticsEvent);
      if (!answer.text.empty()) {
        res.status = answer.status;
        res.set_content(std::move(answer.text), kJson);
        context.result = "success";
        return;
      }
      answerJson(res, answer.status, answer.body);
    } catch (const RequestError &e) {
      answerError(res, e.status(), e.what());
    } catch (const StoreError &e) {
      std::cerr << "velmora-server: database: " << e.what() << '\n';
      answerError(res, 500, "internal error");
    }
  }

  void get(const httplib::Request &req, httplib::Response &res) {
    if (req.path == "/healthz") {
      context.endpoint = "healthz";
      bool ok = store.ping();
      res.status = ok ? 200 : 503;
      res.set_content(ok ? R"({"status":"ok"})" : R"({"status":"unavailable"})", kJson);
      return;
    }
    if (req.path == "/metrics") {
      context.endpoint = "metrics";
      res.set_content(metrics.render(), "text/plain; version=0.0.4; charset=utf-8");
      return;
    }
    auto rel = relative(req);
    if (!rel) return answerError(res, 404, "not found");
    if (Endpoints::known(*rel)) {
      context.endpoint = std::string(*rel);
      return answerError(res, 405, "method not allowed");
    }
    std::string_view page = *rel;
    // The game asks for the review picture as base URL + "/assets/...", with a double slash.
    while (!page.empty() && page.front() == '/') page.remove_prefix(1);
    context.endpoint = std::string(page);
    auto html = [&](int status, std::string body) {
      res.status = status;
      res.set_content(std::move(body), kHtml);
    };
    if (page == "play") {
      res.status = 301;
      res.set_header("Location", options.basePath + "play/");
      return;
    }
    if (page.starts_with("play/")) {
      context.endpoint = "play";
      auto file = webFiles.get(page.substr(5), req.get_header_value("Accept-Encoding"), req.get_header_value("If-None-Match"));
      if (!file) return answerError(res, 404, "not found");
      res.status = file->status;
      for (const auto &[name, value] : file->headers) res.set_header(name, value);
      if (file->status == 200) res.set_content(std::move(file->body), file->contentType);
      return;
    }
    if (page == "sc.php") return html(200, shareCardPage(publicBase));
    if (page == "store.php") return html(200, storePage(publicBase, req.get_param_value("product")));
    if (page == "line.php") {
      std::string message = req.get_param_value("line_message");
      if (message.empty() || message.size() > 2048) return html(400, errorPage("line_message 缺失或过长"));
      return html(200, linePage(message));
    }
    if (page == "assets/review_popup.jpg") {
      res.set_content(reviewPicture, "image/jpeg");
      res.set_header("Cache-Control", "public, max-age=86400");
      return;
    }
    if (page == "ads/video.html") {
      std::string session = req.get_param_value("session");
      if (session.size() > 64 || !isAlnum(session)) return html(400, errorPage("session 无效"));
      std::string solt = randomHex(8);
      res.set_header("Cache-Control", "no-store");
      return html(200, videoPage(config.videoReturnUrl, solt, sha256Hex(session + solt), config.videoCountdownSeconds));
    }
    if (page == "ads/banner.html" || page == "ads/icon.html") {
      std::string slot = req.get_param_value("slot").substr(0, 64);
      return html(200, webViewAdPage(publicBase, slot, page == "ads/icon.html"));
    }
    constexpr std::string_view kHouse = "ads/house/";
    if (page.substr(0, kHouse.size()) == kHouse && page.size() > kHouse.size() + 5 &&
        page.substr(page.size() - 5) == ".html") {
      std::string kind(page.substr(kHouse.size(), page.size() - kHouse.size() - 5));
      std::string body = houseAdPage(publicBase, kind);
      if (!body.empty()) return html(200, std::move(body));
    }
    context.endpoint = "other";
    answerError(res, 404, "not found");
  }

  void finish(const httplib::Request &req, const httplib::Response &res) {
    double seconds =
        context.start == Clock::time_point{} ? 0.0 : std::chrono::duration<double>(Clock::now() - context.start).count();
    if (res.status >= 400 && context.errorKind.empty()) context.errorKind = errorKindFor(res.status);
    metrics.record(context.endpoint, res.status, seconds, context.errorKind);
    if (log.enabled()) {
      // The line is laid out by hand into a buffer each worker keeps: the same text as dumping an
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
      if (!context.result.empty()) {
        line += ",\"result\":";
        appendJsonString(line, context.result);
      }
      if (!context.reason.empty()) {
        line += ",\"reason\":";
        appendJsonString(line, context.reason);
      }
      if (context.uid) {
        line += ",\"uid\":\"";
        appendInteger(line, *context.uid);
        line += '"';
      }
      line += ",\"ms\":";
      line += ordered_json(std::round(seconds * 1e6) / 1e3).dump();
      line += ",\"remote\":";
      appendJsonString(line, req.remote_addr);
      line += '}';
      log.write(line);
    }
    context = RequestContext{};
  }
};

HttpServer::HttpServer(ServerOptions options, GameConfig config, Store &store, Endpoints::Clock clock)
    : impl_(std::make_unique<Impl>(std::move(options), std::move(config), store, std::move(clock))) {
  impl_->configure();
}

HttpServer::~HttpServer() = default;

int HttpServer::bind() {
  Impl &m = *impl_;
  int port = m.options.port;
  if (port == 0) {
    port = m.server.bind_to_any_port(m.options.host);
    if (port < 0) throw std::runtime_error("cannot listen on " + m.options.host + ":0");
  } else if (!m.server.bind_to_port(m.options.host, port)) {
    throw std::runtime_error("cannot listen on " + m.options.host + ":" + std::to_string(port));
  }
  m.server.widenBacklog(1024);
  std::string origin = m.options.publicUrl;
  if (origin.empty()) {
    bool v6 = m.options.host.find(':') != std::string::npos;
    origin = "http://" + (v6 ? "[" + m.options.host + "]" : m.options.host) + ":" + std::to_string(port);
  }
  while (!origin.empty() && origin.back() == '/') origin.pop_back();
  m.publicBase = origin + m.options.basePath;
  m.endpoints = std::make_unique<Endpoints>(m.config, m.store, m.publicBase, m.clock);
  return port;
}

void HttpServer::run() {
  if (!impl_->endpoints) throw std::logic_error("HttpServer::run before bind");
  impl_->server.listen_after_bind();
  impl_->log.flush();  // the requests served last are on the file when run() returns
}

void HttpServer::stop() { impl_->server.stop(); }

const std::string &HttpServer::publicBase() const { return impl_->publicBase; }

}  // namespace velmora::server
