/*
 * Keeps one slot per file number and a single error status that all lookups share: a refused
 * number gives nullptr, and the first failure recorded stays until clear_status resets it.
 */
#include "file_table.h"

#include "file_status.h"

namespace FileTable {
namespace {

// Both live for the whole run and start zeroed, with no initialiser code.
Slot slots[RecordFile::kLastFileNumber];
std::int16_t current_status;

}  // namespace

Slot* slot(std::int16_t file_number) {
  if (file_number < RecordFile::kFirstFileNumber || file_number > RecordFile::kLastFileNumber) {
    return nullptr;
  }
  // File numbers start at 1, so file 15 uses slots[14].
  return &slots[file_number - 1];
}

Slot* open_slot(std::int16_t file_number) {
  Slot* found = slot(file_number);
  if (found == nullptr || !found->in_use) {
    record_failure(FileStatus::bad_file_number);
    return nullptr;
  }
  return found;
}

void clear_status() { current_status = 0; }

void record_failure(std::int16_t status) {
  if (current_status == 0) current_status = status;
}

// Host codes arrive negative: -2 is kept as 2, apart from the negative FileStatus values.
void record_host_failure(std::int64_t code) { record_failure(static_cast<std::int16_t>(-code)); }

std::int16_t status() { return current_status; }

Slot* slot_for_opening(std::int16_t file_number) {
  Slot* found = slot(file_number);
  if (found == nullptr) {
    record_failure(FileStatus::bad_file_number);
    return nullptr;
  }
  if (found->in_use) {
    record_failure(FileStatus::file_already_open);
    return nullptr;
  }
  // Still not marked in_use; that is left to the caller.
  return found;
}

}  // namespace FileTable
