#include "server/http/connection.h"

#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/http/status.hpp>

#include <poll.h>
#include <sys/ioctl.h>
#ifdef __linux__
#include <linux/sockios.h>
#endif

#include <algorithm>
#include <array>
#include <cerrno>
#include <optional>
#include <iostream>
#include <thread>

namespace velmora::server {
namespace {

namespace asio = boost::asio;
using boost::system::error_code;

// Each I/O thread reads into one buffer of its own; a connection keeps only the bytes it has not
// parsed yet, so an idle connection holds no buffer at all.
constexpr std::size_t kReadChunk = 64 * 1024;
thread_local std::array<char, kReadChunk> readBuffer;
// Most a closing connection discards before it closes anyway.
constexpr std::size_t kLingerBytes = 256 * 1024;
// How long a closing connection lingers once the server stops.
constexpr std::chrono::milliseconds kStopLinger{300};
// How long a worker that has written an answer waits for the connection's next request.
constexpr timespec kHotWait{0, 1'000'000};
// How soon the timer looks again while a worker is busy writing a connection's answer.
constexpr std::chrono::milliseconds kRecheck{1};


bool lessNoCase(std::string_view a, std::string_view b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
  });
}

// The answer as it goes on the wire, in one piece: status line, headers in case-insensitive name
// order, body (none for HEAD).
std::string serialize(const HttpResponse &r, bool headOnly, bool keepAlive, std::chrono::milliseconds idle) {
  std::vector<std::pair<std::string_view, std::string>> headers;
  headers.reserve(r.headers.size() + 3);
  for (const auto &[name, value] : r.headers) headers.emplace_back(name, value);
  if (keepAlive) {
    headers.emplace_back("Keep-Alive", "timeout=" + std::to_string(idle.count() / 1000));
  } else {
    headers.emplace_back("Connection", "close");
  }
  headers.emplace_back("Content-Length", std::to_string(r.body.size()));
  if (!r.contentType.empty()) headers.emplace_back("Content-Type", r.contentType);
  std::stable_sort(headers.begin(), headers.end(), [](const auto &a, const auto &b) { return lessNoCase(a.first, b.first); });

  auto reason = boost::beast::http::obsolete_reason(boost::beast::http::int_to_status(static_cast<unsigned>(r.status)));
  std::string out;
  out.reserve(128 + (headOnly ? 0 : r.body.size()));
  out += "HTTP/1.1 ";
  out += std::to_string(r.status);
  out += ' ';
  out.append(reason.data(), reason.size());
  out += "\r\n";
  for (const auto &[name, value] : headers) {
    out += name;
    out += ": ";
    out += value;
    out += "\r\n";
  }
  out += "\r\n";
  if (!headOnly) out += r.body;
  return out;
}

}  // namespace

void ServerCore::Gate::close() {
  open.store(false);
  while (users.load() != 0) std::this_thread::yield();
}

void ServerCore::add(HttpConnection *c, std::weak_ptr<HttpConnection> ref) {
  std::lock_guard lock(mutex_);
  open_.emplace(c, std::move(ref));
  metrics->connections.open.store(static_cast<std::int64_t>(open_.size()));
}

void ServerCore::remove(HttpConnection *c) {
  std::lock_guard lock(mutex_);
  if (open_.erase(c) == 0) return;
  metrics->connections.open.store(static_cast<std::int64_t>(open_.size()));
  if (open_.empty()) closed_.notify_all();
}

std::vector<std::shared_ptr<HttpConnection>> ServerCore::openConnections() {
  std::lock_guard lock(mutex_);
  std::vector<std::shared_ptr<HttpConnection>> out;
  out.reserve(open_.size());
  for (auto &[c, ref] : open_) {
    if (auto strong = ref.lock()) out.push_back(std::move(strong));
  }
  return out;
}

bool ServerCore::waitUntilClosed(std::chrono::steady_clock::time_point deadline) {
  std::unique_lock lock(mutex_);
  return closed_.wait_until(lock, deadline, [&] { return open_.empty(); });
}

// The request a worker thread is running the handler of, so that an answer given during the call
// is written by that worker.
struct HttpConnection::Job {
  HttpConnection *connection;
  std::uint64_t request;
  std::optional<HttpResponse> answer;
  static thread_local Job *current;
};
thread_local HttpConnection::Job *HttpConnection::Job::current = nullptr;

// The completion's way back: an answer given during a worker's handler call goes to that worker;
// any other is posted onto the connection's executor, for the request it was made for, and dropped
// when the connection is gone or the server's I/O threads have ended.
class HttpConnection::Reply final : public Completion::Target {
 public:
  Reply(HttpConnection &connection, std::uint64_t request, std::shared_ptr<ServerCore::Gate> gate)
      : raw_(&connection), connection_(connection.weak_from_this()), executor_(connection.executor()),
        request_(request), gate_(std::move(gate)) {}

  void deliver(HttpResponse response) override {
    if (Job *job = Job::current; job && job->connection == raw_ && job->request == request_ && !job->answer) {
      job->answer = std::move(response);
      return;
    }
    ++gate_->users;
    if (gate_->open.load()) {
      if (auto c = connection_.lock()) {
        asio::post(executor_, [c = std::move(c), request = request_, r = std::move(response)]() mutable {
          c->respond(request, std::move(r));
        });
      }
    }
    --gate_->users;
  }

 private:
  HttpConnection *raw_;
  std::weak_ptr<HttpConnection> connection_;
  asio::any_io_executor executor_;
  std::uint64_t request_;
  std::shared_ptr<ServerCore::Gate> gate_;
};

HttpConnection::HttpConnection(ServerCore &core, asio::ip::tcp::socket socket)
    : core_(core), socket_(std::move(socket)), timer_(socket_.get_executor()) {}

HttpConnection::~HttpConnection() { core_.remove(this); }

void HttpConnection::start() {
  error_code ec;
  socket_.set_option(asio::ip::tcp::no_delay(true), ec);
  socket_.non_blocking(true, ec);
  auto peer = socket_.remote_endpoint(ec);
  if (!ec) remote_ = peer.address().to_string();
  if (core_.stopping.load()) return close();
  setDeadline(Clock::now() + core_.settings.idle);
  readMore();
}

void HttpConnection::stop() {
  if (!mine()) {
    // A worker has it: it stops the connection when it hands it back. The grace still counts.
    stopWanted_ = true;
    setDeadline(std::min(deadline(), Clock::now() + core_.settings.stopGrace));
    if (mine() && stopWanted_.exchange(false)) stop();
    return;
  }
  stopping_ = true;
  keepAlive_ = false;
  switch (state_) {
    case State::idle:
      if (core_.settings.stopIdle.count() <= 0) return close();
      setDeadline(std::min(deadline(), Clock::now() + core_.settings.stopIdle));
      return;
    case State::reading:
      // A head not yet complete is dropped; a request whose head has arrived is in flight.
      if (!parser_ || parser_->state() == RequestParser::State::head) return close();
      setDeadline(std::min(deadline(), Clock::now() + core_.settings.stopBody));
      return;
    case State::continuing:
      setDeadline(std::min(deadline(), Clock::now() + core_.settings.stopBody));
      return;
    case State::handling:
      setDeadline(std::min(deadline(), Clock::now() + core_.settings.stopGrace));
      return;
    case State::lingering:
      setDeadline(std::min(deadline(), Clock::now() + kStopLinger));
      return;
    default: return;
  }
}

void HttpConnection::close() {
  if (std::uint64_t token = owner_.load(); token != io) {
    // Taken back from a worker still in its handler (its answer will be dropped); one that is
    // writing hands the connection back and closes it then.
    if ((token & 3) != worker || !owner_.compare_exchange_strong(token, io)) {
      closeWanted_ = true;
      if (mine() && closeWanted_.exchange(false)) close();
      return;
    }
  }
  if (state_ == State::closed) return;
  state_ = State::closed;
  error_code ec;
  socket_.close(ec);
  timer_.cancel();
  pending_.clear();
  parser_.reset();
}

// Reads what has arrived. A read comes before every wait: the reactor reports readiness by edges,
// so waiting is only right once a read found nothing.
void HttpConnection::readMore() {
  while (state_ == State::idle || state_ == State::reading || state_ == State::lingering) {
    error_code ec;
    std::size_t n = socket_.read_some(asio::buffer(readBuffer), ec);
    if (ec == asio::error::would_block || ec == asio::error::try_again) return waitReadable();
    if (ec == asio::error::eof) return endOfStream();
    if (ec) return close();
    if (state_ == State::lingering) {  // discarded, up to a bound
      lingered_ += n;
      if (lingered_ > kLingerBytes) return close();
      continue;
    }
    if (!take(std::string_view(readBuffer.data(), n))) return;
  }
}

void HttpConnection::waitReadable() {
  if (state_ == State::idle) {
    // Nothing is kept while waiting for the next request.
    std::string().swap(pending_);
    parser_.reset();
  }
  socket_.async_wait(asio::socket_base::wait_read,
                     [self = shared_from_this()](const error_code &ec) { self->readable(ec); });
}

// A worker sets up the wait for the next request just before it hands the connection back: the
// bytes may come first, and then the worker reads them on the I/O thread once it has let go.
void HttpConnection::readable(const error_code &ec) {
  if (!mine()) {
    readableEarly_ = true;
    if (!mine() || !readableEarly_.exchange(false)) return;
  }
  if (ec || state_ == State::closed) return;
  readMore();
}

bool HttpConnection::take(std::string_view bytes) {
  if (state_ == State::idle) {
    state_ = State::reading;
    parser_ = std::make_unique<RequestParser>(core_.settings.limits);
    headTimed_ = bodyTimed_ = continued_ = false;
  }
  if (pending_.empty()) {
    std::size_t used = parser_->feed(bytes);
    pending_.assign(bytes.substr(used));
  } else {
    pending_.append(bytes);
    pending_.erase(0, parser_->feed(pending_));
  }
  return advance();
}

// Acts on the parser's state after new bytes; true when it needs more of them.
bool HttpConnection::advance() {
  switch (parser_->state()) {
    case RequestParser::State::head:
      if (!parser_->started()) {  // only empty lines so far
        state_ = State::idle;
        return true;
      }
      if (!headTimed_) {  // the head has its time from its first byte on
        headTimed_ = true;
        setDeadline(Clock::now() + core_.settings.head);
      }
      return true;
    case RequestParser::State::body:
    case RequestParser::State::untilEof:
      if (!bodyTimed_ && !stopping_) {
        bodyTimed_ = true;
        setDeadline(Clock::now() + core_.settings.body);
      }
      if (parser_->wantsContinue() && !continued_ && pending_.empty() && parser_->request().body.empty()) {
        // The go-ahead for a client that waits before it sends its body.
        continued_ = true;
        state_ = State::continuing;
        static const std::string kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
        asio::async_write(socket_, asio::buffer(kContinue), [self = shared_from_this()](const error_code &ec, std::size_t) {
          if (ec || self->state_ != State::continuing) return self->close();
          self->state_ = State::reading;
          self->readMore();
        });
        return false;
      }
      return true;
    case RequestParser::State::done:
      dispatch();
      return false;
    case RequestParser::State::refused:
      refuse();
      return false;
  }
  return false;
}

void HttpConnection::endOfStream() {
  if (state_ == State::lingering || state_ == State::idle || !parser_) return close();
  parser_->endOfStream();
  if (parser_->state() == RequestParser::State::done) {
    dispatch();  // an unframed body ends with the stream; the answer still goes out
    return;
  }
  close();  // half a request: nobody to answer
}

void HttpConnection::refuse() {
  HttpRequest &r = parser_->request();
  r.remote = remote_;
  request_ = std::make_shared<HttpRequest>(std::move(r));
  requestStart_ = Clock::now();
  keepAlive_ = false;
  ++requestNumber_;
  state_ = State::handling;
  write(HttpResponse::error(parser_->refusalStatus(), parser_->refusalReason()));
}

void HttpConnection::dispatch() {
  HttpRequest &parsed = parser_->request();
  parsed.remote = remote_;
  keepAlive_ = keepAlive_ && parser_->keepAlive() && !stopping_;
  request_ = std::make_shared<HttpRequest>(std::move(parsed));
  requestStart_ = Clock::now();
  std::uint64_t number = ++requestNumber_;
  state_ = State::handling;

  Router::Match match = core_.router.find(request_->method, request_->path);
  route_ = match.route;
  if (!route_) {
    HttpResponse r = match.allow.empty() ? HttpResponse::error(404, "not found")
                                         : HttpResponse::error(405, "method not allowed");
    if (!match.allow.empty()) r.headers.emplace_back("Allow", match.allow);
    if (core_.label) r.endpoint = core_.label(request_->path);
    return write(std::move(r));
  }
  if (route_->options.worker && route_->options.fromMemory) {
    std::optional<HttpResponse> quick;
    try {
      quick = route_->options.fromMemory(*request_);
    } catch (const std::exception &) {
      // the worker answers it
    }
    if (quick) return write(std::move(*quick));
  }
  setDeadline(Clock::now() + route_->options.allowance);
  Completion done(std::make_shared<Reply>(*this, number, core_.gate));
  if (route_->options.worker && route_->options.withoutWorker) {
    bool taken = false;
    try {
      taken = route_->options.withoutWorker(*request_, done);
    } catch (const std::exception &) {
      // the pool has it
    }
    if (taken) return;
  }
  if (route_->options.worker) {
    owner_.store(number * 4 + worker);
    bool queued = core_.workers->trySubmit([self = shared_from_this(), route = route_, request = request_, number,
                                            done]() mutable {
      Job job{self.get(), number, {}};
      Job::current = &job;
      try {
        route->handler(*request, done);
      } catch (const std::exception &e) {
        std::cerr << "velmora-server: request failed: " << e.what() << '\n';
        done(HttpResponse::error(500, "internal error"));
      }
      done = Completion();  // a handler that dropped its completion unanswered answers 500 here
      Job::current = nullptr;
      if (job.answer) return self->finishOnWorker(number, std::move(*job.answer));
      self->releaseWorker(number);
    });
    if (!queued) {
      owner_.store(io);
      HttpResponse busy = HttpResponse::error(503, "server busy");
      busy.headers.emplace_back("Retry-After", "1");
      done(std::move(busy));
    }
    return;
  }
  try {
    route_->handler(*request_, done);
  } catch (const std::exception &e) {
    std::cerr << "velmora-server: request failed: " << e.what() << '\n';
    done(HttpResponse::error(500, "internal error"));
  }
}

void HttpConnection::respond(std::uint64_t request, HttpResponse response) {
  if (!mine()) {
    // Answered from another thread while the worker is still in the handler: after it.
    asio::post(executor(), [self = shared_from_this(), request, r = std::move(response)]() mutable {
      self->respond(request, std::move(r));
    });
    return;
  }
  if (state_ != State::handling || request != requestNumber_) return;
  write(std::move(response));
}

void HttpConnection::write(HttpResponse response) {
  double seconds = std::chrono::duration<double>(Clock::now() - requestStart_).count();
  if (core_.record) core_.record(*request_, response, seconds);  // before the client can ask /metrics again
  if (stopping_) keepAlive_ = false;
  out_ = serialize(response, request_->method == "HEAD", keepAlive_, core_.settings.idle);
  state_ = State::writing;
  sendFrom(0);
}

// The answer goes out piece by piece, and every piece the client takes moves the write limit on:
// the limit is on progress (nothing moved for `settings.write`), not on the whole answer, so a
// phone on a slow link gets all of a large file while a client that stops reading is cut off.
// Once the server is stopping, no later piece extends the limit.
void HttpConnection::sendFrom(std::size_t from) {
  if (from == 0 || !stopping_) {
    setDeadline(Clock::now() + core_.settings.write);
    deliveredAtDeadline_ = deliveredBytes();
  }
  socket_.async_write_some(asio::buffer(out_.data() + from, out_.size() - from),
                           [self = shared_from_this(), from](const error_code &ec, std::size_t n) {
                             self->sentBytes_ += n;
                             if (ec || self->state_ != State::writing) return self->written(!ec);
                             if (from + n < self->out_.size()) return self->sendFrom(from + n);
                             self->written(true);
                           });
}

void HttpConnection::finishOnWorker(std::uint64_t request, HttpResponse response) {
  std::uint64_t expected = request * 4 + worker;
  if (!owner_.compare_exchange_strong(expected, request * 4 + finishing)) return;  // taken back: too late
  auto onIo = [this](auto step) {
    handBack();
    asio::post(executor(), [self = shared_from_this(), step] { step(*self); });
  };
  while (true) {
    double seconds = std::chrono::duration<double>(Clock::now() - requestStart_).count();
    if (core_.record) core_.record(*request_, response, seconds);
    keepAlive_ = keepAlive_ && !stopWanted_.load() && !core_.stopping.load();
    out_ = serialize(response, request_->method == "HEAD", keepAlive_, core_.settings.idle);
    state_ = State::writing;
    // The answer in one non-blocking send; what the socket does not take the I/O thread writes.
    std::size_t sent = 0;
    while (sent < out_.size()) {
      ssize_t n = ::send(socket_.native_handle(), out_.data() + sent, out_.size() - sent, MSG_NOSIGNAL);
      if (n > 0) {
        sent += static_cast<std::size_t>(n);
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else {
        break;
      }
    }
    sentBytes_ += sent;
    if (sent < out_.size()) {
      if (errno != EAGAIN && errno != EWOULDBLOCK) return onIo([](HttpConnection &c) { c.close(); });
      out_.erase(0, sent);
      return onIo([](HttpConnection &c) { c.sendFrom(0); });
    }
    if (!keepAlive_ || !pending_.empty()) return onIo([](HttpConnection &c) { c.written(true); });
    // Waits for the next request as the I/O thread would.
    std::string().swap(out_);
    request_.reset();
    route_ = nullptr;
    parser_.reset();
    state_ = State::idle;
    storeDeadline(Clock::now() + core_.settings.idle);  // later than the timer: it re-arms by itself
    // A client on a keep-alive connection often sends its next request within a fraction of a
    // millisecond. While no other job waits, the worker waits that long for it and runs it itself.
    if (core_.workers->depth() == 0 && !stopWanted_.load() && !closeWanted_.load()) {
      pollfd p{socket_.native_handle(), POLLIN, 0};
      ::ppoll(&p, 1, &kHotWait, nullptr);
    }
    error_code ec;
    std::size_t n = socket_.read_some(asio::buffer(readBuffer), ec);
    if (ec == asio::error::would_block || ec == asio::error::try_again) {
      std::string().swap(pending_);
      socket_.async_wait(asio::socket_base::wait_read,
                         [self = shared_from_this()](const error_code &e) { self->readable(e); });
      return handBack();
    }
    if (ec) return onIo([](HttpConnection &c) { c.endOfStream(); });
    switch (runHere(std::string_view(readBuffer.data(), n), request, response)) {
      case Hot::answered: continue;  // written as the first one
      case Hot::released: return;
      case Hot::no:
        pending_.assign(readBuffer.data(), n);
        return onIo([](HttpConnection &c) { c.nextRequest(); });
    }
  }
}

// A whole request for a worker route, read by the worker that owns the connection: handled here,
// with the same rules as one dispatched from the I/O thread. Anything else goes to the I/O thread.
HttpConnection::Hot HttpConnection::runHere(std::string_view bytes, std::uint64_t &request, HttpResponse &answer) {
  auto parser = std::make_unique<RequestParser>(core_.settings.limits);
  if (parser->feed(bytes) != bytes.size() || parser->state() != RequestParser::State::done) return Hot::no;
  HttpRequest &parsed = parser->request();
  Router::Match match = core_.router.find(parsed.method, parsed.path);
  if (!match.route || !match.route->options.worker) return Hot::no;
  // Read without a worker, it is the I/O thread's: there it costs no worker's time.
  if (match.route->options.withoutWorker) return Hot::no;
  if (match.route->options.fromMemory) {
    // Answered from memory, it is the I/O thread's again: there it needs no worker at all.
    try {
      if (match.route->options.fromMemory(parsed)) return Hot::no;
    } catch (const std::exception &) {
    }
  }
  parsed.remote = remote_;
  keepAlive_ = keepAlive_ && parser->keepAlive();
  auto current = std::make_shared<HttpRequest>(std::move(parsed));
  request_ = current;
  route_ = match.route;
  requestStart_ = Clock::now();
  std::uint64_t number = ++requestNumber_;
  state_ = State::handling;
  // The allowance counts from here; the I/O thread's timer finds it when it next fires.
  storeDeadline(requestStart_ + route_->options.allowance);
  owner_.store(number * 4 + worker);
  Completion done(std::make_shared<Reply>(*this, number, core_.gate));
  Job job{this, number, {}};
  Job::current = &job;
  try {
    match.route->handler(*current, done);
  } catch (const std::exception &e) {
    std::cerr << "velmora-server: request failed: " << e.what() << '\n';
    done(HttpResponse::error(500, "internal error"));
  }
  done = Completion();
  Job::current = nullptr;
  if (!job.answer) {
    releaseWorker(number);
    return Hot::released;
  }
  std::uint64_t expected = number * 4 + worker;
  if (!owner_.compare_exchange_strong(expected, number * 4 + finishing)) return Hot::released;  // taken back
  request = number;
  answer = std::move(*job.answer);
  return Hot::answered;
}

void HttpConnection::releaseWorker(std::uint64_t request) {
  std::uint64_t expected = request * 4 + worker;
  // The answer comes later, through the I/O thread.
  if (owner_.compare_exchange_strong(expected, io)) handBack();
}

void HttpConnection::handBack() {
  owner_.store(io);
  if (readableEarly_.exchange(false)) {
    asio::post(executor(), [self = shared_from_this()] { self->readable({}); });
  }
  // A stop or close that came while the worker had the connection.
  if (closeWanted_.load() || stopWanted_.load()) {
    asio::post(executor(), [self = shared_from_this()] {
      if (self->closeWanted_.exchange(false)) return self->close();
      if (self->stopWanted_.exchange(false)) self->stop();
    });
  }
}

void HttpConnection::written(bool ok) {
  if (state_ != State::writing) return;
  if (!ok) return close();
  std::string().swap(out_);
  request_.reset();
  route_ = nullptr;
  if (!keepAlive_) return linger();
  nextRequest();
}

void HttpConnection::nextRequest() {
  state_ = State::idle;
  parser_.reset();
  setDeadline(Clock::now() + core_.settings.idle);
  if (!pending_.empty()) {
    // A pipelined request is already here.
    std::string bytes = std::move(pending_);
    pending_.clear();
    if (!take(bytes)) return;
  }
  readMore();
}

// Closes our side and reads until the client closes, so that the kernel does not reset the
// connection (and lose the answer) over bytes the client sent after the request.
void HttpConnection::linger() {
  state_ = State::lingering;
  std::string().swap(pending_);
  parser_.reset();
  lingered_ = 0;
  error_code ec;
  socket_.shutdown(asio::socket_base::shutdown_send, ec);
  if (ec) return close();
  setDeadline(Clock::now() + (stopping_ ? std::min(core_.settings.linger, kStopLinger) : core_.settings.linger));
  readMore();
}

// On the I/O thread only (the timer is its own); a worker only ever moves the deadline later, which
// the timer finds when it fires.
void HttpConnection::setDeadline(Clock::time_point at) {
  storeDeadline(at);
  if (!timerArmed_ || at < timerAt_) armTimer(at);
}

void HttpConnection::armTimer(Clock::time_point at) {
  timerAt_ = at;
  timerArmed_ = true;
  timer_.expires_at(at);
  timer_.async_wait([self = shared_from_this(), generation = ++timerGeneration_](const error_code &ec) {
    if (ec || generation != self->timerGeneration_) return;
    self->timerArmed_ = false;
    self->timerFired();
  });
}

void HttpConnection::timerFired() {
  auto now = Clock::now();
  if (now < deadline()) return armTimer(deadline());
  if (std::uint64_t token = owner_.load(); token != io) {
    // The handler has had its allowance: the connection is taken back from its worker.
    if ((token & 3) != worker || !owner_.compare_exchange_strong(token, io)) return armTimer(now + kRecheck);
  }
  if (state_ == State::closed) return;
  deadlinePassed();
}

// Bytes the client has acknowledged over the connection's life: what we handed to the kernel less
// what its queue still holds. A large send buffer drained by a slow client wakes the writer only
// once a third of it is free, which can take longer than the write limit while bytes keep moving,
// so the limit looks at this count too.
std::optional<std::uint64_t> HttpConnection::deliveredBytes() {
#ifdef __linux__
  int queued = 0;
  if (::ioctl(socket_.native_handle(), SIOCOUTQ, &queued) == 0 && queued >= 0 &&
      static_cast<std::uint64_t>(queued) <= sentBytes_) {
    return sentBytes_ - static_cast<std::uint64_t>(queued);
  }
#endif
  return std::nullopt;
}

void HttpConnection::deadlinePassed() {
  if (state_ == State::writing && !stopping_) {
    auto delivered = deliveredBytes();
    if (delivered && deliveredAtDeadline_ && *delivered > *deliveredAtDeadline_) {
      setDeadline(Clock::now() + core_.settings.write);
      deliveredAtDeadline_ = delivered;
      return;
    }
  }
  switch (state_) {
    case State::reading:
      if (parser_ && parser_->state() == RequestParser::State::head) {
        ++core_.metrics->connections.headTimeouts;
      } else {
        ++core_.metrics->connections.bodyTimeouts;
      }
      return close();
    case State::handling: {
      // The handler has had its allowance; a late answer is dropped.
      ++requestNumber_;
      HttpResponse late = HttpResponse::error(503, "no answer in time");
      late.headers.emplace_back("Retry-After", "1");
      return write(std::move(late));
    }
    default: return close();
  }
}

}  // namespace velmora::server
