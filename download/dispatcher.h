// Turns queued tasks into running downloads. Each dispatcher_tick takes at
// most one task while fewer transfers run than the thread setting allows, asks
// the service for its download address, marks the row "已存在" when the file
// is already complete and otherwise starts its transfer; then it shows the
// counts of running and waiting tasks in the status line, and the bare title
// again once nothing runs and nothing waits. It works on the task board and
// the status line it is given, and reads its limit, the quality ceiling and
// the codec order from the download settings at each tick.
//
// The ticks wait for the network, so they run on the dispatcher's own thread
// (start/stop) or on the caller's (dispatcher_tick, fill_free_slots,
// run_until_idle), never on a window's thread; ticks never overlap. The
// thread and run_until_idle fill every free slot each period, in the list's
// order, so thirty slots start together and short files do not wait a
// period each. A tick
// takes the list lock only to take its task and to write its row or start
// the transfer, never across a network call, so reports, "重新下载" and the
// add procedures never wait for the service. The caller holds no lock.
//
// One target, one writer: a tick claims the task's .part before anything
// else (see PartFile); when another download of this or another process
// writes it, the task goes back to the end of the queue and waits its turn.
// It later finds the file complete ("已存在") or starts cleanly.
//
// A task names its row only while that row's cell 0 holds the same task text
// in the list generation the tick sees (the add procedures write it with the
// push, under the list lock). A task queued before "清空" whose row is gone
// still downloads, but writes into no row. The clipboard step is not the
// dispatcher's: it belongs to the window (app/clipboard_monitor.h).
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "download/completeness_check.h"
#include "download/download_engine.h"
#include "download/part_file.h"
#include "download/repeating_timer.h"
#include "download/task_board.h"
#include "service/service_session.h"
#include "service/stream_choice.h"
#include "service/stream_quality.h"
#include "ui/settings.h"
#include "ui/status_line.h"

namespace pelmora {

inline constexpr std::string_view kRunningStatusPrefix = "正在下载:";
// An episode is there, in a lower quality than the settings would get now;
// "重新下载" replaces it.
inline constexpr const char* kStatusExistsLower = "已存在(较低画质)";

// What the dispatcher works on; all of it outlives the dispatcher.
struct DispatcherInputs {
  TaskBoard board;
  StatusLine& status_line;
  // The download settings as they are now; asked at every tick.
  std::function<DownloadSettings()> settings;
  // The service session for the current hosts; never null.
  std::function<ServiceSession*()> session;
};

struct DispatcherOptions {
  int period_ms = 1000;
  RemoteLengthOptions head;
};

// What one tick did with the queue.
enum class TickAction {
  kNothingTaken,       // limit reached or nothing waits
  kAlreadyDownloaded,  // the row reads "已存在"
  kStarted,            // a task thread runs the transfer
  kRefused,            // the row's transfer still runs (or no thread): "失败"
  kDropped,            // the task text was no task record
  kDeferred,           // another download writes the same file: queued again
};

// The fields a tick reads from a task text.
struct TaskFields {
  std::string aid;
  std::string cid;
  std::string video_path;  // plain path
  int row = -1;            // "任务ID"
};

// False when the text is no JSON object.
bool read_task_fields(std::string_view task_text, TaskFields& fields);
// The status text of the counts, without the title prefix.
std::string running_status_text(int running, int waiting);

class Dispatcher {
 public:
  Dispatcher(DispatcherInputs inputs, DownloadEngine& engine, DispatcherOptions options = {});
  ~Dispatcher();  // stops the thread
  Dispatcher(const Dispatcher&) = delete;
  Dispatcher& operator=(const Dispatcher&) = delete;

  // Ticks every period on a thread of its own, the first after one period.
  // False when it already runs.
  bool start();
  // Waits for a tick in progress to end. Running transfers go on.
  void stop();

  // One tick on the calling thread.
  TickAction dispatcher_tick();
  // Ticks on the calling thread until the limit is reached or every task
  // that waited at the call has had its turn once (a task deferred behind
  // another download waits for the next call). `between` runs after each
  // task taken, for a caller that keeps a display fresh. Returns the
  // transfers started.
  int fill_free_slots(const std::function<void()>& between = {});
  // Ticks on the calling thread every period until no task waits and no
  // transfer runs, calling `refresh` about every refresh_ms meanwhile. False
  // when tasks wait but the limit lets none start and none runs. With `stop`,
  // it also returns (true) as soon as stop() says so, without starting more;
  // the transfers that run go on until the caller stops them.
  bool run_until_idle(const std::function<void()>& refresh, int refresh_ms = 250,
                      const std::function<bool()>& stop = {});

 private:
  struct TakenTask {
    std::string text;
    TaskFields fields;
    std::uint64_t generation = 0;
    int row = -1;
    bool requeued = false;  // "重新下载": a lower-quality episode is replaced
  };

  TickAction take_task();
  TickAction dispatch(const TakenTask& task);
  TickAction dispatch_tracks(const TakenTask& task, const std::shared_ptr<PartFile>& part,
                             const StreamChoice& choice, const CodecOrder& order,
                             const std::string& referer);

  void show_counts();
  int thread_limit() const;

  DispatcherInputs in_;
  DownloadEngine& engine_;
  DispatcherOptions options_;
  std::mutex tick_mutex_;  // one tick at a time; taken before the list lock
  bool was_busy_ = false;  // the last tick saw transfers or waiting tasks (tick_mutex_)
  RepeatingTimer timer_;
};

}  // namespace pelmora
