// A thin hold on SQLite: a connection and its prepared statements, each closed by its
// destructor, and every failure thrown as a DbError with SQLite's own message.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace dz {

class DbError : public std::runtime_error {
 public:
  DbError(const std::string& what, int code) : std::runtime_error(what), code_(code) {}
  int code() const { return code_; }  // SQLite's primary result code

 private:
  int code_;
};

class SqliteDb {
 public:
  enum class Mode { kReadOnly, kReadWriteCreate };
  // Opens `path`; a connection waits up to `busy_ms` for another writer's lock.
  SqliteDb(const std::string& path, Mode mode, int busy_ms = 5000);
  ~SqliteDb();
  SqliteDb(const SqliteDb&) = delete;
  SqliteDb& operator=(const SqliteDb&) = delete;

  // Runs statements that return no rows.
  void Exec(std::string_view sql);
  // The first column of the first row of a query of one value (a pragma).
  int64_t Integer(std::string_view sql);
  int64_t LastRowId() const;
  // The rows the last statement changed.
  int64_t Changes() const;
  sqlite3* handle() const { return db_; }
  const std::string& path() const { return path_; }
  [[noreturn]] void Fail(std::string_view doing, int code) const;

 private:
  sqlite3* db_ = nullptr;
  std::string path_;
};

class Statement {
 public:
  Statement(SqliteDb& db, std::string_view sql);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  // Parameters from 1; a text or a blob is copied.
  Statement& Bind(int at, int64_t value);
  Statement& Bind(int at, std::string_view text);
  Statement& Bind(int at, std::span<const uint8_t> blob);
  Statement& BindNull(int at);
  template <class T>
  Statement& Bind(int at, const std::optional<T>& value) {
    return value ? Bind(at, *value) : BindNull(at);
  }
  // True while a row is there; false when the statement is done.
  bool Step();
  // Steps a statement that returns no rows, then makes it ready to run again.
  void Run();
  void Reset();

  int Columns() const;
  bool IsNull(int column) const;
  int64_t Integer(int column) const;
  std::string_view Text(int column) const;  // valid until the next step
  std::span<const uint8_t> Blob(int column) const;

 private:
  SqliteDb& db_;
  sqlite3_stmt* stmt_ = nullptr;
};

// A transaction that rolls back unless committed.
class Transaction {
 public:
  explicit Transaction(SqliteDb& db);
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  void Commit();

 private:
  SqliteDb& db_;
  bool open_ = true;
};

}  // namespace dz
