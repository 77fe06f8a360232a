/*
 * Sizes are checked for overflow before the C heap is asked, so callers get a non-null block or
 * the run ends.
 */
#include "bytes.h"

#include <cstdlib>

#include "platform.h"

namespace Storage {
namespace {

// The bytes of `count` items of `size` bytes, or 0 when that overflows.
std::size_t bytes_of(std::size_t count, std::size_t size) {
  if (size != 0 && count > static_cast<std::size_t>(-1) / size) return 0;
  return count * size;
}

[[noreturn]] void end_without_memory() { Platform::exit_now(Platform::kQuietFailureStatus); }

}  // namespace

void* allocate(std::size_t count, std::size_t size) {
  std::size_t bytes = bytes_of(count, size);
  // Zero from bytes_of is an overflow only when both factors are nonzero; otherwise nothing was
  // asked for.
  if (bytes == 0 && count != 0 && size != 0) end_without_memory();
  void* memory = std::malloc(bytes == 0 ? 1 : bytes);
  if (memory == nullptr) end_without_memory();
  return memory;
}

void* reallocate(void* memory, std::size_t count, std::size_t size) {
  std::size_t bytes = bytes_of(count, size);
  if (bytes == 0 && count != 0 && size != 0) end_without_memory();
  // At least one byte is asked for, since a zero size may free the block and return null.
  void* moved = std::realloc(memory, bytes == 0 ? 1 : bytes);
  if (moved == nullptr) end_without_memory();
  return moved;
}

void release(void* memory) noexcept { std::free(memory); }

}  // namespace Storage

Bytes decimal_text(std::int64_t value) {
  // Exactly fits the longest value, "-9223372036854775808": a sign and 19 digits, no NUL.
  char digits[20];
  char* start = digits + sizeof digits;
  // Negating as unsigned keeps the lowest value from overflowing.
  std::uint64_t magnitude =
      value < 0 ? 0u - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  // Runs once even for 0, giving "0".
  do {
    *--start = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) *--start = '-';
  return Bytes(std::string_view(start, static_cast<std::size_t>(digits + sizeof digits - start)));
}
