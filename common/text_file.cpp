#include "text_file.h"

#include <algorithm>
#include <cstddef>
#include <string>

#include "board_path.h"
#include "file_table.h"
#include "platform.h"

namespace TextFile {
namespace {

constexpr std::uint8_t kCarriageReturn = 0x0D;
constexpr std::uint8_t kLineFeed = 0x0A;

// Adds `count` bytes of a piece to a line that runs over several pieces,
// dropping whatever would take it beyond the longest text value.
void keep(std::string& line, const std::uint8_t* bytes, std::size_t count) {
  std::size_t room = TextValue::kMaxLength - line.size();
  line.append(reinterpret_cast<const char*>(bytes), std::min(count, room));
}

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
  // Only a line that runs over the end of a piece is gathered here; a line
  // that ends within its first piece is taken straight from the piece.
  std::string spanning;
  bool after_carriage_return = false;
  std::size_t count = 0;        // bytes in the latest piece
  std::size_t taken = 0;        // of them, consumed by this line
  std::size_t line_length = 0;  // of them, part of the line's text
  for (;;) {
    std::int64_t got = Platform::read_some(slot->handle, piece, sizeof piece);
    if (got <= 0) {
      if (got < 0) {
        FileTable::record_host_failure(got);
      } else {
        FileTable::record_failure(FileStatus::short_read);
      }
      count = taken = line_length = 0;
      break;
    }
    count = static_cast<std::size_t>(got);
    if (after_carriage_return) {
      // The CR ended the previous piece; only an LF behind it is still ours.
      taken = piece[0] == kLineFeed ? 1 : 0;
      if (piece[0] == kEndOfFileByte) FileTable::record_failure(FileStatus::short_read);
      line_length = 0;
      break;
    }
    std::size_t end = 0;
    while (end < count && piece[end] != kCarriageReturn && piece[end] != kEndOfFileByte) ++end;
    line_length = end;
    if (end == count) {
      keep(spanning, piece, end);
      continue;
    }
    if (piece[end] == kEndOfFileByte) {
      FileTable::record_failure(FileStatus::short_read);
      taken = end;
      break;
    }
    taken = end + 1;
    if (taken == count) {
      keep(spanning, piece, end);
      line_length = 0;
      after_carriage_return = true;
      continue;
    }
    if (piece[taken] == kLineFeed) {
      ++taken;
    } else if (piece[taken] == kEndOfFileByte) {
      FileTable::record_failure(FileStatus::short_read);
    }
    break;
  }

  if (taken < count) {
    int moved = Platform::seek_relative(slot->handle, -static_cast<std::int64_t>(count - taken));
    if (moved < 0) FileTable::record_host_failure(moved);
  }
  if (spanning.empty()) return TextValue::from_bytes(piece, line_length);
  keep(spanning, piece, line_length);
  return TextValue(spanning);
}

}  // namespace TextFile
