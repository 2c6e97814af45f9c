// The download list's rows of one `pelmora-cli add` run as the command line
// shows them: each row's texts joined with the numbers of its transfer, and
// what changed since the previous look: a row listed, its transfer started,
// progressed or ended. A row ends when its transfer's end arrived, or, with
// no transfer, when its status reads "已存在" or "失败" (the dispatcher
// found the file whole or could not start it).
//
// One thread calls poll(); the list and the watch are read through their own
// locks. The watch must see the engine before the first transfer starts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/transfer_watch.h"
#include "ui/download_list.h"

namespace pelmora {

enum class PartStage { kWaiting, kRunning, kEnded };

struct PartView {
  int number = 0;  // 1-based within the run
  std::string title;
  std::string part;
  std::string quality;
  std::string status;  // the row's status cell
  std::string path;    // the episode file
  PartStage stage = PartStage::kWaiting;
  TransferNumbers transfer;  // all zero while no transfer ran
  int64_t size = 0;          // the file's length once known (on disk for "已存在")
  std::string error;         // why the part failed
};

enum class PartChangeKind { kListed, kStarted, kProgressed, kEnded };

struct PartChange {
  PartChangeKind kind = PartChangeKind::kListed;
  int index = 0;  // into RunPicture::parts
};

struct RunPicture {
  std::vector<PartView> parts;  // the run's rows in list order
  // Since the previous poll, by row and, within a row, in the order they happened.
  std::vector<PartChange> changes;
};

// "标题 part", or the one that is not empty.
std::string part_name(const PartView& part);
// The file was downloaded or found whole.
bool part_ended_well(const PartView& part);

class RunProgress {
 public:
  // Shows the rows from `first_row` on (those the run adds).
  RunProgress(const DownloadList& list, int first_row);

  TransferWatch& watch() { return watch_; }
  const RunPicture& poll();
  const RunPicture& picture() const { return picture_; }

 private:
  void read_row(int row, PartView& part);

  const DownloadList& list_;
  const int first_row_;
  TransferWatch watch_;
  RunPicture picture_;
  std::vector<int64_t> reported_;  // downloaded at the last kProgressed, per part
};

}  // namespace pelmora
