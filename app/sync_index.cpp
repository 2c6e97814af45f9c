/*
 * Keeps the sync index in an SQLite file through one connection per SyncIndex. open creates the
 * folder and file as needed, switches to WAL journaling, refuses a file whose user_version is
 * newer than kSchemaVersion, creates the tables if absent and stamps the version. Each query or
 * write builds a Statement, binds by position, steps once or loops over rows, and finalizes when
 * it goes out of scope. Failures come back as false, empty or default results. begin and commit
 * wrap a batch of writes in one transaction, and callers pair them themselves.
 */
#include "app/sync_index.h"

#include <sqlite3.h>

#include <filesystem>
#include <system_error>

namespace pelmora {

namespace {

// The schema's version, kept in the file's user_version.
constexpr int kSchemaVersion = 1;
// Another process (the desktop program) may hold the file for a moment.
constexpr int kBusyTimeoutMs = 5000;

// videos is keyed by bvid and keeps changed as Unix seconds. seen has one row per pair of
// subscription key and bvid, so repeats add nothing. lists and rounds hold one row per
// subscription key, replaced on each write.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS videos(
  bvid TEXT PRIMARY KEY,
  state INTEGER NOT NULL,
  attempts INTEGER NOT NULL DEFAULT 0,
  changed INTEGER NOT NULL DEFAULT (strftime('%s','now')));
CREATE TABLE IF NOT EXISTS seen(
  subscription TEXT NOT NULL,
  bvid TEXT NOT NULL,
  PRIMARY KEY(subscription, bvid)) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS lists(
  subscription TEXT PRIMARY KEY,
  total INTEGER NOT NULL,
  updated INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS rounds(
  subscription TEXT PRIMARY KEY,
  finished INTEGER NOT NULL,
  listed INTEGER NOT NULL,
  fresh INTEGER NOT NULL,
  added INTEGER NOT NULL,
  failed INTEGER NOT NULL,
  error TEXT NOT NULL);
)sql";

// One prepared statement, finalized on every path.
class Statement {
 public:
  // A failed prepare leaves statement_ null. Every later call then does nothing and step reports
  // SQLITE_ERROR, so the failure shows at the result without a check after construction.
  Statement(sqlite3* db, const char* sql) {
    if (sqlite3_prepare_v2(db, sql, -1, &statement_, nullptr) != SQLITE_OK)
      statement_ = nullptr;
  }
  // sqlite3_finalize accepts a null statement, so a failed prepare needs no test here.
  ~Statement() { sqlite3_finalize(statement_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Statement& bind(int index, std::string_view text) {
    // SQLITE_TRANSIENT makes SQLite copy the text, since a string_view need not be nul-terminated
    // nor outlive the step.
    if (statement_ != nullptr)
      sqlite3_bind_text(statement_, index, text.data(), static_cast<int>(text.size()),
                        SQLITE_TRANSIENT);
    return *this;
  }
  Statement& bind(int index, std::int64_t number) {
    if (statement_ != nullptr)
      sqlite3_bind_int64(statement_, index, number);
    return *this;
  }
  // SQLITE_ROW, SQLITE_DONE, or an error.
  int step() { return statement_ == nullptr ? SQLITE_ERROR : sqlite3_step(statement_); }
  // Only SQLITE_DONE is true, so a write that returns a row or an error reads as a failure.
  bool done() { return step() == SQLITE_DONE; }
  // number() and text() read the current row and are meaningful only after step() returned
  // SQLITE_ROW.
  std::int64_t number(int column) { return sqlite3_column_int64(statement_, column); }
  std::string text(int column) {
    const unsigned char* value = sqlite3_column_text(statement_, column);
    // A NULL column comes back as an empty string.
    return value == nullptr ? std::string() : reinterpret_cast<const char*>(value);
  }

 private:
  sqlite3_stmt* statement_ = nullptr;
};

}  // namespace

std::unique_ptr<SyncIndex> SyncIndex::open(const std::string& path, std::string* error,
                                           bool* not_an_index) {
  std::error_code fs_error;
  // Checked before opening, because sqlite3_open_v2 with SQLITE_OPEN_CREATE makes the file and
  // created() must still tell that the index is new.
  const bool existed = std::filesystem::exists(path, fs_error);
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), fs_error);
  sqlite3* db = nullptr;
  const int opened = sqlite3_open_v2(
      path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  // The object is made before the open result is tested, so the unique_ptr closes a handle SQLite
  // allocated even when the open failed and this returns null.
  std::unique_ptr<SyncIndex> index(db == nullptr ? nullptr : new SyncIndex(db, !existed));
  if (opened != SQLITE_OK) {
    // A null db means SQLite could not allocate a handle, so there is no message to read from it.
    if (error != nullptr)
      *error = "无法打开同步索引: " + path + " (" + (db ? sqlite3_errmsg(db) : "no memory") + ")";
    return nullptr;
  }
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  // WAL lets the desktop program read the last rounds while a round writes.
  Statement wal(db, "PRAGMA journal_mode=WAL");
  // The result is not checked; opening goes on whatever journal mode is in effect.
  wal.step();
  Statement version(db, "PRAGMA user_version");
  // A version that cannot be read becomes -1 and passes this check, as does 0, the value of a new
  // database.
  const int found_version = version.step() == SQLITE_ROW ? static_cast<int>(version.number(0)) : -1;
  if (found_version > kSchemaVersion) {
    if (error != nullptr)
      *error = "同步索引来自更新的版本: " + path;
    return nullptr;
  }
  // The schema uses IF NOT EXISTS, so it runs on every open. A file that is no database gets past
  // the open and the version read and fails here; SQLITE_NOTADB or SQLITE_CORRUPT marks it as not
  // an index, so the caller can move it aside.
  if (!index->run(kSchema)) {
    const int code = sqlite3_errcode(db);
    if (not_an_index != nullptr)
      *not_an_index = code == SQLITE_NOTADB || code == SQLITE_CORRUPT;
    if (error != nullptr)
      *error = "同步索引无法使用: " + path + " (" + sqlite3_errmsg(db) + ")";
    return nullptr;
  }
  // The version is written on every open, so a file at version 0 or at an unreadable version ends
  // at kSchemaVersion once its tables exist.
  if (!index->run(("PRAGMA user_version=" + std::to_string(kSchemaVersion)).c_str())) {
    if (error != nullptr)
      *error = "同步索引无法使用: " + path + " (" + sqlite3_errmsg(db) + ")";
    return nullptr;
  }
  return index;
}

SyncIndex::~SyncIndex() {
  sqlite3_close_v2(db_);
}

bool SyncIndex::run(const char* sql) {
  return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

std::optional<IndexedState> SyncIndex::state(std::string_view bvid) const {
  Statement query(db_, "SELECT state FROM videos WHERE bvid=?");
  if (query.bind(1, bvid).step() != SQLITE_ROW)
    return std::nullopt;
  const std::int64_t value = query.number(0);
  // A stored number outside 0..kFailed reads as kWaiting, which puts the video back in line. No
  // row gives nullopt, which note_listed takes to mean a new video.
  if (value < 0 || value > static_cast<int>(IndexedState::kFailed))
    return IndexedState::kWaiting;
  return static_cast<IndexedState>(value);
}

int SyncIndex::attempts(std::string_view bvid) const {
  Statement query(db_, "SELECT attempts FROM videos WHERE bvid=?");
  // A video with no row has 0 attempts.
  return query.bind(1, bvid).step() == SQLITE_ROW ? static_cast<int>(query.number(0)) : 0;
}

bool SyncIndex::set_state(std::string_view bvid, IndexedState state, std::optional<int> attempts) {
  // The upsert keeps an existing row and its rowid, so waiting() order stays that of first
  // insertion. Every call overwrites attempts, with 0 when none is given, and stamps changed.
  Statement write(db_,
                  "INSERT INTO videos(bvid, state, attempts) VALUES(?1, ?2, ?3) "
                  "ON CONFLICT(bvid) DO UPDATE SET state=?2, attempts=?3, "
                  "changed=strftime('%s','now')");
  return write.bind(1, bvid)
      .bind(2, static_cast<std::int64_t>(state))
      .bind(3, static_cast<std::int64_t>(attempts.value_or(0)))
      .done();
}

std::vector<std::string> SyncIndex::waiting() const {
  // 0 is kWaiting; rowid order is the order in which the videos were first entered.
  Statement query(db_, "SELECT bvid FROM videos WHERE state=0 ORDER BY rowid");
  std::vector<std::string> bvids;
  while (query.step() == SQLITE_ROW) bvids.push_back(query.text(0));
  return bvids;
}

bool SyncIndex::mark_seen(std::string_view key, std::string_view bvid) {
  // INSERT OR IGNORE makes a repeated sighting a success that adds nothing.
  Statement write(db_, "INSERT OR IGNORE INTO seen(subscription, bvid) VALUES(?, ?)");
  return write.bind(1, key).bind(2, bvid).done();
}

int SyncIndex::seen_count(std::string_view key) const {
  Statement query(db_, "SELECT count(*) FROM seen WHERE subscription=?");
  return query.bind(1, key).step() == SQLITE_ROW ? static_cast<int>(query.number(0)) : 0;
}

ListMark SyncIndex::list_mark(std::string_view key) const {
  Statement query(db_, "SELECT total, updated FROM lists WHERE subscription=?");
  // With no row, the ListMark defaults of -1 and -1 come back, which list_subscription does not
  // take as a kept mark.
  if (query.bind(1, key).step() != SQLITE_ROW)
    return {};
  return {query.number(0), query.number(1)};
}

bool SyncIndex::set_list_mark(std::string_view key, const ListMark& mark) {
  // REPLACE overwrites the key's earlier mark.
  Statement write(db_,
                  "INSERT OR REPLACE INTO lists(subscription, total, updated) VALUES(?, ?, ?)");
  return write.bind(1, key).bind(2, mark.total).bind(3, mark.updated).done();
}

bool SyncIndex::record_round(const RoundRecord& record) {
  // REPLACE keeps one row per subscription: each round replaces the one before.
  Statement write(db_,
                  "INSERT OR REPLACE INTO rounds(subscription, finished, listed, fresh, added, "
                  "failed, error) VALUES(?, ?, ?, ?, ?, ?, ?)");
  return write.bind(1, record.key)
      .bind(2, record.finished)
      .bind(3, static_cast<std::int64_t>(record.listed))
      .bind(4, static_cast<std::int64_t>(record.fresh))
      .bind(5, static_cast<std::int64_t>(record.added))
      .bind(6, static_cast<std::int64_t>(record.failed))
      .bind(7, record.error)
      .done();
}

std::optional<RoundRecord> SyncIndex::last_round(std::string_view key) const {
  Statement query(db_,
                  "SELECT finished, listed, fresh, added, failed, error FROM rounds "
                  "WHERE subscription=?");
  // A subscription with no finished round yet has no row and gives nullopt.
  if (query.bind(1, key).step() != SQLITE_ROW)
    return std::nullopt;
  RoundRecord record;
  record.key = std::string(key);
  record.finished = query.number(0);
  record.listed = static_cast<int>(query.number(1));
  record.fresh = static_cast<int>(query.number(2));
  record.added = static_cast<int>(query.number(3));
  record.failed = static_cast<int>(query.number(4));
  record.error = query.text(5);
  return record;
}

bool SyncIndex::begin() {
  // IMMEDIATE takes the write lock at the start, so another process's writer makes this wait up to
  // the busy timeout instead of failing partway through the batch.
  return run("BEGIN IMMEDIATE");
}

// If begin() failed, this fails too, and the writes in between have each been committed on their
// own.
bool SyncIndex::commit() {
  return run("COMMIT");
}

}  // namespace pelmora
