#include "text_file.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>

#include "board_path.h"
#include "file_table.h"
#include "platform.h"

namespace TextFile {
namespace {

constexpr std::uint8_t kCarriageReturn = 0x0D;
constexpr std::uint8_t kLineFeed = 0x0A;
constexpr int kNoByte = -1;

// The latest piece read for a line, and how much of it the line has taken.
struct Piece {
  // The bytes stay uninitialised: only those a read delivered are looked at.
  explicit Piece(Platform::Handle file) : handle(file) {}

  Platform::Handle handle;
  std::uint8_t bytes[kPieceSize];
  std::size_t count = 0;  // bytes in the latest piece
  std::size_t taken = 0;  // of them, consumed by this line

  // The byte at the read position, reading the next piece when the latest is
  // used up; kNoByte where the data ends or a read fails, with that recorded.
  int look() {
    if (taken == count) {
      std::int64_t got = Platform::read_some(handle, bytes, sizeof bytes);
      count = got > 0 ? static_cast<std::size_t>(got) : 0;
      taken = 0;
      if (got < 0) FileTable::record_host_failure(got);
      if (got <= 0) {
        if (got == 0) FileTable::record_failure(FileStatus::short_read);
        return kNoByte;
      }
    }
    if (bytes[taken] == kEndOfFileByte) {
      FileTable::record_failure(FileStatus::short_read);
      return kNoByte;
    }
    return bytes[taken];
  }

  // Where the run of line bytes from the read position ends: at the first CR
  // or end-of-file byte behind it in this piece, or at the piece's end.
  std::size_t run_end() const {
    std::size_t end = count;
    for (std::uint8_t stop : {kCarriageReturn, kEndOfFileByte}) {
      const void* found = std::memchr(bytes + taken, stop, end - taken);
      if (found != nullptr) {
        end = static_cast<std::size_t>(static_cast<const std::uint8_t*>(found) - bytes);
      }
    }
    return end;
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
  if (got == 0 || byte == kEndOfFileByte) return true;
  int moved = Platform::seek_relative(slot->handle, -1);
  if (moved < 0) FileTable::record_host_failure(moved);
  return false;
}

TextValue next_line(std::int16_t file_number) {
  FileTable::clear_status();
  FileTable::Slot* slot = FileTable::open_slot(file_number);
  if (slot == nullptr) return TextValue();

  Piece piece(slot->handle);
  std::string line;
  for (int byte = piece.look(); byte != kNoByte; byte = piece.look()) {
    if (byte == kCarriageReturn) {
      ++piece.taken;
      if (piece.look() == kLineFeed) ++piece.taken;
      break;
    }
    // This byte and those behind it in the piece, up to a CR or an
    // end-of-file byte, join the line as far as it has room.
    std::size_t end = piece.run_end();
    std::size_t room = TextValue::kMaxLength - line.size();
    line.append(reinterpret_cast<const char*>(piece.bytes + piece.taken),
                std::min(end - piece.taken, room));
    piece.taken = end;
  }
  if (piece.taken < piece.count) {
    int moved = Platform::seek_relative(slot->handle,
                                        -static_cast<std::int64_t>(piece.count - piece.taken));
    if (moved < 0) FileTable::record_host_failure(moved);
  }
  return TextValue::taking(std::move(line));
}

}  // namespace TextFile
