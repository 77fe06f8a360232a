// Test support: builds board data files from field values, and fresh board
// directories to run the tools in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace Fixture {

// One fixed-length record, all zero bytes until fields are set.
class Record {
 public:
  explicit Record(std::size_t length) : bytes_(length, '\0') {}

  Record& bytes(std::size_t offset, std::string_view value);
  Record& byte(std::size_t offset, std::uint8_t value);
  Record& int16(std::size_t offset, std::int16_t value);
  Record& int32(std::size_t offset, std::int32_t value);
  // A length byte at `offset` holding the size of `value`, `value` behind it.
  Record& counted(std::size_t offset, std::string_view value);
  // A length byte of `length` at `offset`, `area` behind it.
  Record& counted(std::size_t offset, std::uint8_t length, std::string_view area);

  const std::string& data() const { return bytes_; }
  operator std::string_view() const { return bytes_; }  // NOLINT: implicit on purpose

 private:
  std::string bytes_;
};

// The records one behind the other, as a record file holds them.
std::string records(std::initializer_list<Record> list);

// The lines, each followed by `line_end`.
std::string text_list(const std::vector<std::string>& lines, std::string_view line_end = "\r\n");

// What a directory tree holds, to show that a run changed nothing.
struct Entry {
  char kind;            // 'f' file, 'd' directory, 'l' symbolic link
  std::string content;  // file bytes, or link target
  std::int64_t modified_ns;
  unsigned mode;
  bool operator==(const Entry&) const = default;
};
using Snapshot = std::map<std::string, Entry>;

// A fresh, empty board directory under the system's temporary directory,
// removed again with everything in it when the Board goes.
class Board {
 public:
  Board();
  // A board at `root`, made if missing, kept when the Board goes.
  explicit Board(std::string root);
  ~Board();
  Board(const Board&) = delete;
  Board& operator=(const Board&) = delete;

  const std::string& root() const { return root_; }
  std::string path(std::string_view relative) const;

  // Writes `content` to the file `relative` (slash-separated), making the
  // directories above it.
  Board& file(std::string_view relative, std::string_view content);
  Board& directory(std::string_view relative);
  Board& symlink(std::string_view target, std::string_view relative);
  Board& mode(std::string_view relative, unsigned mode);

  bool exists(std::string_view relative) const;
  std::string read(std::string_view relative) const;
  Snapshot snapshot() const;

 private:
  std::string root_;
  bool temporary_ = true;
};

// The records of the board's files, written from the documented layouts
// (independently of the tools' own constants).
// UserReadMark, of MESSAGES/1.USR: high read, 4 unused bytes, selected flag,
// mail-waiting flag.
Record read_mark(std::int32_t high_read, char selected, char mail_waiting);
// MessageAreaRecord, of MSGAREAS.BBS: a 60-byte name padded with blanks or NUL
// bytes, the security needed, then six flag bytes (private allowed, forced
// private, forced public, netmail allowed, ignore scan flags, forced
// netmail), held as letters by some board software and as 0 or 1 by other.
Record message_area(std::string_view name, char pad, std::int16_t security_needed,
                    std::string_view flags);
// MessageHeader, of MESSAGES/1.MES: sender and recipient as a length byte and
// 40 bytes, the first and last text block, the subject as a length byte and
// 50 bytes, and the message number.
Record message_header(std::int32_t message_number, std::string_view from, std::string_view to,
                      std::string_view subject, std::int32_t first_text_block,
                      std::int32_t last_text_block);
// MessageTextBlock, of MESSAGES/1.TX: a length byte and 127 bytes of text,
// whose trailing bytes of value 1 each stand for one more line feed.
Record text_block(std::string_view text, std::size_t extra_line_feeds = 0);

// Writes the sample board, a realistic small board, into `board`.
void write_sample_board(Board& board);

}  // namespace Fixture
