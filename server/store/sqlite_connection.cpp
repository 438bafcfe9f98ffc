#include "server/store/sqlite_connection.h"

#include <sqlite3.h>

#include <charconv>
#include <mutex>
#include <unordered_map>

namespace velmora::server {
namespace {

// SQLite numbers its parameters ?1, ?2; the store writes them as $1, $2 like PostgreSQL.
std::string toSqliteParameters(std::string_view sql) {
  // Only a `$` followed by a digit changes, so `$12` becomes `?12`. The scan does not know SQL
  // quoting: a `$1` inside a literal would change too.
  std::string out(sql);
  for (std::size_t i = 0; i + 1 < out.size(); ++i) {
    if (out[i] == '$' && out[i + 1] >= '0' && out[i + 1] <= '9') out[i] = '?';
  }
  return out;
}

// SQLite's memory statistics put one process-wide mutex around every allocation it makes, which
// all reader connections then queue on (a few dozen allocations per query). Nothing here reads the
// statistics, so they are turned off before SQLite first initialises; a process that initialised
// SQLite earlier keeps them (the call is refused then, harmlessly).
void configureSqliteOnce() {
  static std::once_flag once;
  std::call_once(once, [] { sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); });
}

class SqliteConnection final : public Connection {
 public:
  SqliteConnection(const std::string &path, std::mutex &writer) : writer_(writer) {
    configureSqliteOnce();
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_URI;
    if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
      std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
      sqlite3_close(db_);
      throw StoreError("sqlite: cannot open " + path + ": " + message);
    }
    sqlite3_busy_timeout(db_, 10000);  // other processes on the same file
    // A log that was rewound is cut back to this size, so a burst does not keep its file for good.
    script("PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; PRAGMA foreign_keys=ON; PRAGMA journal_size_limit=67108864;");
    // Told the log's size after every commit. A hook of our own also turns SQLite's automatic
    // checkpoint off on this connection: checkpoints are the group commit's (a checkpointing
    // thread, and the writer rewinding a log grown too long).
    sqlite3_wal_hook(db_, &SqliteConnection::onWal, this);
  }

  ~SqliteConnection() override {
    // Statements go first, because sqlite3_close refuses a handle that still has some.
    for (auto &[id, stmt] : statements_) sqlite3_finalize(stmt);
    sqlite3_close(db_);
    if (locked_) writer_.unlock();
  }

  void begin(bool write) override {
    if (write) {
      // Taken before BEGIN, and a std::mutex must be unlocked by the thread that locked it, so a
      // write transaction has to end on the thread that began it.
      writer_.lock();
      locked_ = true;
    }
    try {
      // IMMEDIATE claims the database's write lock now, so a wait for another process happens here
      // and not at a later statement in the middle of the transaction.
      script(write ? "BEGIN IMMEDIATE" : "BEGIN");
    } catch (...) {
      releaseWriter();
      throw;
    }
  }

  void commit() override {
    try {
      script("COMMIT");
    } catch (...) {
      // A failed COMMIT can leave the transaction open; rolling back closes it and frees the
      // writer mutex.
      rollback();
      throw;
    }
    releaseWriter();
  }

  void rollback() noexcept override {
    // Autocommit is on when no transaction is open, as after SQLite rolled back by itself, so a
    // second rollback does nothing.
    if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    releaseWriter();
  }

  Rows run(const Statement &statement, std::initializer_list<Param> params) override {
    sqlite3_stmt *stmt = prepared(statement);
    sqlite3_reset(stmt);
    // A reset keeps the old bindings, so they are cleared separately.
    sqlite3_clear_bindings(stmt);
    int index = 1;
    for (const Param &p : params) {
      int rc = SQLITE_OK;
      if (std::holds_alternative<std::int64_t>(p)) {
        rc = sqlite3_bind_int64(stmt, index, std::get<std::int64_t>(p));
      } else if (std::holds_alternative<std::string_view>(p)) {
        auto text = std::get<std::string_view>(p);
        // TRANSIENT makes SQLite copy the text, so the caller's view need not outlive the bind.
        rc = sqlite3_bind_text(stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
      } else {
        rc = sqlite3_bind_null(stmt, index);
      }
      if (rc != SQLITE_OK) fail("bind");
      ++index;
    }
    Rows rows;
    while (true) {
      int rc = sqlite3_step(stmt);
      if (rc == SQLITE_DONE) break;
      if (rc != SQLITE_ROW) {
        // Ends the failed statement so that the cached copy does not stay active.
        sqlite3_reset(stmt);
        fail("step");
      }
      Row row;
      int columns = sqlite3_column_count(stmt);
      row.values.reserve(columns);
      for (int c = 0; c < columns; ++c) {
        int type = sqlite3_column_type(stmt, c);
        if (type == SQLITE_NULL) {
          row.values.emplace_back();
        } else if (type == SQLITE_INTEGER) {
          // Formatted here: asking SQLite for the text makes it allocate and convert in the row.
          char digits[24];
          // The longest 64-bit value, -9223372036854775808, takes 20 characters, so 24 are enough.
          auto end = std::to_chars(digits, digits + sizeof digits, sqlite3_column_int64(stmt, c)).ptr;
          row.values.emplace_back(std::string(digits, end));
        } else {
          // The text is asked for before its size, since this call may convert the value and the
          // byte count must be that of the converted text.
          auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, c));
          row.values.emplace_back(std::string(text, sqlite3_column_bytes(stmt, c)));
        }
      }
      rows.push_back(std::move(row));
    }
    // Until it is reset, a statement can keep its read of the database open.
    sqlite3_reset(stmt);
    return rows;
  }

  void script(std::string_view sql) override {
    std::string text(sql);
    char *error = nullptr;
    if (sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
      std::string message = error ? error : sqlite3_errmsg(db_);
      sqlite3_free(error);
      throw StoreError("sqlite: " + message);
    }
  }

  bool broken() const override { return false; }
  std::int64_t walFrames() const override { return walFrames_; }

 private:
  // The cache looks at the id alone: two statements sharing an id would both run the SQL prepared
  // first.
  sqlite3_stmt *prepared(const Statement &statement) {
    auto it = statements_.find(statement.id);
    if (it != statements_.end()) return it->second;
    std::string sql = toSqliteParameters(statement.sql);
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v3(db_, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK) {
      fail("prepare");
    }
    statements_.emplace(statement.id, stmt);
    return stmt;
  }

  [[noreturn]] void fail(const char *what) {
    throw StoreError(std::string("sqlite ") + what + ": " + sqlite3_errmsg(db_));
  }

  // Does nothing when the mutex is not held, so read transactions and repeated rollbacks can call
  // it.
  void releaseWriter() noexcept {
    if (locked_) {
      locked_ = false;
      writer_.unlock();
    }
  }

  static int onWal(void *self, sqlite3 *, const char *, int frames) {
    static_cast<SqliteConnection *>(self)->walFrames_ = frames;
    return SQLITE_OK;
  }

  sqlite3 *db_ = nullptr;
  std::int64_t walFrames_ = 0;
  std::mutex &writer_;
  bool locked_ = false;
  std::unordered_map<int, sqlite3_stmt *> statements_;
};

}  // namespace

// Each connection keeps a reference to `writer_`, so the SqliteDatabase must outlive the
// connections it made.
std::unique_ptr<Connection> SqliteDatabase::connect() {
  return std::make_unique<SqliteConnection>(path_, writer_);
}

}  // namespace velmora::server
