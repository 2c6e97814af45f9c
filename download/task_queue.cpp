/*
 * Keeps a first-in first-out queue of length-prefixed items in one byte buffer that comes from a
 * replaceable QueueHeap. Every push goes through push_item. It can scan the waiting items with
 * has_equal, calls grow when the tail is too short (grow first compacts away any bytes already
 * read), then writes a 4-byte length and the payload at write_offset_. Every pop reads
 * front_length and front_payload and ends with finish_take. finish_take moves read_offset_ forward
 * and, once that passes slack_, compacts and shrinks the buffer. slack_ is both that threshold and
 * the spare room kept after a shrink; a positive growth_step_ fixes it.
 */
#include "download/task_queue.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace pelmora {

namespace {

// Offsets, capacity and item lengths are 32-bit signed, so no buffer or item may exceed this.
constexpr std::int64_t kMaxSize = std::numeric_limits<std::int32_t>::max();
// Each payload is preceded by a 4-byte length.
constexpr std::int32_t kPrefix = sizeof(std::int32_t);
// Absolute, not relative: large doubles must be almost identical to count as equal.
constexpr double kDoubleTolerance = 0.0000001;
// Both dates are clamped to these bounds before comparing, so any two values beyond the same bound
// compare equal.
constexpr double kFirstDay = -657434;
constexpr double kLastDay = 2958465;

// Routes the queue heap calls to malloc, realloc and free.
class CHeap final : public QueueHeap {
 public:
  void* allocate(std::size_t size) override { return std::malloc(size); }
  void* reallocate(void* block, std::size_t size) override { return std::realloc(block, size); }
  void release(void* block) override { std::free(block); }
};

// Spare bytes added when growing by `need` without a fixed step: an eighth of
// the rounded new size plus twice the need, so growth is amortised.
std::int64_t automatic_step(std::int64_t capacity, std::int64_t need) {
  // Rounds the new size up to a multiple of 8: capacity 256 and need 24 give 280.
  std::int64_t rounded = (capacity + need + 7) / 8 * 8;
  // Rounds up to a multiple of 4: with 280 and need 24, (35 + 48 + 3) / 4 * 4 = 84 spare bytes.
  return (rounded / 8 + 2 * need + 3) / 4 * 4;
}

// Narrows an automatic step into the 32-bit slack_ field.
std::int32_t clamp_size(std::int64_t size) {
  return static_cast<std::int32_t>(std::min(size, kMaxSize));
}

// Items lie back to back, so a value's bytes may sit at any alignment; memcpy reads them without a
// misaligned access.
template <typename T>
T load(const std::byte* at) {
  T value;
  std::memcpy(&value, at, sizeof value);
  return value;
}

}  // namespace

// A function-local static, built once on first use and shared by every queue that keeps the
// default heap.
QueueHeap& process_queue_heap() {
  static CHeap heap;
  return heap;
}

// If the allocation fails, capacity_ stays 0, and the first push must then grow the buffer through
// reallocate on a null block.
TaskQueue::TaskQueue() : heap_(&process_queue_heap()) {
  buffer_ = static_cast<std::byte*>(heap_->allocate(kInitialCapacity));
  capacity_ = buffer_ ? kInitialCapacity : 0;
  slack_ = kInitialCapacity;
}

// The buffer goes back to heap_, the heap that made it, which may be one given to use_heap.
TaskQueue::~TaskQueue() {
  std::lock_guard lock(mutex_);
  if (buffer_)
    heap_->release(buffer_);
  buffer_ = nullptr;
  capacity_ = write_offset_ = read_offset_ = count_ = growth_step_ = slack_ = 0;
  heap_ = nullptr;
}

// An empty text still adds a zero-length item, and it skips the duplicate test because push_item
// tests only lengths above 0.
bool TaskQueue::push_text(std::string_view text, bool unique) {
  return push_item(text.data(), static_cast<std::int64_t>(text.size()), unique, Match::kBytes);
}

// A waiting zero-length item gives "" and true, just as a text does.
bool TaskQueue::pop_text(std::string& text) {
  std::lock_guard lock(mutex_);
  text.clear();
  if (count_ <= 0)
    return false;
  std::int32_t length = front_length();
  if (length > 0)
    text.assign(reinterpret_cast<const char*>(front_payload()), length);
  finish_take(length);
  return true;
}

int TaskQueue::item_count() const {
  std::lock_guard lock(mutex_);
  return count_;
}

// Per the QueueHeap contract, a failed reallocate keeps the old block, so this returns before any
// offset changes.
bool TaskQueue::remove_all() {
  std::lock_guard lock(mutex_);
  std::int32_t size = growth_step_ > 0 ? growth_step_ : kInitialCapacity;
  auto* block = static_cast<std::byte*>(heap_->reallocate(buffer_, size));
  if (!block)
    return false;
  buffer_ = block;
  capacity_ = size;
  slack_ = size;
  write_offset_ = read_offset_ = count_ = 0;
  return true;
}

// Because the mutex is recursive, the same thread may call other operations between these two
// calls; each lock_queue needs one unlock_queue on that thread.
void TaskQueue::lock_queue() {
  mutex_.lock();
}

void TaskQueue::unlock_queue() {
  mutex_.unlock();
}

// In automatic mode with capacity 256, automatic_step(256, 128) gives (48 + 256 + 3) / 4 * 4 = 304
// bytes of slack.
void TaskQueue::set_growth(std::int32_t n) {
  std::lock_guard lock(mutex_);
  if (n > 0) {
    growth_step_ = n;
    slack_ = n;
  } else {
    growth_step_ = 0;
    slack_ = clamp_size(automatic_step(capacity_, 128));
  }
}

// The null check comes before the lock. The old block is released through the old heap_ before
// heap_ changes, and its items are dropped, not copied.
bool TaskQueue::use_heap(QueueHeap* heap) {
  if (!heap)
    return false;
  std::lock_guard lock(mutex_);
  std::int32_t size = growth_step_ > 0 ? growth_step_ : kInitialCapacity;
  auto* block = static_cast<std::byte*>(heap->allocate(size));
  if (!block)
    return false;
  if (buffer_)
    heap_->release(buffer_);
  heap_ = heap;
  buffer_ = block;
  capacity_ = size;
  write_offset_ = read_offset_ = count_ = 0;
  return true;
}

bool TaskQueue::push_raw(std::span<const std::byte> bytes) {
  return push_item(bytes.data(), static_cast<std::int64_t>(bytes.size()), false, Match::kBytes);
}

// The length comes back even when the item stays, so a caller can size `out` and call again.
std::int32_t TaskQueue::pop_raw(std::span<std::byte> out, bool peek_only) {
  std::lock_guard lock(mutex_);
  if (count_ <= 0)
    return -1;
  std::int32_t length = front_length();
  // Stored lengths are never negative, because push_item refuses lengths that do not fit, so the
  // max only guards the conversion.
  std::size_t size = static_cast<std::size_t>(std::max(length, 0));
  // Never write past the caller's memory: an item that does not fit stays.
  if (peek_only || size > out.size())
    return length;
  if (size > 0)
    std::memcpy(out.data(), front_payload(), size);
  finish_take(length);
  return length;
}

bool TaskQueue::push_byte(std::uint8_t value, bool unique) {
  return push_item(&value, sizeof value, unique, Match::kBytes);
}

bool TaskQueue::pop_byte(std::uint8_t& value) {
  // Zeroed first, so an item of another width leaves 0 here.
  value = 0;
  return pop_fixed(&value, sizeof value);
}

bool TaskQueue::push_short(std::int16_t value, bool unique) {
  return push_item(&value, sizeof value, unique, Match::kBytes);
}

bool TaskQueue::pop_short(std::int16_t& value) {
  value = 0;
  return pop_fixed(&value, sizeof value);
}

bool TaskQueue::push_int(std::int32_t value, bool unique) {
  return push_item(&value, sizeof value, unique, Match::kBytes);
}

bool TaskQueue::pop_int(std::int32_t& value) {
  value = 0;
  return pop_fixed(&value, sizeof value);
}

bool TaskQueue::push_long(std::int64_t value, bool unique) {
  return push_item(&value, sizeof value, unique, Match::kBytes);
}

bool TaskQueue::pop_long(std::int64_t& value) {
  value = 0;
  return pop_fixed(&value, sizeof value);
}

bool TaskQueue::push_float(float value, bool unique) {
  return push_item(&value, sizeof value, unique, Match::kFloat);
}

bool TaskQueue::pop_float(float& value) {
  value = 0;
  return pop_fixed(&value, sizeof value);
}

bool TaskQueue::push_double(double value, bool unique) {
  return push_item(&value, sizeof value, unique, Match::kDouble);
}

bool TaskQueue::pop_double(double& value) {
  value = 0;
  return pop_fixed(&value, sizeof value);
}

// An int 1 pushed with push_int has the same width and bytes, so each of the two counts as a
// duplicate of the other.
bool TaskQueue::push_bool(bool value, bool unique) {
  std::int32_t stored = value ? 1 : 0;
  return push_item(&stored, sizeof stored, unique, Match::kBytes);
}

// Any non-zero 4-byte item reads as true, for example an int 7.
bool TaskQueue::pop_bool(bool& value) {
  std::int32_t stored = 0;
  bool taken = pop_fixed(&stored, sizeof stored);
  value = stored != 0;
  return taken;
}

bool TaskQueue::push_date_time(double days, bool unique) {
  return push_item(&days, sizeof days, unique, Match::kDate);
}

bool TaskQueue::pop_date_time(double& days) {
  days = 0;
  return pop_fixed(&days, sizeof days);
}

// Compared byte for byte, so only the same address is a duplicate.
bool TaskQueue::push_routine(Routine routine, bool unique) {
  return push_item(&routine, sizeof routine, unique, Match::kBytes);
}

bool TaskQueue::pop_routine(Routine& routine) {
  routine = nullptr;
  return pop_fixed(&routine, sizeof routine);
}

bool TaskQueue::push_bytes(std::span<const std::byte> bytes, bool unique) {
  return push_item(bytes.data(), static_cast<std::int64_t>(bytes.size()), unique, Match::kBytes);
}

bool TaskQueue::pop_bytes(std::vector<std::byte>& bytes) {
  std::lock_guard lock(mutex_);
  bytes.clear();
  if (count_ <= 0)
    return false;
  std::int32_t length = front_length();
  if (length > 0)
    bytes.assign(front_payload(), front_payload() + length);
  finish_take(length);
  return true;
}

// All six fields are copied under one lock, so they describe one moment.
TaskQueue::Layout TaskQueue::layout() const {
  std::lock_guard lock(mutex_);
  return {capacity_, write_offset_, read_offset_, count_, growth_step_, slack_};
}

// The duplicate test runs before any growth, so a refused duplicate never reallocates.
bool TaskQueue::push_item(const void* payload, std::int64_t length, bool unique, Match match) {
  // An item longer than a 32-bit length can describe is refused.
  if (length > kMaxSize - kPrefix)
    return false;
  // Cannot overflow: the check above keeps length at or below kMaxSize - 4.
  auto length32 = static_cast<std::int32_t>(length);
  std::lock_guard lock(mutex_);
  if (unique && length32 > 0 && has_equal(payload, length32, match))
    return false;
  // The prefix is counted too: a 10-byte text needs 14 bytes.
  std::int64_t need = length + kPrefix;
  if (write_offset_ + need > capacity_ && !grow(need))
    return false;
  // The write offset need not be aligned for int32, so the prefix is copied rather than assigned.
  std::memcpy(buffer_ + write_offset_, &length32, kPrefix);
  if (length32 > 0)
    std::memcpy(buffer_ + write_offset_ + kPrefix, payload, length32);
  write_offset_ += static_cast<std::int32_t>(need);
  ++count_;
  return true;
}

// Caller holds the lock. Walks the prefixes from read_offset_ to write_offset_ and compares only
// items whose length equals the new one.
bool TaskQueue::has_equal(const void* payload, std::int32_t length, Match match) const {
  const auto* wanted = static_cast<const std::byte*>(payload);
  std::int32_t at = read_offset_;
  while (at < write_offset_) {
    std::int32_t item_length = load<std::int32_t>(buffer_ + at);
    const std::byte* item = buffer_ + at + kPrefix;
    // Advances before comparing, so `continue` moves straight to the next item.
    at += kPrefix + std::max(item_length, 0);
    if (item_length != length)
      continue;
    bool equal = false;
    switch (match) {
      case Match::kBytes:
        equal = std::memcmp(item, wanted, length) == 0;
        break;
      case Match::kFloat:
        // Compares values, not bytes: 0.0f equals -0.0f, and a NaN never equals anything, itself
        // included.
        equal = load<float>(item) == load<float>(wanted);
        break;
      case Match::kDouble:
        equal = std::fabs(load<double>(item) - load<double>(wanted)) <= kDoubleTolerance;
        break;
      case Match::kDate:
        equal = std::clamp(load<double>(item), kFirstDay, kLastDay) ==
                std::clamp(load<double>(wanted), kFirstDay, kLastDay);
        break;
    }
    if (equal)
      return true;
  }
  return false;
}

// Reclaiming the read prefix comes first, so the buffer is reallocated only when the waiting bytes
// plus `need` still do not fit.
bool TaskQueue::grow(std::int64_t need) {
  if (read_offset_ > 0) {
    compact();
    if (capacity_ - write_offset_ >= need)
      return true;
  }
  // With a fixed step n, the new capacity is capacity_ + need + n. Automatic example: capacity
  // 256, write offset 240 and need 24 give capacity 340.
  std::int64_t step = growth_step_ > 0 ? need + growth_step_ : automatic_step(capacity_, need);
  std::int64_t new_capacity = capacity_ + step;
  // The new capacity must still fit the 32-bit fields; if not, the push fails and the items stay.
  if (new_capacity > kMaxSize)
    return false;
  auto* block = static_cast<std::byte*>(heap_->reallocate(buffer_, new_capacity));
  if (!block)
    return false;
  buffer_ = block;
  capacity_ = static_cast<std::int32_t>(new_capacity);
  // In automatic mode the step becomes the slack, so the next shrink keeps that much headroom.
  if (growth_step_ <= 0)
    slack_ = static_cast<std::int32_t>(step);
  return true;
}

// The source and destination can overlap, so memmove is required.
void TaskQueue::compact() {
  std::int32_t waiting = write_offset_ - read_offset_;
  if (waiting > 0)
    std::memmove(buffer_, buffer_ + read_offset_, waiting);
  write_offset_ = waiting;
  read_offset_ = 0;
}

// The shrunk size is the waiting bytes plus slack_; the slack is then reset from the length just
// taken.
void TaskQueue::compact_and_shrink(std::int32_t taken_length) {
  compact();
  std::int64_t size = static_cast<std::int64_t>(write_offset_) + slack_;
  if (size > kMaxSize)
    return;
  // A failed shrink keeps the larger buffer; the pop still succeeds.
  auto* block = static_cast<std::byte*>(heap_->reallocate(buffer_, size));
  if (!block)
    return;
  buffer_ = block;
  capacity_ = static_cast<std::int32_t>(size);
  if (growth_step_ > 0)
    return;
  // Example: the capacity is 1000 after the shrink and 100 bytes were taken, so slack_ becomes
  // 356.
  slack_ = capacity_ <= 2048 ? clamp_size(std::int64_t{taken_length} + 256)
                             : clamp_size(automatic_step(capacity_, taken_length));
}

// Only valid while count_ > 0, because otherwise read_offset_ may point at no prefix.
std::int32_t TaskQueue::front_length() const {
  return load<std::int32_t>(buffer_ + read_offset_);
}

const std::byte* TaskQueue::front_payload() const {
  return buffer_ + read_offset_ + kPrefix;
}

// A negative length advances only past the prefix. The shrink waits until the consumed prefix
// exceeds slack_, so most pops only move read_offset_.
void TaskQueue::finish_take(std::int32_t length) {
  std::int32_t taken = std::max(length, 0);
  read_offset_ += kPrefix + taken;
  --count_;
  if (read_offset_ > slack_)
    compact_and_shrink(taken);
}

// An item of another width is still taken; `out` keeps the zero the caller put there.
bool TaskQueue::pop_fixed(void* out, std::int32_t width) {
  std::lock_guard lock(mutex_);
  if (count_ <= 0)
    return false;
  std::int32_t length = front_length();
  if (length == width)
    std::memcpy(out, front_payload(), width);
  finish_take(length);
  return true;
}

}  // namespace pelmora
