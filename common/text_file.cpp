#include "text_file.h"

#include <algorithm>
#include <cstddef>

#include "board_path.h"
#include "file_table.h"
#include "line_rule.h"
#include "platform.h"

namespace TextFile {
namespace {

// The latest piece read for a line, and how much of it the line has taken.
struct Piece {
  // The bytes stay uninitialised: only those a read delivered are looked at.
  explicit Piece(Platform::Handle file) : handle(file) {}

  Platform::Handle handle;
  std::uint8_t bytes[kPieceSize];
  std::size_t count = 0;  // bytes in the latest piece
  std::size_t taken = 0;  // of them, consumed by this line

  // True when a byte stands at the read position, reading the next piece
  // when the latest is used up; false where the file ends or a read fails,
  // with that recorded.
  bool fill() {
    if (taken < count) return true;
    std::int64_t got = Platform::read_some(handle, bytes, sizeof bytes);
    count = got > 0 ? static_cast<std::size_t>(got) : 0;
    taken = 0;
    if (got < 0) FileTable::record_host_failure(got);
    if (got == 0) FileTable::record_failure(FileStatus::short_read);
    return got > 0;
  }

  // The run of the rule at the read position.
  LineRule::Run run(LineRule::Splitter& splitter) const {
    return splitter.take(bytes + taken, count - taken);
  }
};

}  // namespace

void open_for_reading(const TextValue& path, std::int16_t file_number) {
  FileTable::clear_status();
  FileTable::Slot* slot = FileTable::slot_for_opening(file_number);
  if (slot == nullptr) return;
  Platform::Handle handle = BoardPath::open(path, BoardPath::WhenMissing::fail);
  if (handle < 0) {
    FileTable::record_host_failure(handle);
    return;
  }
  *slot = {.handle = handle, .record_length = 0, .in_use = true};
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
  if (got == 0 || byte == LineRule::kEndOfFileByte) return true;
  int moved = Platform::seek_relative(slot->handle, -1);
  if (moved < 0) FileTable::record_host_failure(moved);
  return false;
}

TextValue next_line(std::int16_t file_number) {
  FileTable::clear_status();
  FileTable::Slot* slot = FileTable::open_slot(file_number);
  if (slot == nullptr) return TextValue();

  Piece piece(slot->handle);
  LineRule::Splitter splitter;
  Bytes line;
  while (piece.fill()) {
    LineRule::Run run = piece.run(splitter);
    if (run.part == LineRule::Part::end_of_data) {
      FileTable::record_failure(FileStatus::short_read);
      break;
    }
    if (run.part == LineRule::Part::line_end) {
      ++piece.taken;
      // An LF right behind the CR belongs to the line end.
      if (piece.fill()) {
        LineRule::Part next = piece.run(splitter).part;
        if (next == LineRule::Part::line_end_feed) ++piece.taken;
        if (next == LineRule::Part::end_of_data) FileTable::record_failure(FileStatus::short_read);
      }
      break;
    }
    // Text and lone LFs join the line as far as it has room.
    std::size_t room = TextValue::kMaxLength - line.size();
    line.append(reinterpret_cast<const char*>(piece.bytes + piece.taken),
                std::min(run.length, room));
    piece.taken += run.length;
  }
  if (piece.taken < piece.count) {
    int moved = Platform::seek_relative(slot->handle,
                                        -static_cast<std::int64_t>(piece.count - piece.taken));
    if (moved < 0) FileTable::record_host_failure(moved);
  }
  return TextValue::taking(std::move(line));
}

}  // namespace TextFile
