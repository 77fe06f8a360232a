// The board check: for each of the five data files, what the tools will
// meet when they look for it by the board-path rule (board_path.h) and read
// it. One line per file in a fixed order, the problems found under it, each
// indented by two blanks and ended by what to do, then notes ("note: ...",
// advice that is no problem), and a last line that counts the problems;
// plain text, LF line ends, bytes of names outside printable ASCII written
// as \xHH. One cause counts once: a problem line in parentheses points to
// one counted elsewhere, and the line of a file the tool does not reach
// (postview's text file behind a header file it cannot open) counts none.
// Beyond the board it reads the mount table alone; owners stay numbers.
//
// It creates, writes, renames and removes nothing: every file is found by
// BoardPath::report and opened by Platform::open_for_reading (read-only,
// never blocking on a FIFO or device), then read once from front to back in
// pieces of a fixed size, so its memory does not grow with the files; of
// MESSAGES\1.TX, whose blocks no check looks at, only the size is taken.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "board_files.h"
#include "bytes.h"
#include "line_rule.h"

namespace BoardCheck {

// A header naming more blocks than this makes postview write that many lines.
inline constexpr std::int64_t kManyBlocks = 1'000'000;

// What a tool does with its file, in the words the report says it: the
// clause behind a file's state or inside a problem line. Each begins with
// "{}" for the tool's name; the further "{}" stand for the values written
// there, in order. The report takes every such clause from this table, and
// the tests hold each against a run of the tool.
enum class ToolDoes {
  says_not_found,
  ends_after_answer,
  ends_writing_nothing,
  shows_blocks_empty,
  creates_showing_blocks_empty,  // the name it creates
  creates_showing_zero_record,   // the name it creates
  does_not_reach,                // the file it stops at, how that one fails
  shows_zeros_behind,
  reads_lines_as_one,
  ends_for_area,      // the area
  keeps_first_bytes,  // how many
  reads_none_behind,
  shows_each_empty,
  writes_line_each,
  shows_whole_field,  // empty, or " (of each such text)"
};

struct ToolDoesWords {
  ToolDoes does;
  const char* words;
};

inline constexpr ToolDoesWords kToolDoes[] = {
    {ToolDoes::says_not_found, "{} writes \"msgareas.bbs File Not Found.\" and ends with status 1"},
    {ToolDoes::ends_after_answer, "{} ends with status 1 after the answer"},
    {ToolDoes::ends_writing_nothing, "{} ends with status 1, writing nothing"},
    {ToolDoes::shows_blocks_empty, "{} shows every block as an empty line"},
    {ToolDoes::creates_showing_blocks_empty,
     "{} creates it, empty, as {}, and shows every block as an empty line"},
    {ToolDoes::creates_showing_zero_record,
     "{} creates it, empty, as {}, and shows the zero record"},
    {ToolDoes::does_not_reach, "{} does not reach it: {} {}"},
    {ToolDoes::shows_zeros_behind, "{} shows them with zeros behind"},
    {ToolDoes::reads_lines_as_one,
     "{} ends lines at CR only, so it reads the lines they end as one"},
    {ToolDoes::ends_for_area, "{} ends with status 1 for area {}"},
    {ToolDoes::keeps_first_bytes, "{} keeps the first {} bytes of each"},
    {ToolDoes::reads_none_behind, "{} reads none of them"},
    {ToolDoes::shows_each_empty, "{} shows each as an empty line"},
    {ToolDoes::writes_line_each, "{} writes a line for each"},
    {ToolDoes::shows_whole_field, "{} shows the whole field{}"},
};

// The words of `does` in kToolDoes.
constexpr const char* words_of(ToolDoes does) {
  for (const ToolDoesWords& entry : kToolDoes) {
    if (entry.does == does) return entry.words;
  }
  return "";
}

// `pattern` with each "{}" in it replaced by the next of `values`. Kept out
// of line and read up to its NUL, so that every text of the report stays
// whole in the program, words that strings(1) and lintian can read.
[[gnu::noinline]] Bytes format(const char* pattern, std::initializer_list<std::string_view> values);

// `bytes` with every byte outside printable ASCII written as \xHH.
Bytes shown(std::string_view bytes);

// What the headers of messages\1.MES hold that postview will stumble on,
// fed the file's bytes in pieces of any size. `text_blocks` is the number of
// blocks of MESSAGES\1.TX, or -1 when it is not known.
class HeaderFindings {
 public:
  explicit HeaderFindings(std::int64_t text_blocks) : text_blocks_(text_blocks) {}
  void feed(const std::uint8_t* bytes, std::size_t count);
  // Takes `count` zero bytes, a hole of the file, in a time that does not
  // grow with `count`.
  void feed_zeros(std::int64_t count);
  // Checks the header cut short at the end, its missing rest as zero bytes.
  void finish();
  // The problem lines, each ended by LF; and how many there are.
  Bytes lines(std::string_view text_path) const;
  int problems() const;

 private:
  struct First {
    std::int64_t count = 0;
    std::int64_t header = 0;
    std::int64_t from = 0, to = 0;  // blocks, or a length byte and its capacity
    const char* field = "";
  };
  void check(const std::uint8_t* header);

  std::int64_t text_blocks_;
  std::int64_t headers_ = 0;
  std::uint8_t partial_[BoardFiles::MessageHeaders::kLength] = {};
  std::size_t partial_count_ = 0;
  First beyond_;
  First many_;
  First overlong_;
};

// What the file-area list holds that dirshow will stumble on, fed its bytes
// in pieces of any size, split by the text files' line rule (line_rule.h).
class ListFindings {
 public:
  void feed(const std::uint8_t* bytes, std::size_t count);
  // Takes `count` zero bytes, a hole of the file, in a time that does not
  // grow with `count`.
  void feed_zeros(std::int64_t count);
  void finish();
  std::int64_t areas() const { return lines_ / BoardFiles::FileAreas::kLinesPerArea; }
  // The problem lines, each ended by LF; `host_path` is where the list was
  // found, named in the command that mends its line ends. A line that only
  // follows from another is put in parentheses and not counted.
  Bytes lines(std::string_view host_path) const;
  int problems() const;

 private:
  void end_line();
  void start_line();
  // True when LF line ends alone explain a name without its second line:
  // with each lone LF made a CR LF, the list holds whole areas.
  bool line_feeds_explain_odd_lines() const;

  LineRule::Splitter splitter_;
  std::int64_t offset_ = 0;
  std::int64_t lines_ = 0;
  std::int64_t line_length_ = 0;
  bool in_line_ = false;
  std::int64_t end_offset_ = 0;         // of the end-of-file byte, once met
  bool ended_ = false;                  // the end-of-file byte was met
  bool ended_after_line_feed_ = false;  // ... right behind an LF
  std::int64_t carriage_returns_ = 0;
  bool ended_by_line_feed_ = false;  // the last byte of the data read is a lone LF
  std::int64_t behind_end_ = 0;
  std::int64_t lone_line_feeds_ = 0, first_lone_line_feed_line_ = 0;
  std::int64_t long_lines_ = 0, first_long_line_ = 0, first_long_length_ = 0;
};

// Checks the board in the working directory, writes the report to standard
// output (a write that fails ends the run with status 1, as every tool's
// does), and returns the number of problems. `directory` is the DIRECTORY
// given, named by the note on a directory that holds none of the files;
// empty for the working directory.
std::int64_t check_board(std::string_view directory = {});

// Makes `directory` the working directory; false, with the host's reason
// in `why`, when it cannot be entered.
bool enter(const Bytes& directory, Bytes& why);

// Writes `message` and a line end to standard error and ends the run with
// status 2: the board could not be checked.
[[noreturn]] void stop(std::string_view message);

}  // namespace BoardCheck
