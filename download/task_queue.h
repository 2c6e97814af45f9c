// First-in first-out queue of length-prefixed items in one growable byte
// buffer: each item is a 32-bit length in machine byte order followed by that
// many payload bytes, back to back between the read and the write offset.
// The program queues task texts; the typed pairs are part of the class.
//
// Any thread may call any operation. The queue's own lock is re-entrant and
// innermost: it is never held while another lock is taken. A push that finds
// an equal waiting item (with `unique`) or cannot grow returns false and leaves
// the items as they were; a pop on an empty queue returns false and the zero
// value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pelmora {

// Memory source of a queue's buffer. reallocate keeps the content up to the
// smaller size and returns nullptr on failure, leaving the old block intact.
class QueueHeap {
 public:
  virtual ~QueueHeap() = default;
  virtual void* allocate(std::size_t size) = 0;
  virtual void* reallocate(void* block, std::size_t size) = 0;
  virtual void release(void* block) = 0;
};

// The C heap; lives for the whole process.
QueueHeap& process_queue_heap();

class TaskQueue {
 public:
  using Routine = void (*)();

  // Offsets and sizes, for tests and diagnostics.
  struct Layout {
    std::int32_t capacity = 0;
    std::int32_t write_offset = 0;
    std::int32_t read_offset = 0;
    std::int32_t count = 0;
    std::int32_t growth_step = 0;
    std::int32_t slack = 0;
  };

  static constexpr std::int32_t kInitialCapacity = 256;

  TaskQueue();
  ~TaskQueue();
  TaskQueue(const TaskQueue&) = delete;
  TaskQueue& operator=(const TaskQueue&) = delete;

  // Duplicate test (with `unique`) only for non-empty texts, byte for byte.
  bool push_text(std::string_view text, bool unique);
  // The oldest item as text; false and "" when nothing waits.
  bool pop_text(std::string& text);
  int item_count() const;

  // Drops every item; the buffer shrinks to growth_step (256 when 0) bytes.
  // False when that reallocation fails (the items then stay).
  bool remove_all();
  // Several operations as one: the lock may be taken again by this thread.
  void lock_queue();
  void unlock_queue();
  // n > 0: fixed growth of n spare bytes; n <= 0: automatic step.
  void set_growth(std::int32_t n);
  // Moves to a new, empty buffer from `heap`, which must outlive the queue.
  // False when heap is null or the allocation fails (the items then stay).
  bool use_heap(QueueHeap* heap);

  // Appends the bytes as one item, no duplicate test.
  bool push_raw(std::span<const std::byte> bytes);
  // Length of the oldest item, -1 when nothing waits. The item is copied into
  // `out` and taken only when `peek_only` is false and it fits into `out`.
  std::int32_t pop_raw(std::span<std::byte> out, bool peek_only);

  // Typed pairs. A push's duplicate test looks only at waiting items of the
  // same width. A pop that meets an item of another width takes it and gives
  // the zero value with true.
  bool push_byte(std::uint8_t value, bool unique);
  bool pop_byte(std::uint8_t& value);
  bool push_short(std::int16_t value, bool unique);
  bool pop_short(std::int16_t& value);
  bool push_int(std::int32_t value, bool unique);
  bool pop_int(std::int32_t& value);
  bool push_long(std::int64_t value, bool unique);
  bool pop_long(std::int64_t& value);
  // Equal as floating point numbers.
  bool push_float(float value, bool unique);
  bool pop_float(float& value);
  // Equal within 0.0000001.
  bool push_double(double value, bool unique);
  bool pop_double(double& value);
  // Stored as a 4-byte integer 1 or 0.
  bool push_bool(bool value, bool unique);
  bool pop_bool(bool& value);
  // Days since 1899-12-30 with the time of day as fraction; equal after both
  // are clamped to the day range -657434 .. 2958465.
  bool push_date_time(double days, bool unique);
  bool pop_date_time(double& days);
  // Stored with the platform's pointer width.
  bool push_routine(Routine routine, bool unique);
  bool pop_routine(Routine& routine);
  // Duplicate test (with `unique`) only for non-empty arrays.
  bool push_bytes(std::span<const std::byte> bytes, bool unique);
  bool pop_bytes(std::vector<std::byte>& bytes);

  Layout layout() const;

 private:
  enum class Match { kBytes, kFloat, kDouble, kDate };

  bool push_item(const void* payload, std::int64_t length, bool unique, Match match);
  bool has_equal(const void* payload, std::int32_t length, Match match) const;
  bool grow(std::int64_t need);
  void compact();
  void compact_and_shrink(std::int32_t taken_length);
  // Reads the oldest item's length; the caller then calls finish_take.
  std::int32_t front_length() const;
  const std::byte* front_payload() const;
  void finish_take(std::int32_t length);
  bool pop_fixed(void* out, std::int32_t width);

  mutable std::recursive_mutex mutex_;
  std::byte* buffer_ = nullptr;
  std::int32_t capacity_ = 0;
  std::int32_t write_offset_ = 0;
  std::int32_t read_offset_ = 0;
  std::int32_t count_ = 0;
  std::int32_t growth_step_ = 0;
  std::int32_t slack_ = 0;
  QueueHeap* heap_ = nullptr;
};

}  // namespace pelmora
