#include "server/store/postgres_pipeline.h"

#include <libpq-fe.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <chrono>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_set>

namespace velmora::server {
namespace {

struct Job {
  int id = 0;
  std::string_view sql;  // the store's statements are constants
  std::vector<std::optional<std::string>> params;
  PostgresPipeline::Done done;
};

// One connection in pipeline mode and what it waits for, in order: statements (whose `done` gets
// their rows), and the prepares and syncs that lie between them.
struct Link {
  enum class Kind { prepare, query, sync };
  struct Pending {
    Kind kind;
    PostgresPipeline::Done done;
    std::optional<Rows> rows;
    bool failed = false;
  };
  PGconn *conn = nullptr;
  std::unordered_set<int> prepared;
  std::deque<Pending> pending;
  bool sent = false;      // statements went out since the last sync
  bool unflushed = false;  // libpq holds bytes the socket did not take yet
  std::chrono::steady_clock::time_point retryAt{};  // after a failed connect: fail at once until then
};

Rows toRows(PGresult *r) {
  Rows rows;
  int n = PQntuples(r), columns = PQnfields(r);
  rows.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    Row row;
    row.values.reserve(static_cast<std::size_t>(columns));
    for (int c = 0; c < columns; ++c) {
      if (PQgetisnull(r, i, c)) {
        row.values.emplace_back();
      } else {
        row.values.emplace_back(std::string(PQgetvalue(r, i, c), static_cast<std::size_t>(PQgetlength(r, i, c))));
      }
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace

struct PostgresPipeline::Impl {
  Impl(std::string conninfo, std::size_t connections)
      : conninfo_(std::move(conninfo)), links_(connections == 0 ? 1 : connections),
        wake_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)), thread_([this] { loop(); }) {}

  ~Impl() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    signal();
    thread_.join();
    ::close(wake_);
  }

  void add(Job job) {
    {
      std::lock_guard lock(mutex_);
      if (!stopping_) {
        queue_.push_back(std::move(job));
        job.done = nullptr;
      }
    }
    if (job.done) return job.done(std::nullopt);  // stopping
    signal();
  }

 private:
  void signal() {
    std::uint64_t one = 1;
    [[maybe_unused]] auto n = ::write(wake_, &one, sizeof one);
  }

  void loop() {
    std::vector<pollfd> fds;
    for (;;) {
      std::vector<Job> jobs;
      {
        std::lock_guard lock(mutex_);
        if (stopping_) break;
        jobs.swap(queue_);
      }
      for (Job &job : jobs) send(std::move(job));
      for (Link &l : links_) {
        if (l.conn && l.sent) {
          l.sent = false;
          if (!PQpipelineSync(l.conn)) {
            drop(l);
            continue;
          }
          l.pending.push_back(Link::Pending{Link::Kind::sync, nullptr, std::nullopt});
        }
        flush(l);
      }
      fds.assign(1, pollfd{wake_, POLLIN, 0});
      for (Link &l : links_) {
        short events = static_cast<short>(POLLIN | (l.unflushed ? POLLOUT : 0));
        fds.push_back(pollfd{l.conn ? PQsocket(l.conn) : -1, events, 0});
      }
      if (::poll(fds.data(), fds.size(), 100) <= 0) continue;
      if (fds[0].revents & POLLIN) {
        std::uint64_t count;
        [[maybe_unused]] auto n = ::read(wake_, &count, sizeof count);
      }
      for (std::size_t i = 0; i < links_.size(); ++i) {
        if (!links_[i].conn || !fds[i + 1].revents) continue;
        if (fds[i + 1].revents & POLLOUT) flush(links_[i]);
        if (links_[i].conn && (fds[i + 1].revents & ~POLLOUT)) receive(links_[i]);
      }
    }
    for (Link &l : links_) drop(l);
    std::vector<Job> left;
    {
      std::lock_guard lock(mutex_);
      left.swap(queue_);
    }
    for (Job &job : left) job.done(std::nullopt);
  }

  void flush(Link &l) {
    if (!l.conn) return;
    int left = PQflush(l.conn);
    if (left < 0) return drop(l);
    l.unflushed = left == 1;
  }

  void send(Job job) {
    Link &l = links_[next_++ % links_.size()];
    // While the database cannot be reached the statements fail at once (their callers take the
    // long way) instead of each waiting for a connect of its own.
    if (!l.conn && (std::chrono::steady_clock::now() < l.retryAt || !connect(l))) return job.done(std::nullopt);
    const std::string name = "p" + std::to_string(job.id);
    if (!l.prepared.count(job.id)) {
      if (!PQsendPrepare(l.conn, name.c_str(), std::string(job.sql).c_str(), 0, nullptr)) {
        drop(l);
        return job.done(std::nullopt);
      }
      l.prepared.insert(job.id);
      l.pending.push_back(Link::Pending{Link::Kind::prepare, nullptr, std::nullopt});
    }
    std::vector<const char *> values;
    std::vector<int> lengths;
    for (const auto &p : job.params) {
      values.push_back(p ? p->c_str() : nullptr);
      lengths.push_back(p ? static_cast<int>(p->size()) : 0);
    }
    if (!PQsendQueryPrepared(l.conn, name.c_str(), static_cast<int>(values.size()), values.data(), lengths.data(),
                             nullptr, 0)) {
      drop(l);
      return job.done(std::nullopt);
    }
    l.sent = true;
    l.pending.push_back(Link::Pending{Link::Kind::query, std::move(job.done), std::nullopt});
  }

  void receive(Link &l) {
    if (!PQconsumeInput(l.conn) || PQstatus(l.conn) != CONNECTION_OK) return drop(l);
    while (!l.pending.empty() && !PQisBusy(l.conn)) {
      PGresult *r = PQgetResult(l.conn);
      Link::Pending &front = l.pending.front();
      if (front.kind == Link::Kind::sync) {
        if (!r) break;  // not expected: wait for more input
        PQclear(r);
        l.pending.pop_front();
        continue;
      }
      if (!r) {  // the end of this statement's results
        Link::Pending done = std::move(front);
        l.pending.pop_front();
        if (done.kind == Link::Kind::query) done.done(done.failed ? std::nullopt : std::move(done.rows));
        continue;
      }
      auto status = PQresultStatus(r);
      if (status == PGRES_TUPLES_OK) {
        front.rows = toRows(r);
      } else if (status != PGRES_COMMAND_OK) {
        front.failed = true;  // an error, or aborted by an earlier one before the sync
        if (front.kind == Link::Kind::prepare) l.prepared.clear();  // prepared again next time
      }
      PQclear(r);
    }
  }

  bool connect(Link &l) {
    l.conn = PQconnectdb(conninfo_.c_str());
    if (!l.conn || PQstatus(l.conn) != CONNECTION_OK || PQsetnonblocking(l.conn, 1) != 0 ||
        !PQenterPipelineMode(l.conn)) {
      PQfinish(l.conn);
      l.conn = nullptr;
      l.retryAt = std::chrono::steady_clock::now() + std::chrono::milliseconds(250);
      return false;
    }
    PQsetNoticeProcessor(l.conn, [](void *, const char *) {}, nullptr);
    return true;
  }

  // The connection failed: everything it still owed fails, and the next statement connects anew.
  void drop(Link &l) {
    std::deque<Link::Pending> owed;
    owed.swap(l.pending);
    if (l.conn) PQfinish(l.conn);
    l.conn = nullptr;
    l.prepared.clear();
    l.sent = false;
    l.unflushed = false;
    for (Link::Pending &p : owed) {
      if (p.kind == Link::Kind::query) p.done(std::nullopt);
    }
  }

  std::string conninfo_;
  std::vector<Link> links_;
  std::size_t next_ = 0;
  std::mutex mutex_;
  std::vector<Job> queue_;
  bool stopping_ = false;
  int wake_;
  std::thread thread_;
};

PostgresPipeline::PostgresPipeline(std::string conninfo, std::size_t connections)
    : impl_(std::make_unique<Impl>(std::move(conninfo), connections)) {}

PostgresPipeline::~PostgresPipeline() = default;

void PostgresPipeline::run(const Statement &statement, std::vector<std::optional<std::string>> params, Done done) {
  impl_->add(Job{statement.id, statement.sql, std::move(params), std::move(done)});
}

}  // namespace velmora::server
