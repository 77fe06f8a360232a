// Test support: builds board data files from field values, and fresh board
// directories to run the tools in. Links no test framework, so the fuzz
// targets' seed writer can use it too. A fixture that cannot be written
// throws, which stops the test that asked for it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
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

// One builder per record layout of the board's data files, written from the
// layouts' documentation. Bytes that no tool reads hold `unused`.

// UserReadMark of messages\1.usr, 10 bytes.
Record read_mark(std::int32_t high_read, std::uint8_t selected, std::uint8_t mail_waiting,
                 std::uint8_t unused = 0);

// MessageAreaRecord of msgareas.bbs, 68 bytes: the name fills its 60 bytes
// from the front, the rest holds `name_padding`; then six flag bytes.
Record message_area(std::string_view name, std::int16_t security_needed, std::string_view flags,
                    char name_padding = '\0');

// MessageHeader of messages\1.MES, 256 bytes: sender, recipient and subject
// as counted texts, the first and last text block, the message number.
Record message_header(std::int32_t message_number, std::string_view from, std::string_view to,
                      std::string_view subject, std::int32_t first_text_block,
                      std::int32_t last_text_block, std::uint8_t unused = 0);
// Offsets of its length bytes, for counted fields whose length byte overruns.
inline constexpr std::size_t kFromLengthOffset = 0;
inline constexpr std::size_t kToLengthOffset = 41;
inline constexpr std::size_t kSubjectLengthOffset = 111;

// MessageTextBlock of MESSAGES\1.TX, 128 bytes: a length byte (the text's
// own length unless given) and 127 bytes of text.
Record text_block(std::string_view text, std::optional<std::uint8_t> length = std::nullopt);

// The lines, each followed by `line_end`.
std::string text_list(const std::vector<std::string>& lines, std::string_view line_end = "\r\n");

// An unlinked temporary file, holding `content` and open at its start,
// closed when the object goes.
class TemporaryFile {
 public:
  explicit TemporaryFile(std::string_view content);
  ~TemporaryFile();
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  int descriptor() const { return descriptor_; }
  // Everything the file holds now, whatever its read position.
  std::string content() const;

 private:
  int descriptor_;
};

// What a directory tree holds, to show that a run changed nothing.
struct Entry {
  char kind;            // 'f' file, 'd' directory, 'l' symbolic link, 'o' other (a FIFO)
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
  // directories above it. Every change to the board throws when it fails.
  Board& file(std::string_view relative, std::string_view content);
  // Writes `content` at byte `offset` of the file `relative`, made if
  // missing; what lies before it and was never written stays a hole, so a
  // file of gigabytes costs only the bytes written.
  Board& file_at(std::string_view relative, std::uint64_t offset, std::string_view content);
  Board& directory(std::string_view relative);
  Board& symlink(std::string_view target, std::string_view relative);
  Board& mode(std::string_view relative, unsigned mode);
  Board& fifo(std::string_view relative);
  Board& rename(std::string_view from, std::string_view to);

  bool exists(std::string_view relative) const;
  std::string read(std::string_view relative) const;
  Snapshot snapshot() const;

 private:
  std::string root_;
  bool temporary_ = true;
};

// Writes the sample board, a realistic small board, into `board`.
void write_sample_board(Board& board);

}  // namespace Fixture
