/*
 * Maps record numbers to byte offsets and reads at them through Platform, while FileTable keeps a
 * handle and a record length for each file number. Both opens share one routine that fills a slot
 * only once the host has given a handle. Later calls find the file again by its number, so a slot
 * must be open before a read and is free again after a close. Outcomes travel through the shared
 * status, not through return values, so callers check it after each call.
 */
#include "record_file.h"

#include "board_path.h"
#include "file_table.h"
#include "platform.h"

namespace RecordFile {
namespace {

constexpr std::int16_t kDefaultRecordLength = 128;

}  // namespace

bool file_exists(const TextValue& path) {
  FileTable::clear_status();
  return BoardPath::names_file(path);
}

namespace {

void open_record_file(const TextValue& path, std::int16_t file_number, std::int16_t record_length,
                      BoardPath::WhenMissing when_missing) {
  FileTable::clear_status();
  FileTable::Slot* slot = FileTable::slot_for_opening(file_number);
  if (slot == nullptr) return;
  // Tested after the number but before the host open, so a request with length 0 cannot create an
  // empty file.
  if (record_length == 0) {
    FileTable::record_failure(FileStatus::invalid_request);
    return;
  }
  if (record_length == -1) record_length = kDefaultRecordLength;
  Platform::Handle handle = BoardPath::open(path, when_missing);
  // A negative handle carries the host's error; the slot has not been written yet, so it stays
  // free.
  if (handle < 0) {
    FileTable::record_host_failure(handle);
    return;
  }
  *slot = {.handle = handle, .record_length = record_length, .in_use = true};
}

}  // namespace

void open(const TextValue& path, std::int16_t file_number, std::int16_t record_length) {
  open_record_file(path, file_number, record_length, BoardPath::WhenMissing::create);
}

void open_existing(const TextValue& path, std::int16_t file_number, std::int16_t record_length) {
  open_record_file(path, file_number, record_length, BoardPath::WhenMissing::fail);
}

void read_record(std::int16_t file_number, std::int32_t record_number,
                 std::span<std::uint8_t> buffer) {
  FileTable::clear_status();
  FileTable::Slot* slot = FileTable::open_slot(file_number);
  if (slot == nullptr) return;
  if (record_number <= 0) {
    FileTable::record_failure(FileStatus::short_read);
    return;
  }
  // In 64 bits, so no record number wraps onto another record's position.
  std::int64_t offset = (static_cast<std::int64_t>(record_number) - 1) * slot->record_length;
  // With 128-byte records, record 3 starts at (3 - 1) * 128 = 256. The buffer's size, not the
  // record length, sets how much is asked for, so a larger buffer runs on into the following
  // records.
  std::int64_t got = Platform::read_at(slot->handle, buffer.data(), buffer.size(), offset);
  // The sign is tested before the cast below, which would turn a negative result into a huge count
  // that passes for a full read.
  if (got < 0) {
    FileTable::record_host_failure(got);
  } else if (static_cast<std::size_t>(got) < buffer.size()) {
    FileTable::record_failure(FileStatus::short_read);
  }
}

void close(std::initializer_list<std::int16_t> file_numbers) {
  // False when the host failed to close the file of `number`, its failure
  // then recorded.
  auto closed = [](std::int16_t number) {
    FileTable::Slot* slot = FileTable::slot(number);
    if (slot == nullptr || !slot->in_use) return true;
    FileTable::clear_status();
    // The host releases the handle even when its close fails, so the slot is
    // freed either way and can never reach a handle the host has reused.
    slot->in_use = false;
    int result = Platform::close(slot->handle);
    if (result < 0) FileTable::record_host_failure(result);
    return result >= 0;
  };
  // With no file open, `closed` never clears the status, so it is cleared here to report success.
  if (file_numbers.size() == 0) {
    FileTable::clear_status();
    for (std::int16_t number = FileTable::kLastFileNumber; number >= FileTable::kFirstFileNumber;
         --number) {
      if (!closed(number)) return;
    }
    return;
  }
  // `end()` points past the last number, hence the decrement before the read. A number listed
  // twice is closed once: its second turn finds the slot free and is skipped.
  for (const auto* listed = file_numbers.end(); listed != file_numbers.begin();) {
    if (!closed(*--listed)) return;
  }
}

std::int16_t file_error_status() { return FileTable::status(); }

std::int16_t int16_at(std::span<const std::uint8_t> buffer, std::size_t offset) {
  return static_cast<std::int16_t>(buffer[offset] | (buffer[offset + 1] << 8));
}

std::int32_t int32_at(std::span<const std::uint8_t> buffer, std::size_t offset) {
  // Each byte is widened to unsigned before its shift, so a top byte of 0x80 or more does not
  // shift into the sign bit of an int. FE FF FF FF gives 0xFFFFFFFE, which is -2.
  std::uint32_t value = static_cast<std::uint32_t>(buffer[offset]) |
                        static_cast<std::uint32_t>(buffer[offset + 1]) << 8 |
                        static_cast<std::uint32_t>(buffer[offset + 2]) << 16 |
                        static_cast<std::uint32_t>(buffer[offset + 3]) << 24;
  return static_cast<std::int32_t>(value);
}

}  // namespace RecordFile
