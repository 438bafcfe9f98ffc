#include "tests/server/test_server.h"

#include "tests/server/postgres_cluster.h"

#include <filesystem>
#include <stdexcept>

namespace velmora::server::test {
namespace {

Reply toReply(const httplib::Result &r) {
  // A transport failure leaves no response to dereference, so it throws here; an HTTP error status
  // still comes back as an ordinary reply.
  if (!r) throw std::runtime_error("no answer from the test server: " + httplib::to_string(r.error()));
  Reply reply;
  reply.status = r->status;
  reply.raw = r->body;
  reply.contentType = r->get_header_value("Content-Type");
  // With exceptions turned off, a body that is not JSON parses to a discarded value, which the
  // next line turns into null.
  reply.body = nlohmann::json::parse(r->body, nullptr, false);
  if (reply.body.is_discarded()) reply.body = nullptr;
  return reply;
}

}  // namespace

std::string backendName(Backend b) { return b == Backend::sqlite ? "sqlite" : "postgres"; }

ScratchDir::ScratchDir() {
  // mkdtemp overwrites the X's in place, so this must be a writable array and not a pointer to a
  // literal.
  char pattern[] = "/tmp/velmora-test-XXXXXX";
  if (!mkdtemp(pattern)) throw std::runtime_error("cannot create a scratch folder");
  path_ = pattern;
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(path_, ec);
}

std::string databaseUrl(Backend backend, const std::string &scratchDir) {
  if (backend == Backend::postgres) return sharedPostgresUrl();
  return "sqlite:" + scratchDir + "/velmora.db";
}

TestServer::TestServer(Backend backend, GameConfig config, std::size_t threads, std::string accessLog) {
  ServerOptions options;
  options.threads = threads;
  options.accessLog = std::move(accessLog);
  start(backend, std::move(config), std::move(options), {});
}

TestServer::TestServer(Backend backend, const TestServerSetup &setup) {
  ServerOptions options;
  options.threads = 4;
  options.accessLog = "off";
  if (setup.options) setup.options(options);
  GameConfig config = GameConfig::defaults();
  if (setup.config) setup.config(config);
  start(backend, std::move(config), std::move(options), setup.routes, setup.databaseUrl);
}

void TestServer::start(Backend backend, GameConfig config, ServerOptions options,
                       const std::function<void(HttpServer &)> &routes, const std::string &databaseUrl) {
  char pattern[] = "/tmp/velmora-test-XXXXXX";
  if (!mkdtemp(pattern)) throw std::runtime_error("cannot create a scratch folder");
  scratch_ = pattern;
  store_ = Store::open(databaseUrl.empty() ? test::databaseUrl(backend, scratch_) : databaseUrl, 8);
  options.port = 0;
  server_ = std::make_unique<HttpServer>(options, std::move(config), *store_, [this] { return now_.load(); });
  if (routes) routes(*server_);
  port_ = server_->bind();
  thread_ = std::thread([this] { server_->run(); });
}

TestServer::~TestServer() {
  server_->stop();
  // The join must follow stop(), which ends run(), and precede the resets, since the thread still
  // uses server_.
  thread_.join();
  server_.reset();
  store_.reset();
  std::error_code ec;
  std::filesystem::remove_all(scratch_, ec);
}

Reply TestServer::post(const std::string &path, const Fields &fields) const {
  return postRaw(path, gameBody(fields, kBoundary), "multipart/form-data; boundary=" + kBoundary);
}

Reply TestServer::postRaw(const std::string &path, const std::string &body, const std::string &contentType) const {
  httplib::Client client("127.0.0.1", port_);
  client.set_read_timeout(30);
  httplib::Headers headers = {{"MIME-Version", "1.0"}};
  return toReply(client.Post(("/side/velmora/" + path).c_str(), headers, body, contentType.c_str()));
}

Reply TestServer::get(const std::string &path) const {
  httplib::Client client("127.0.0.1", port_);
  return toReply(client.Get(path.c_str()));
}

Player TestServer::registerPlayer() const {
  Reply r = post("user/register.php", {{"app_ver", "1"}, {"platform", "Android"}, {"model", "Pixel"}, {"platform_ver", "14"}});
  // is_object() is tested first because value() throws on any other JSON type, which would hide
  // the raw answer reported below.
  if (r.status != 200 || !r.body.is_object() || r.body.value("result", "") != "success") {
    throw std::runtime_error("register failed: " + r.raw);
  }
  return Player{r.body["profile"]["uid"].get<std::string>(), r.body["profile"]["token"].get<std::string>()};
}

Fields TestServer::withSession(const Player &p, Fields more) const {
  Fields f = {{"token", p.token}, {"uid", p.uid}};
  f.insert(f.end(), more.begin(), more.end());
  return f;
}

}  // namespace velmora::server::test
