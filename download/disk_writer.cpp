/*
 * Runs the shared disk thread: schedule queues a writer under the mutex and wakes the thread,
 * which writes one block per turn outside the lock.
 */
#include "download/disk_writer.h"

#include "download/file_block_writer.h"

namespace pelmora {

DiskWriter::DiskWriter() : thread_(&DiskWriter::run, this) {}

DiskWriter::~DiskWriter() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

void DiskWriter::schedule(FileBlockWriter* writer) {
  {
    std::lock_guard lock(mutex_);
    waiting_.push_back(writer);
  }
  wake_.notify_one();
}

void DiskWriter::run() {
  for (;;) {
    FileBlockWriter* writer = nullptr;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
      // After a stop, queued writers are still drained; the thread returns only once none waits.
      if (waiting_.empty())
        return;
      writer = waiting_.front();
      waiting_.pop_front();
    }
    if (writer->write_one_block())
      schedule(writer);
  }
}

}  // namespace pelmora
