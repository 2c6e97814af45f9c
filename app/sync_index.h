// What the sync rounds remember, in an SQLite file under 配置: the state of
// every video a subscription listed (waiting to be complete, complete,
// skipped, failed for good), which subscription saw which video, the size
// and update time of the lists read whole, and each subscription's last
// round. The library stays the truth: an index that is missing is made anew
// and filled from the library's complete videos (the caller does that when
// created() says so).
//
// One object per round, used from the round's thread; the file may be open
// in another process too (the desktop program reading the last rounds),
// which SQLite's locking and a busy timeout take care of. Never throws:
// failures are results, and a write that fails leaves the earlier state.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

namespace pelmora {

inline constexpr std::string_view kSyncIndexFileName = "同步索引.sqlite3";

enum class IndexedState {
  kWaiting = 0,   // listed and not yet complete in the library: added again next round
  kComplete = 1,  // every part is in the library
  kSkipped = 2,   // gone from the service: never looked up again
  kFailed = 3,    // failed kMaxSyncAttempts rounds in a row: left alone
};

inline constexpr int kMaxSyncAttempts = 5;

struct ListMark {
  std::int64_t total = -1;
  std::int64_t updated = -1;
};

struct RoundRecord {
  std::string key;
  std::int64_t finished = 0;  // Unix seconds
  int listed = 0;
  int fresh = 0;  // entries the index did not know
  int added = 0;  // of those, videos whose rows were added
  int failed = 0;
  std::string error;  // a listing that failed, or empty
};

class SyncIndex {
 public:
  // Opens or creates the file; null with `error` set when it cannot be had,
  // and `not_an_index` set when the file is there but no SQLite database.
  static std::unique_ptr<SyncIndex> open(const std::string& path, std::string* error,
                                         bool* not_an_index = nullptr);
  ~SyncIndex();
  SyncIndex(const SyncIndex&) = delete;
  SyncIndex& operator=(const SyncIndex&) = delete;

  // The file did not exist before open().
  bool created() const { return created_; }

  std::optional<IndexedState> state(std::string_view bvid) const;
  int attempts(std::string_view bvid) const;
  // Sets the state; attempts start again at 0 unless `attempts` is given.
  bool set_state(std::string_view bvid, IndexedState state, std::optional<int> attempts = {});
  // Waiting videos, oldest first.
  std::vector<std::string> waiting() const;

  bool mark_seen(std::string_view key, std::string_view bvid);
  int seen_count(std::string_view key) const;

  ListMark list_mark(std::string_view key) const;
  bool set_list_mark(std::string_view key, const ListMark& mark);

  bool record_round(const RoundRecord& record);
  std::optional<RoundRecord> last_round(std::string_view key) const;

  // Many writes as one (and much faster): begin, then commit.
  bool begin();
  bool commit();

 private:
  SyncIndex(sqlite3* db, bool created) : db_(db), created_(created) {}
  bool run(const char* sql);

  sqlite3* db_;
  bool created_;
};

}  // namespace pelmora
