// One client connection on its I/O thread: reads requests with non-blocking reads when the socket is
// readable, holds no buffer while idle, answers in order (pipelined requests wait their turn), and
// runs one timer whose deadline follows the connection's state: idle keep-alive, the request head
// from its first byte, the body, the handler's allowance, the write, the lingering close. A handler
// answers through a Completion, which posts the answer back onto this connection's I/O thread (its
// strand: every step of a connection runs there, one at a time).
#pragma once

#include "server/http/connection_settings.h"
#include "server/http/metrics.h"
#include "server/http/request.h"
#include "server/http/router.h"
#include "server/http/worker_pool.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include <atomic>
#include <optional>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace velmora::server {

class HttpConnection;

// What every connection of one server shares.
class ServerCore {
 public:
  ConnectionSettings settings;
  Router router;
  WorkerPool *workers = nullptr;
  Metrics *metrics = nullptr;
  /// Called on the connection's thread for every answer, before it is written.
  std::function<void(const HttpRequest &, const HttpResponse &, double seconds)> record;
  /// The metrics label of a path no route serves with the request's method.
  std::function<std::string(std::string_view path)> label;
  std::atomic<bool> stopping{false};

  // Completions from other threads pass through the gate; once it is closed (the I/O threads are
  // gone) they are dropped instead of posted.
  struct Gate {
    std::atomic<bool> open{true};
    std::atomic<int> users{0};
    void close();
  };
  std::shared_ptr<Gate> gate = std::make_shared<Gate>();

  void add(HttpConnection *c, std::weak_ptr<HttpConnection> ref);
  void remove(HttpConnection *c);
  std::vector<std::shared_ptr<HttpConnection>> openConnections();
  /// Waits until no connection is open or `deadline` passes; true when none is open.
  bool waitUntilClosed(std::chrono::steady_clock::time_point deadline);

 private:
  std::mutex mutex_;
  std::condition_variable closed_;
  std::unordered_map<HttpConnection *, std::weak_ptr<HttpConnection>> open_;
};

class HttpConnection : public std::enable_shared_from_this<HttpConnection> {
 public:
  HttpConnection(ServerCore &core, boost::asio::ip::tcp::socket socket);
  ~HttpConnection();
  HttpConnection(const HttpConnection &) = delete;
  HttpConnection &operator=(const HttpConnection &) = delete;

  /// The rest run on the connection's executor (post them there).
  void start();
  /// The server stops: idle and half-received connections close now, requests in flight finish.
  void stop();
  void close();

  boost::asio::any_io_executor executor() { return socket_.get_executor(); }

 private:
  enum class State { idle, reading, continuing, handling, writing, lingering, closed };
  // Who may touch the socket and the state. The I/O thread, except while a worker runs the
  // request's handler: a handler that answers at once has its answer written by that worker, which
  // then waits for the next request as the I/O thread would, so that a request costs no hand-over
  // back to the I/O thread. The I/O thread takes a connection back from a worker only when the
  // handler's allowance has passed or the connection must close.
  // owner_ is `io`, or the request number × 4 + `worker` or + `finishing` (writing its answer).
  enum Owner : std::uint64_t { io = 0, worker = 1, finishing = 2 };
  using Clock = std::chrono::steady_clock;
  class Reply;
  struct Job;

  void readMore();
  void waitReadable();
  void readable(const boost::system::error_code &ec);
  // Hands `bytes` to the parser; false when reading stops for now (answered, dispatched, closed).
  bool take(std::string_view bytes);
  bool advance();
  void endOfStream();
  void dispatch();
  void refuse();
  void respond(std::uint64_t request, HttpResponse response);
  void write(HttpResponse response);
  void sendFrom(std::size_t from);
  std::optional<std::uint64_t> deliveredBytes();
  void written(bool ok);
  void linger();
  void nextRequest();
  // On the worker that ran the handler: the answer it gave at once.
  void finishOnWorker(std::uint64_t request, HttpResponse response);
  enum class Hot { answered, released, no };
  Hot runHere(std::string_view bytes, std::uint64_t &request, HttpResponse &answer);
  // On the worker, after a handler that answers later: the connection goes back to the I/O thread.
  void releaseWorker(std::uint64_t request);
  void handBack();

  void setDeadline(Clock::time_point at);
  void armTimer(Clock::time_point at);
  void timerFired();
  void deadlinePassed();
  Clock::time_point deadline() const { return Clock::time_point(Clock::duration(deadline_.load(std::memory_order_acquire))); }
  void storeDeadline(Clock::time_point at) { deadline_.store(at.time_since_epoch().count(), std::memory_order_release); }
  bool mine() const { return owner_.load(std::memory_order_acquire) == io; }

  ServerCore &core_;
  boost::asio::ip::tcp::socket socket_;
  boost::asio::steady_timer timer_;
  State state_ = State::idle;
  std::atomic<std::uint64_t> owner_{io};
  std::atomic<bool> stopWanted_{false}, closeWanted_{false};
  std::atomic<bool> readableEarly_{false};  // the socket became readable before the worker let go
  std::atomic<Clock::rep> deadline_{0};
  // The timer itself is the I/O thread's alone.
  Clock::time_point timerAt_;
  bool timerArmed_ = false;
  std::uint64_t timerGeneration_ = 0;

  std::string remote_;
  std::string pending_;  // bytes read but not yet parsed; empty (and freed) while idle
  std::unique_ptr<RequestParser> parser_;
  std::shared_ptr<HttpRequest> request_;  // the request being handled
  const Router::Route *route_ = nullptr;
  Clock::time_point requestStart_;
  std::uint64_t requestNumber_ = 0;  // answers for an earlier request are dropped
  bool keepAlive_ = true;
  bool stopping_ = false;
  bool headTimed_ = false, bodyTimed_ = false, continued_ = false;
  std::size_t lingered_ = 0;
  std::uint64_t sentBytes_ = 0;                      // handed to the kernel, over the connection's life
  std::optional<std::uint64_t> deliveredAtDeadline_;  // acknowledged by the client when the write limit was last set
  std::string out_;
};

}  // namespace velmora::server
