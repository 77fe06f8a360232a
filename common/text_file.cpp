#include "text_file.h"

#include <cstddef>
#include <string>

#include "board_path.h"
#include "file_table.h"
#include "platform.h"

namespace TextFile {
namespace {

constexpr std::uint8_t kCarriageReturn = 0x0D;
constexpr std::uint8_t kLineFeed = 0x0A;
constexpr int kNoByte = -1;

}  // namespace

void open_for_reading(const TextValue& path, std::int16_t file_number) {
  FileTable::clear_status();
  FileTable::Slot* slot = FileTable::slot_for_opening(file_number);
  if (slot == nullptr) return;
  BoardPath::Resolution resolution = BoardPath::resolve(path);
  Platform::Handle handle;
  switch (resolution.outcome) {
    case BoardPath::Resolution::Outcome::found:
      handle = Platform::open_for_reading(resolution.host_path);
      break;
    case BoardPath::Resolution::Outcome::not_regular:
      handle = Platform::not_regular_code();
      break;
    default:
      handle = Platform::missing_code();
      break;
  }
  if (handle < 0) {
    FileTable::record_host_failure(handle);
    return;
  }
  *slot = {true, handle, 0};
}

bool at_end(std::int16_t file_number) {
  FileTable::clear_status();
  FileTable::Slot* slot = FileTable::open_slot(file_number);
  if (slot == nullptr) return true;
  std::uint8_t byte;
  std::int64_t got = Platform::read_some(slot->handle, &byte, 1);
  if (got < 0) {
    FileTable::record_host_failure(got);
    return true;
  }
  if (got == 0 || byte == kEndOfFileByte) return true;
  int moved = Platform::seek_relative(slot->handle, -1);
  if (moved < 0) FileTable::record_host_failure(moved);
  return false;
}

TextValue next_line(std::int16_t file_number) {
  FileTable::clear_status();
  FileTable::Slot* slot = FileTable::open_slot(file_number);
  if (slot == nullptr) return TextValue();

  std::uint8_t piece[kPieceSize];
  std::size_t count = 0;  // bytes in the latest piece
  std::size_t taken = 0;  // of them, consumed by this line
  // The byte at the read position, reading the next piece when the latest is
  // used up; kNoByte where the data ends or a read fails, with that recorded.
  auto look = [&]() -> int {
    if (taken == count) {
      std::int64_t got = Platform::read_some(slot->handle, piece, sizeof piece);
      count = got > 0 ? static_cast<std::size_t>(got) : 0;
      taken = 0;
      if (got < 0) FileTable::record_host_failure(got);
      if (got <= 0) {
        if (got == 0) FileTable::record_failure(FileStatus::short_read);
        return kNoByte;
      }
    }
    if (piece[taken] == kEndOfFileByte) {
      FileTable::record_failure(FileStatus::short_read);
      return kNoByte;
    }
    return piece[taken];
  };

  std::string line;
  for (int byte = look(); byte != kNoByte; byte = look()) {
    ++taken;
    if (byte == kCarriageReturn) {
      if (look() == kLineFeed) ++taken;
      break;
    }
    if (line.size() < TextValue::kMaxLength) line.push_back(static_cast<char>(byte));
  }
  if (taken < count) {
    int moved = Platform::seek_relative(slot->handle, -static_cast<std::int64_t>(count - taken));
    if (moved < 0) FileTable::record_host_failure(moved);
  }
  return TextValue::taking(std::move(line));
}

}  // namespace TextFile
