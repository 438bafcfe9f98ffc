/*
 * Carries the store's transactions and statements to a PostgreSQL server through libpq, with every
 * value as text. A statement is prepared the first time its id is run and afterwards executed by
 * name. Each server result passes through check(), which turns a failure into StoreError, except
 * that of a rollback, which is dropped.
 */
#include "server/store/postgres_connection.h"

#include <libpq-fe.h>

#include <unordered_set>

namespace velmora::server {
namespace {

struct ResultDeleter {
  void operator()(PGresult *r) const { PQclear(r); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

class PostgresConnection final : public Connection {
 public:
  // libpq returns a connection object even when connecting fails, and null only without memory.
  // The message is copied before PQfinish frees it, and PQfinish is called here because a throwing
  // constructor runs no destructor.
  explicit PostgresConnection(const std::string &conninfo) : conn_(PQconnectdb(conninfo.c_str())) {
    if (!conn_ || PQstatus(conn_) != CONNECTION_OK) {
      std::string message = conn_ ? PQerrorMessage(conn_) : "out of memory";
      PQfinish(conn_);
      throw StoreError("postgresql: cannot connect: " + message);
    }
    // libpq prints server notices to stderr by default; this drops them.
    PQsetNoticeProcessor(conn_, [](void *, const char *) {}, nullptr);
  }

  ~PostgresConnection() override { PQfinish(conn_); }

  // The write flag is ignored: the server handles concurrent writers itself.
  void begin(bool) override { script("BEGIN"); }
  void commit() override { script("COMMIT"); }
  void rollback() noexcept override {
    // On a lost connection there is nothing to send, as the server ends the transaction itself.
    if (PQstatus(conn_) == CONNECTION_OK) Result(PQexec(conn_, "ROLLBACK"));
  }

  Rows run(const Statement &statement, std::initializer_list<Param> params) override {
    std::string name = "v" + std::to_string(statement.id);
    if (!prepared_.count(statement.id)) {
      Result r(PQprepare(conn_, name.c_str(), std::string(statement.sql).c_str(), 0, nullptr));
      check(r.get(), "prepare");
      // Recorded only after success, so a failed prepare is tried again at the next run.
      prepared_.insert(statement.id);
    }
    std::vector<std::string> storage;
    // Without this reserve, growing the vector could move short strings and leave the pointers in
    // `values` dangling.
    storage.reserve(params.size());
    std::vector<const char *> values;
    std::vector<int> lengths;
    for (const Param &p : params) {
      if (std::holds_alternative<std::int64_t>(p)) {
        storage.push_back(std::to_string(std::get<std::int64_t>(p)));
        values.push_back(storage.back().c_str());
        lengths.push_back(static_cast<int>(storage.back().size()));
      } else if (std::holds_alternative<std::string_view>(p)) {
        auto text = std::get<std::string_view>(p);
        storage.emplace_back(text);
        values.push_back(storage.back().c_str());
        lengths.push_back(static_cast<int>(text.size()));
      } else {
        values.push_back(nullptr);
        lengths.push_back(0);
      }
    }
    // Null formats mean that all parameters are text, and the last 0 asks for text results.
    Result r(PQexecPrepared(conn_, name.c_str(), static_cast<int>(values.size()), values.data(),
                            lengths.data(), nullptr, 0));
    check(r.get(), "query");
    Rows rows;
    int n = PQntuples(r.get());
    int columns = PQnfields(r.get());
    rows.reserve(n);
    for (int i = 0; i < n; ++i) {
      Row row;
      row.values.reserve(columns);
      for (int c = 0; c < columns; ++c) {
        // PQgetvalue gives an empty string for NULL, so only this test keeps the two apart.
        if (PQgetisnull(r.get(), i, c)) {
          row.values.emplace_back();
        } else {
          row.values.emplace_back(std::string(PQgetvalue(r.get(), i, c), PQgetlength(r.get(), i, c)));
        }
      }
      rows.push_back(std::move(row));
    }
    return rows;
  }

  void script(std::string_view sql) override {
    Result r(PQexec(conn_, std::string(sql).c_str()));
    check(r.get(), "exec");
  }

  bool broken() const override { return PQstatus(conn_) != CONNECTION_OK; }

 private:
  void check(PGresult *r, const char *what) {
    // A null result means libpq could not produce one; the reason is then on the connection.
    auto status = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return;
    std::string message = r ? PQresultErrorMessage(r) : PQerrorMessage(conn_);
    while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
    throw StoreError(std::string("postgresql ") + what + ": " + message);
  }

  PGconn *conn_;
  // Prepared names belong to one server session, so each connection keeps its own set.
  std::unordered_set<int> prepared_;
};

}  // namespace

std::unique_ptr<Connection> connectPostgres(const std::string &conninfo) {
  return std::make_unique<PostgresConnection>(conninfo);
}

}  // namespace velmora::server
