// The file-number table and the file error status behind RecordFile and
// TextFile. Internal to the library.
#pragma once

#include <cstdint>

#include "platform.h"

namespace FileTable {

inline constexpr std::int16_t kFirstFileNumber = 1;
inline constexpr std::int16_t kLastFileNumber = 15;

struct Slot {
  Platform::Handle handle;
  std::int16_t record_length;  // 0 for a text file
  bool in_use;
};

// The slot of `file_number`, or nullptr when the number is outside 1 to 15.
Slot* slot(std::int16_t file_number);

// The open slot of `file_number`, or nullptr (recording bad_file_number) when
// the number names no open file.
Slot* open_slot(std::int16_t file_number);

void clear_status();
// Records `status` unless an earlier failure is already recorded.
void record_failure(std::int16_t status);
// Records a host failure code as returned by Platform (negative).
void record_host_failure(std::int64_t code);
std::int16_t status();

// Checks the number and the slot before an open, recording bad_file_number
// or file_already_open. Returns the free slot, or nullptr.
Slot* slot_for_opening(std::int16_t file_number);

}  // namespace FileTable
