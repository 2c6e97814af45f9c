// One thread that writes the received blocks of many files, in place of a
// writer thread for each (see FileBlockWriter). A writer with full blocks is
// queued here; the thread writes one of its blocks at a time, in the order the
// writer filled them, and queues it again behind the others while it has
// more, so that one fast transfer does not hold back the slow ones.
//
// Any thread may schedule. A scheduled writer stays alive until it has no
// block left (its close() waits for that). The disk writer outlives every
// writer that uses it.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace pelmora {

class FileBlockWriter;

class DiskWriter {
 public:
  DiskWriter();
  ~DiskWriter();
  DiskWriter(const DiskWriter&) = delete;
  DiskWriter& operator=(const DiskWriter&) = delete;

  // The writer has a full block for the thread.
  void schedule(FileBlockWriter* writer);

 private:
  void run();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<FileBlockWriter*> waiting_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace pelmora
