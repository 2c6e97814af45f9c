/*
 * Checks that ReportPump hands each channel's posted reports and the reports made by its tick
 * function to that channel's callback in order, stops making reports once untick returns, drops
 * posts after close, and blocks in close until a running callback returns. Received records what
 * one callback saw under a mutex, because the test thread reads it while the pump delivers,
 * possibly from another thread. wait_for polls a condition every millisecond for up to 30 seconds,
 * so a hung pump fails the test instead of hanging it.
 */
#include "download/report_pump.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace pelmora {
namespace {

using namespace std::chrono_literals;

// What one channel's callback received, in order.
class Received {
 public:
  // The lambda captures this, so the Received must stay at one address for as long as its channel
  // is open.
  ProgressCallback callback() {
    return [this](const ProgressReport& report) {
      std::lock_guard lock(mutex_);
      values_.push_back(report.downloaded);
      kinds_.push_back(report.kind);
    };
  }
  std::vector<int64_t> values() {
    std::lock_guard lock(mutex_);
    return values_;
  }
  std::vector<ReportKind> kinds() {
    std::lock_guard lock(mutex_);
    return kinds_;
  }

 private:
  std::mutex mutex_;
  std::vector<int64_t> values_;
  std::vector<ReportKind> kinds_;
};

// Sets only kind and downloaded and leaves every other field at its default, so the checks read
// just those two fields.
ProgressReport report_of(ReportKind kind, int64_t value) {
  ProgressReport report;
  report.kind = kind;
  report.downloaded = value;
  return report;
}

// Returns false once the 30-second deadline passes with done() still false, so the caller's ASSERT
// fails rather than waiting forever.
bool wait_for(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline)
      return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

TEST(ReportPump, ChannelsGetTheirPostedAndMadeReportsInOrder) {
  ReportPump pump;
  constexpr int kChannels = 8;
  // Sized once and never grown: each callback points into this vector, and a Received holds a
  // mutex, so it cannot be moved anyway.
  std::vector<Received> received(kChannels);
  std::vector<std::atomic<int64_t>> made(kChannels);
  std::vector<ReportPump::Channel> channels;
  for (int i = 0; i < kChannels; ++i) {
    channels.push_back(pump.open(received[i].callback()));
    pump.post(channels[i], report_of(ReportKind::started, 0));
    // Each made report counts up, so the order shows in the values.
    pump.tick(
        channels[i], [&made, i] { return report_of(ReportKind::progress, ++made[i]); }, 1, 0);
  }
  // Five reports per channel means the started report plus at least four made ones, which is
  // enough to check their order.
  ASSERT_TRUE(wait_for([&] {
    for (auto& r : received)
      if (r.values().size() < 5)
        return false;
    return true;
  }));
  for (int i = 0; i < kChannels; ++i) {
    // seen is read only after untick returns, so no made report can arrive after it. After that,
    // only the posted read_failed report can add to the count.
    pump.untick(channels[i]);
    // Nothing is made after untick returns; what was posted still arrives.
    const std::size_t seen = received[i].values().size();
    pump.post(channels[i], report_of(ReportKind::read_failed, 1000));
    pump.close(channels[i]);
    const std::vector<int64_t> values = received[i].values();
    const std::vector<ReportKind> kinds = received[i].kinds();
    SCOPED_TRACE("channel " + std::to_string(i));
    // Exactly one more report shows that close delivered the pending post before returning, and
    // that untick let no made report slip in.
    ASSERT_EQ(values.size(), seen + 1);
    EXPECT_EQ(kinds.front(), ReportKind::started);
    EXPECT_EQ(kinds.back(), ReportKind::read_failed);
    // Index 0 holds started and the last index holds read_failed. Each index k between them must
    // hold value k because made[i] counts up from 1, so a lost or reordered report breaks the
    // sequence.
    for (std::size_t k = 1; k + 1 < values.size(); ++k) EXPECT_EQ(values[k], int64_t(k));
  }
  // A closed channel takes nothing more.
  pump.post(channels[0], report_of(ReportKind::progress, 5000));
  // The sleep gives a wrongly delivered post time to arrive before the check.
  std::this_thread::sleep_for(20ms);
  EXPECT_NE(received[0].values().back(), 5000);
}

// The callback sleeps for 100 ms after signalling entry. If close returned without waiting,
// finished would still be false.
TEST(ReportPump, CloseWaitsForTheReportBeingDelivered) {
  ReportPump pump;
  std::atomic<bool> in_callback{false};
  std::atomic<bool> finished{false};
  const ReportPump::Channel channel = pump.open([&](const ProgressReport&) {
    in_callback = true;
    std::this_thread::sleep_for(100ms);
    finished = true;
  });
  pump.post(channel, report_of(ReportKind::started, 0));
  ASSERT_TRUE(wait_for([&] { return in_callback.load(); }));
  pump.close(channel);
  EXPECT_TRUE(finished);
}

}  // namespace
}  // namespace pelmora
