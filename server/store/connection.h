// One database connection as the store sees it: transactions and prepared statements with numbered
// parameters ($1, $2, ...). Values travel as text or integers and come back as text, which both
// SQLite and libpq's text protocol give us without conversions of their own.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace velmora::server {

class StoreError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

using Param = std::variant<std::nullptr_t, std::int64_t, std::string_view>;

struct Row {
  std::vector<std::optional<std::string>> values;

  bool isNull(std::size_t i) const { return !values.at(i).has_value(); }
  const std::string &text(std::size_t i) const;
  std::int64_t integer(std::size_t i) const;
};

using Rows = std::vector<Row>;

/// A statement of the store: `id` names it in each connection's cache of prepared statements.
struct Statement {
  int id;
  std::string_view sql;
};

enum class Dialect { sqlite, postgres };

class Connection {
 public:
  virtual ~Connection() = default;
  /// `write` transactions are serialised where the database needs it (SQLite has one writer).
  virtual void begin(bool write) = 0;
  virtual void commit() = 0;
  virtual void rollback() noexcept = 0;
  virtual Rows run(const Statement &statement, std::initializer_list<Param> params) = 0;
  /// Runs fixed SQL text (schema migrations); never used with anything that came in.
  virtual void script(std::string_view sql) = 0;
  /// True when the connection can no longer be used and must be replaced.
  virtual bool broken() const = 0;
  /// Frames in the write-ahead log after this connection's last commit (SQLite); 0 where unknown.
  virtual std::int64_t walFrames() const { return 0; }
  /// True when the database closed the connection while it lay idle in the pool (a restart of the
  /// database), found without a round trip; such a connection is replaced before it is used.
  virtual bool stale() { return false; }
};

}  // namespace velmora::server
