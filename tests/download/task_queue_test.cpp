/*
 * Checks TaskQueue, a first-in first-out queue stored in one growable byte buffer. Each item is a
 * 4-byte length followed by its payload bytes. The tests cover push order, the optional duplicate
 * test against items still waiting, how capacity grows by a computed or fixed slack, and how taken
 * space is reclaimed by moving live items down and shrinking. They also cover what happens when a
 * pluggable heap fails, typed and raw round trips, and concurrent use. layout() exposes capacity,
 * slack, growth_step, read and write offsets and count, so the buffer arithmetic is pinned with
 * exact numbers.
 */
#include "download/task_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace pelmora {
namespace {

// Drains the queue, reading every remaining item as text, until pop_text reports that it is empty.
std::vector<std::string> take_all(TaskQueue& queue) {
  std::vector<std::string> texts;
  std::string text;
  while (queue.pop_text(text)) texts.push_back(text);
  return texts;
}

// Heap whose reallocations can be made to fail, to see that a failed growth or
// shrink leaves the items alone.
class SwitchableHeap final : public QueueHeap {
 public:
  // While fail is set, both allocate and reallocate return nullptr, so any growth, shrink or reset
  // that needs memory fails at the chosen moment.
  void* allocate(std::size_t size) override { return fail ? nullptr : std::malloc(size); }
  void* reallocate(void* block, std::size_t size) override {
    return fail ? nullptr : std::realloc(block, size);
  }
  void release(void* block) override { std::free(block); }
  bool fail = false;
};

// A failed pop on an empty queue still overwrites its out-parameter with an empty string, as the
// "left over" check shows.
TEST(TaskQueue, TakesInPushOrderAndReportsEmpty) {
  TaskQueue queue;
  std::string text = "left over";
  EXPECT_FALSE(queue.pop_text(text));
  EXPECT_EQ(text, "");
  EXPECT_EQ(queue.item_count(), 0);

  for (const char* t : {"A", "B", "C"}) EXPECT_TRUE(queue.push_text(t, true));
  EXPECT_EQ(queue.item_count(), 3);
  EXPECT_EQ(take_all(queue), (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_EQ(queue.item_count(), 0);
}

// The duplicate test compares exact bytes and length against items not yet taken. A push with
// false skips the test even when an equal text is waiting.
TEST(TaskQueue, DuplicateTestLooksOnlyAtWaitingTexts) {
  TaskQueue queue;
  const std::string task = R"({"aid":1,"cid":2,"任务ID":0})";
  EXPECT_TRUE(queue.push_text(task, true));
  EXPECT_FALSE(queue.push_text(task, true));
  EXPECT_EQ(queue.item_count(), 1);
  EXPECT_TRUE(queue.push_text("abc", true));
  EXPECT_TRUE(queue.push_text("ABC", true));   // letter case counts
  EXPECT_TRUE(queue.push_text("abcd", true));  // same prefix, other length
  EXPECT_TRUE(queue.push_text("abc", false));  // no test asked for

  std::string text;
  ASSERT_TRUE(queue.pop_text(text));
  EXPECT_EQ(text, task);
  // Once its earlier copy has been popped, the same task text is accepted again and queues at the
  // back.
  EXPECT_TRUE(queue.push_text(task, true));  // taken, so no longer a duplicate
  EXPECT_EQ(take_all(queue), (std::vector<std::string>{"abc", "ABC", "abcd", "abc", task}));
}

// Two empty texts with unique=true are both queued, so an empty payload never counts as a
// duplicate. Each one takes only its 4-byte length prefix.
TEST(TaskQueue, EmptyTextIsAnItemWithoutDuplicateTest) {
  TaskQueue queue;
  EXPECT_TRUE(queue.push_text("", true));
  EXPECT_TRUE(queue.push_text("", true));
  EXPECT_EQ(queue.layout().write_offset, 8);  // two bare length prefixes
  std::string text = "x";
  EXPECT_TRUE(queue.pop_text(text));
  EXPECT_EQ(text, "");
  EXPECT_EQ(queue.item_count(), 1);
}

TEST(TaskQueue, ItemIsLengthPrefixThenPayloadBytes) {
  TaskQueue queue;
  // The write offset grows by the 4-byte prefix plus the UTF-8 byte count, 6 here rather than 5
  // characters. A long then adds 4 + 8 bytes.
  ASSERT_TRUE(queue.push_text("h\xc3\xa9llo", false));  // six bytes, no terminating zero
  EXPECT_EQ(queue.layout().write_offset, 4 + 6);
  ASSERT_TRUE(queue.push_long(1, false));
  EXPECT_EQ(queue.layout().write_offset, 10 + 4 + 8);
}

// A fresh queue has 256 bytes of capacity and 256 of slack. The 304-byte item (4 + 300) does not
// fit, so capacity grows by the new slack: 256 + 680 = 936.
TEST(TaskQueue, FirstGrowthOfAThreeHundredByteText) {
  TaskQueue queue;
  TaskQueue::Layout fresh = queue.layout();
  EXPECT_EQ(fresh.capacity, 256);
  EXPECT_EQ(fresh.slack, 256);
  EXPECT_EQ(fresh.growth_step, 0);

  const std::string text(300, 'x');
  ASSERT_TRUE(queue.push_text(text, true));
  TaskQueue::Layout grown = queue.layout();
  EXPECT_EQ(grown.capacity, 936);
  EXPECT_EQ(grown.slack, 680);
  EXPECT_EQ(grown.write_offset, 304);
  std::string taken;
  ASSERT_TRUE(queue.pop_text(taken));
  EXPECT_EQ(taken, text);
}

// Ten 33-byte items end at offset 330. The eighth would have ended at 264, past 256, so the slack
// is recomputed as 37 + 66 + 3 = 106, rounded down to 104, and capacity becomes 360.
TEST(TaskQueue, CompactsAndShrinksOncePastSlack) {
  TaskQueue queue;
  const std::string text(28, 'a');  // items of 33 bytes with the digit
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(queue.push_text(text + std::to_string(i % 10), false));
  // The eighth item did not fit into 256 bytes: (296 / 8 + 2 * 33 + 3) down to 4s.
  TaskQueue::Layout grown = queue.layout();
  EXPECT_EQ(grown.write_offset, 330);
  EXPECT_EQ(grown.capacity, 256 + 104);
  EXPECT_EQ(grown.slack, 104);

  std::string taken;
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(queue.pop_text(taken));
  // Three pops leave the read offset at 99, still within the 104 bytes of slack, so nothing moves
  // yet.
  EXPECT_EQ(queue.layout().read_offset, 99);  // not yet past the slack
  ASSERT_TRUE(queue.pop_text(taken));
  EXPECT_EQ(taken, text + "3");
  // The fourth pop takes the read offset to 132, past the slack. The remaining 330 - 132 = 198
  // bytes move to offset 0, and capacity shrinks to 198 plus the earlier slack of 104.
  TaskQueue::Layout shrunk = queue.layout();
  EXPECT_EQ(shrunk.read_offset, 0);
  EXPECT_EQ(shrunk.write_offset, 198);
  EXPECT_EQ(shrunk.capacity, 198 + grown.slack);
  EXPECT_EQ(shrunk.slack, 29 + 256);
  EXPECT_EQ(shrunk.count, 6);
  std::vector<std::string> rest = take_all(queue);
  ASSERT_EQ(rest.size(), 6u);
  EXPECT_EQ(rest.front(), text + "4");
  EXPECT_EQ(rest.back(), text + "9");
}

// Seven 32-byte items end at 224 and three pops free 96 bytes at the front. New items that would
// overrun 256 are placed by first moving the live items down, so capacity stays 256 and ten pushes
// end at exactly 224.
TEST(TaskQueue, GrowthFirstReusesTakenSpace) {
  TaskQueue queue;
  const std::string text(28, 'b');
  for (int i = 0; i < 7; ++i) ASSERT_TRUE(queue.push_text(text, false));
  std::string taken;
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(queue.pop_text(taken));
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(queue.push_text(text, false));
  TaskQueue::Layout layout = queue.layout();
  EXPECT_EQ(layout.capacity, 256);  // moved down instead of reallocated
  EXPECT_EQ(layout.read_offset, 0);
  EXPECT_EQ(layout.write_offset, 7 * 32);
  EXPECT_EQ(layout.count, 7);
}

// With a fixed step of 64, growing for a 304-byte item gives 256 + 304 + 64. Taking it empties the
// queue, so the buffer shrinks to just the 64-byte step.
TEST(TaskQueue, FixedGrowthStep) {
  TaskQueue queue;
  queue.set_growth(64);
  EXPECT_EQ(queue.layout().slack, 64);
  ASSERT_TRUE(queue.push_text(std::string(300, 'x'), false));
  EXPECT_EQ(queue.layout().capacity, 256 + 304 + 64);
  std::string taken;
  ASSERT_TRUE(queue.pop_text(taken));
  TaskQueue::Layout shrunk = queue.layout();
  EXPECT_EQ(shrunk.capacity, 64);
  EXPECT_EQ(shrunk.slack, 64);

  queue.set_growth(0);
  TaskQueue::Layout automatic = queue.layout();
  EXPECT_EQ(automatic.growth_step, 0);
  // Returning to automatic growth recomputes the slack from the current buffer at once. A negative
  // step also counts as automatic, as the fresh queue's 304 shows.
  EXPECT_EQ(automatic.slack, 280);  // (192 / 8 + 2 * 128 + 3) down to 4s

  TaskQueue fresh;
  fresh.set_growth(-1);
  EXPECT_EQ(fresh.layout().slack, 304);  // (384 / 8 + 2 * 128 + 3) down to 4s
}

// remove_all returns the buffer to the fresh 256/256 state, and the queue keeps working
// afterwards. Items pushed with unique=true before the reset no longer block equal texts.
TEST(TaskQueue, RemoveAllResetsTheBuffer) {
  TaskQueue queue;
  for (int i = 0; i < 20; ++i) queue.push_text(std::string(50, 'a' + i), true);
  ASSERT_TRUE(queue.remove_all());
  TaskQueue::Layout layout = queue.layout();
  EXPECT_EQ(layout.capacity, 256);
  EXPECT_EQ(layout.slack, 256);
  EXPECT_EQ(layout.count, 0);
  EXPECT_EQ(layout.write_offset, 0);
  std::string text;
  EXPECT_FALSE(queue.pop_text(text));
  EXPECT_TRUE(queue.push_text(std::string(50, 'a'), true));
}

TEST(TaskQueue, FailedGrowthLeavesTheItems) {
  SwitchableHeap heap;  // outlives the queue
  TaskQueue queue;
  // use_heap with nullptr is refused, and the queued item survives this call. A successful switch
  // to another heap discards every queued item, leaving a count of 0.
  EXPECT_FALSE(queue.use_heap(nullptr));
  queue.push_text("dropped by the heap change", false);
  ASSERT_TRUE(queue.use_heap(&heap));
  EXPECT_EQ(queue.item_count(), 0);

  ASSERT_TRUE(queue.push_text("first", false));
  heap.fail = true;
  // With the heap failing, a push that needs growth returns false, and remove_all also fails
  // because it needs a fresh buffer. The one item and the 256-byte capacity stay untouched.
  EXPECT_FALSE(queue.push_text(std::string(300, 'x'), false));
  EXPECT_FALSE(queue.remove_all());
  EXPECT_EQ(queue.item_count(), 1);
  EXPECT_EQ(queue.layout().capacity, 256);
  heap.fail = false;
  EXPECT_EQ(take_all(queue), (std::vector<std::string>{"first"}));
}

// A fixed step of 64 makes the slack small, so popping the 104-byte item passes it and triggers a
// compaction followed by a shrink.
TEST(TaskQueue, FailedShrinkStillTakes) {
  SwitchableHeap heap;  // outlives the queue
  TaskQueue queue;
  ASSERT_TRUE(queue.use_heap(&heap));
  queue.set_growth(64);
  ASSERT_TRUE(queue.push_text(std::string(100, 'a'), false));
  ASSERT_TRUE(queue.push_text("tail", false));
  heap.fail = true;
  std::string taken;
  ASSERT_TRUE(queue.pop_text(taken));
  EXPECT_EQ(taken, std::string(100, 'a'));
  TaskQueue::Layout layout = queue.layout();
  // The items still move down to offset 0 and the pop succeeds even though the heap refuses to
  // shrink, so the larger 256-byte buffer stays in use.
  EXPECT_EQ(layout.capacity, 256);  // kept the larger buffer
  EXPECT_EQ(layout.read_offset, 0);
  EXPECT_EQ(layout.write_offset, 8);
  ASSERT_TRUE(queue.pop_text(taken));
  EXPECT_EQ(taken, "tail");
  heap.fail = false;
}

TEST(TaskQueue, RawItemsPeekAndRefuseSmallBuffers) {
  TaskQueue queue;
  std::vector<std::byte> out(8);
  // pop_raw returns -1 for an empty queue, otherwise the item's byte length. With peek set to true
  // it copies the item without removing it.
  EXPECT_EQ(queue.pop_raw(out, false), -1);
  ASSERT_TRUE(queue.push_int(0x01020304, true));
  ASSERT_TRUE(queue.push_text("0123456789", true));
  EXPECT_EQ(queue.pop_raw(out, true), 4);
  EXPECT_EQ(queue.item_count(), 2);
  EXPECT_EQ(queue.pop_raw(out, false), 4);
  std::int32_t value = 0;
  std::memcpy(&value, out.data(), sizeof value);
  EXPECT_EQ(value, 0x01020304);              // machine byte order
  // A 10-byte item does not fit the 8-byte buffer, so pop_raw returns the needed length and leaves
  // the item queued.
  EXPECT_EQ(queue.pop_raw(out, false), 10);  // does not fit: stays
  EXPECT_EQ(queue.item_count(), 1);

  const std::byte bytes[] = {std::byte{'h'}, std::byte{'i'}};
  ASSERT_TRUE(queue.push_raw(bytes));
  ASSERT_TRUE(queue.push_raw(bytes));  // raw pushes never test for duplicates
  std::string text;
  // This pop takes the leftover "0123456789" text, so only the two raw items remain and can be
  // read back as text.
  queue.pop_text(text);
  EXPECT_EQ(take_all(queue), (std::vector<std::string>{"hi", "hi"}));
}

void routine_a() {}
void routine_b() {}

// Each typed push must be popped with the matching typed pop, in push order, to get its value back
// unchanged.
TEST(TaskQueue, TypedPairsRoundTripInOrder) {
  TaskQueue queue;
  const std::byte blob[] = {std::byte{0}, std::byte{255}, std::byte{7}};
  ASSERT_TRUE(queue.push_byte(200, true));
  ASSERT_TRUE(queue.push_short(-12345, true));
  ASSERT_TRUE(queue.push_int(-7, true));
  ASSERT_TRUE(queue.push_long(1LL << 40, true));
  ASSERT_TRUE(queue.push_float(2.5f, true));
  ASSERT_TRUE(queue.push_double(-0.125, true));
  ASSERT_TRUE(queue.push_bool(true, true));
  ASSERT_TRUE(queue.push_date_time(45000.75, true));
  ASSERT_TRUE(queue.push_routine(&routine_a, true));
  ASSERT_TRUE(queue.push_bytes(blob, true));

  std::uint8_t b = 0;
  std::int16_t s = 0;
  std::int32_t i = 0;
  std::int64_t l = 0;
  float f = 0;
  double d = 0;
  bool flag = false;
  double date = 0;
  TaskQueue::Routine routine = nullptr;
  std::vector<std::byte> bytes;
  EXPECT_TRUE(queue.pop_byte(b));
  EXPECT_EQ(b, 200);
  EXPECT_TRUE(queue.pop_short(s));
  EXPECT_EQ(s, -12345);
  EXPECT_TRUE(queue.pop_int(i));
  EXPECT_EQ(i, -7);
  EXPECT_TRUE(queue.pop_long(l));
  EXPECT_EQ(l, 1LL << 40);
  EXPECT_TRUE(queue.pop_float(f));
  EXPECT_EQ(f, 2.5f);
  EXPECT_TRUE(queue.pop_double(d));
  EXPECT_EQ(d, -0.125);
  EXPECT_TRUE(queue.pop_bool(flag));
  EXPECT_TRUE(flag);
  EXPECT_TRUE(queue.pop_date_time(date));
  EXPECT_EQ(date, 45000.75);
  EXPECT_TRUE(queue.pop_routine(routine));
  EXPECT_EQ(routine, &routine_a);
  EXPECT_TRUE(queue.pop_bytes(bytes));
  EXPECT_EQ(bytes, std::vector<std::byte>(std::begin(blob), std::end(blob)));
  // pop_int on an empty queue returns false and zeroes its output.
  EXPECT_FALSE(queue.pop_int(i));
  EXPECT_EQ(i, 0);
}

// Duplicates are judged by width and content: an int and a float with the same bits clash, but a
// short and an int do not. Floats compare as numbers, so 0.0 equals -0.0. Doubles count as equal
// within a tolerance that 5e-8 stays inside and 2e-7 exceeds. Dates are clamped to [-657434,
// 2958465] before comparison, so out-of-range values collide with the bounds. Empty byte arrays
// never count as duplicates.
TEST(TaskQueue, TypedDuplicateRules) {
  struct Case {
    const char* name;
    bool (*first)(TaskQueue&);
    bool (*second)(TaskQueue&);
    bool second_queued;
  };
  const std::vector<Case> cases = {
      {"equal bytes", [](TaskQueue& q) { return q.push_byte(9, true); },
       [](TaskQueue& q) { return q.push_byte(9, true); }, false},
      {"short and int of one value differ in width",
       [](TaskQueue& q) { return q.push_short(1, true); },
       [](TaskQueue& q) { return q.push_int(1, true); }, true},
      {"int against a float of the same bits",
       [](TaskQueue& q) { return q.push_int(0x3f800000, true); },
       [](TaskQueue& q) { return q.push_float(1.0f, true); }, false},
      {"floats compare as numbers", [](TaskQueue& q) { return q.push_float(0.0f, true); },
       [](TaskQueue& q) { return q.push_float(-0.0f, true); }, false},
      {"doubles within tolerance", [](TaskQueue& q) { return q.push_double(1.0, true); },
       [](TaskQueue& q) { return q.push_double(1.00000005, true); }, false},
      {"doubles beyond tolerance", [](TaskQueue& q) { return q.push_double(1.0, true); },
       [](TaskQueue& q) { return q.push_double(1.0000002, true); }, true},
      {"dates clamped at the top", [](TaskQueue& q) { return q.push_date_time(3000000, true); },
       [](TaskQueue& q) { return q.push_date_time(2958465, true); }, false},
      {"dates clamped at the bottom", [](TaskQueue& q) { return q.push_date_time(-700000, true); },
       [](TaskQueue& q) { return q.push_date_time(-657434, true); }, false},
      {"dates inside the range", [](TaskQueue& q) { return q.push_date_time(45000, true); },
       [](TaskQueue& q) { return q.push_date_time(45000.5, true); }, true},
      {"booleans", [](TaskQueue& q) { return q.push_bool(true, true); },
       [](TaskQueue& q) { return q.push_bool(true, true); }, false},
      {"routines", [](TaskQueue& q) { return q.push_routine(&routine_a, true); },
       [](TaskQueue& q) { return q.push_routine(&routine_b, true); }, true},
      {"not unique", [](TaskQueue& q) { return q.push_long(5, false); },
       [](TaskQueue& q) { return q.push_long(5, false); }, true},
      {"empty byte arrays", [](TaskQueue& q) { return q.push_bytes({}, true); },
       [](TaskQueue& q) { return q.push_bytes({}, true); }, true},
  };
  // Each case starts from a fresh queue, so only its own two pushes are compared.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TaskQueue queue;
    ASSERT_TRUE(c.first(queue));
    EXPECT_EQ(c.second(queue), c.second_queued);
    EXPECT_EQ(queue.item_count(), c.second_queued ? 2 : 1);
  }
}

// Popping a 4-byte item as a long still removes it but yields 0, so the next pop sees the
// following item.
TEST(TaskQueue, PopOfAnotherWidthTakesTheItem) {
  TaskQueue queue;
  queue.push_int(7, false);
  queue.push_text("next", false);
  std::int64_t value = 99;
  EXPECT_TRUE(queue.pop_long(value));
  EXPECT_EQ(value, 0);
  EXPECT_EQ(take_all(queue), (std::vector<std::string>{"next"}));
}

// The same thread can take the lock twice and still push and count while holding it. This shows
// push and item_count take the same lock reentrantly, so each lock_queue needs a matching
// unlock_queue.
TEST(TaskQueue, LockIsReentrant) {
  TaskQueue queue;
  queue.lock_queue();
  queue.lock_queue();
  EXPECT_TRUE(queue.push_text("a", true));
  EXPECT_EQ(queue.item_count(), 1);
  queue.unlock_queue();
  queue.unlock_queue();
  std::string text;
  EXPECT_TRUE(queue.pop_text(text));
}

// Every text is unique to its pusher and index, so the duplicate test never rejects one. Takers
// stop only once all 8000 items have been counted.
TEST(TaskQueueConcurrency, ManyPushersAndTakersLoseNothing) {
  constexpr int kPushers = 4;
  constexpr int kTakers = 2;
  constexpr int kPerPusher = 2000;
  TaskQueue queue;
  std::atomic<int> taken{0};
  std::vector<std::vector<std::string>> seen(kTakers);

  std::vector<std::thread> threads;
  for (int p = 0; p < kPushers; ++p) {
    threads.emplace_back([&queue, p] {
      for (int i = 0; i < kPerPusher; ++i) {
        // Vary the size so the buffer grows, compacts and shrinks meanwhile.
        std::string text = std::to_string(p) + ":" + std::to_string(i) + std::string(i % 97, '.');
        EXPECT_TRUE(queue.push_text(text, true));
      }
    });
  }
  for (int t = 0; t < kTakers; ++t) {
    threads.emplace_back([&, t] {
      std::string text;
      // The takers spin with yield instead of waiting on a condition, so an empty queue only means
      // the pushers have not caught up yet.
      while (taken.load() < kPushers * kPerPusher) {
        if (queue.pop_text(text)) {
          seen[t].push_back(text);
          taken.fetch_add(1);
        } else {
          std::this_thread::yield();
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();

  EXPECT_EQ(queue.item_count(), 0);
  std::vector<std::vector<bool>> got(kPushers, std::vector<bool>(kPerPusher, false));
  for (const auto& list : seen) {
    std::vector<int> last(kPushers, -1);
    for (const std::string& text : list) {
      int p = std::stoi(text.substr(0, text.find(':')));
      int i = std::stoi(text.substr(text.find(':') + 1));
      // Items from one pusher may be split between takers, but within each taker's list they must
      // keep their push order.
      EXPECT_GT(i, last[p]) << "items of one pusher left out of order";
      last[p] = i;
      EXPECT_FALSE(got[p][i]) << text << " taken twice";
      got[p][i] = true;
    }
  }
  for (int p = 0; p < kPushers; ++p) {
    for (int i = 0; i < kPerPusher; ++i) EXPECT_TRUE(got[p][i]) << p << ":" << i << " lost";
  }
}

// Eight threads push the same 200 texts with the duplicate test and nothing is popped, so only one
// copy of each text may be queued. Exactly 200 accepted pushes shows the test and the insert
// happen under one lock.
TEST(TaskQueueConcurrency, OnlyOneOfManyEqualPushesIsQueued) {
  TaskQueue queue;
  std::atomic<int> accepted{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 200; ++i) {
        if (queue.push_text("task " + std::to_string(i), true))
          accepted.fetch_add(1);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(accepted.load(), 200);
  EXPECT_EQ(queue.item_count(), 200);
}

}  // namespace
}  // namespace pelmora
