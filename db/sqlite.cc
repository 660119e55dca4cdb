/*
 * Turns SQLite's C calls into objects whose destructors release what they hold. A statement is
 * prepared on an open connection, bound, stepped and read by column while a row is current, then
 * reset for another round. Checked calls on an open connection report failure through
 * SqliteDb::Fail, which reads the connection's latest message and so has to come before another
 * call on it.
 */
#include "db/sqlite.h"

#include <sqlite3.h>

namespace dz {

SqliteDb::SqliteDb(const std::string& path, Mode mode, int busy_ms) : path_(path) {
  const int flags =
      mode == Mode::kReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
  // With SQLITE_OPEN_NOMUTEX SQLite takes no lock of its own, so two threads must not use one
  // connection at the same time.
  const int code = sqlite3_open_v2(path.c_str(), &db_, flags | SQLITE_OPEN_NOMUTEX, nullptr);
  if (code != SQLITE_OK) {
    // A failed open can still yield a handle, which holds the message and has to be closed here:
    // the destructor does not run when a constructor throws.
    const std::string message = db_ != nullptr ? sqlite3_errmsg(db_) : sqlite3_errstr(code);
    sqlite3_close(db_);
    db_ = nullptr;
    throw DbError(path + ": " + message, code & 0xff);
  }
  sqlite3_extended_result_codes(db_, 1);
  sqlite3_busy_timeout(db_, busy_ms);
}

SqliteDb::~SqliteDb() { sqlite3_close_v2(db_); }

void SqliteDb::Fail(std::string_view doing, int code) const {
  std::string message = path_ + ": ";
  message.append(doing);
  message.append(": ");
  message.append(sqlite3_errmsg(db_));
  // The low byte of an extended code is the primary one: 517, SQLITE_BUSY_SNAPSHOT, becomes 5,
  // SQLITE_BUSY.
  throw DbError(message, code & 0xff);
}

void SqliteDb::Exec(std::string_view sql) {
  const std::string text(sql);
  const int code = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, nullptr);
  if (code != SQLITE_OK) Fail(text.substr(0, text.find_first_of("(\n")), code);
}

int64_t SqliteDb::Integer(std::string_view sql) {
  Statement statement(*this, sql);
  return statement.Step() ? statement.Integer(0) : 0;
}

int64_t SqliteDb::LastRowId() const { return sqlite3_last_insert_rowid(db_); }

int64_t SqliteDb::Changes() const { return sqlite3_changes64(db_); }

Statement::Statement(SqliteDb& db, std::string_view sql) : db_(db) {
  const int code =
      sqlite3_prepare_v2(db.handle(), sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr);
  if (code != SQLITE_OK) db_.Fail("prepare", code);
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

Statement& Statement::Bind(int at, int64_t value) {
  const int code = sqlite3_bind_int64(stmt_, at, value);
  if (code != SQLITE_OK) db_.Fail("bind", code);
  return *this;
}

Statement& Statement::Bind(int at, std::string_view text) {
  // A view whose data pointer is null binds NULL, not an empty text.
  const int code =
      sqlite3_bind_text64(stmt_, at, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
  if (code != SQLITE_OK) db_.Fail("bind", code);
  return *this;
}

Statement& Statement::Bind(int at, std::span<const uint8_t> blob) {
  const int code = sqlite3_bind_blob64(stmt_, at, blob.data(), blob.size(), SQLITE_TRANSIENT);
  if (code != SQLITE_OK) db_.Fail("bind", code);
  return *this;
}

Statement& Statement::BindNull(int at) {
  const int code = sqlite3_bind_null(stmt_, at);
  if (code != SQLITE_OK) db_.Fail("bind", code);
  return *this;
}

bool Statement::Step() {
  const int code = sqlite3_step(stmt_);
  if (code == SQLITE_ROW) return true;
  if (code == SQLITE_DONE) return false;
  db_.Fail("step", code);
}

void Statement::Run() {
  Step();
  Reset();
}

void Statement::Reset() {
  // Bindings survive a reset, so without the second call a parameter left unbound next time would
  // keep its old value.
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
}

int Statement::Columns() const { return sqlite3_column_count(stmt_); }

bool Statement::IsNull(int column) const {
  return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

int64_t Statement::Integer(int column) const { return sqlite3_column_int64(stmt_, column); }

std::string_view Statement::Text(int column) const {
  // The text is fetched first because that may convert the value to UTF-8 and change its byte
  // count. NULL reads as an empty view; IsNull tells the two apart.
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
  return text == nullptr
             ? std::string_view()
             : std::string_view(text, static_cast<size_t>(sqlite3_column_bytes(stmt_, column)));
}

std::span<const uint8_t> Statement::Blob(int column) const {
  const auto* bytes = static_cast<const uint8_t*>(sqlite3_column_blob(stmt_, column));
  return bytes == nullptr ? std::span<const uint8_t>()
                          : std::span<const uint8_t>(
                                bytes, static_cast<size_t>(sqlite3_column_bytes(stmt_, column)));
}

// Takes the write lock at once, so the wait for another writer comes here and not halfway through
// the work.
Transaction::Transaction(SqliteDb& db) : db_(db) { db_.Exec("BEGIN IMMEDIATE"); }

Transaction::~Transaction() {
  if (open_) sqlite3_exec(db_.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void Transaction::Commit() {
  db_.Exec("COMMIT");
  // Reached only when COMMIT succeeded; after a failed one the destructor still rolls back.
  open_ = false;
}

}  // namespace dz
