/*
 * Drives the text-file reader over small files with known bytes and checks the value a call gives,
 * the status it leaves and, in the main table, the host's file position. That table is a script:
 * its steps run in order on one open file, so a step starts from the position the step before it
 * left. The tests after it cover file numbers that are not open, numbers shared with record files,
 * and path lookup with read-only access. Text and record files report through the same
 * RecordFile::file_error_status, so the status is read right after the call it belongs to.
 */
#include "text_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board_directory.h"
#include "byte_assertions.h"
#include "file_table.h"
#include "fixture.h"
#include "host.h"
#include "skips.h"
#include "tool_run.h"

using namespace std::string_literals;

namespace {

using TextFileTest = InBoardDirectory;

constexpr std::int16_t kFile = 1;
constexpr std::int16_t kZero = 0;
// Expected when the data stops before a CR with a readable byte behind it. "ab" and "ab\r" both
// give the line ab with this status, while "ab\rcd" gives ab with status zero.
constexpr std::int16_t kShort = FileStatus::short_read;

// One call and what it must give. After a `next_line` the bytes still unread
// are checked against `rest`, from the host's own read position; an `at_end`
// that gives false must leave that position where it found it.
struct Step {
  // Selects the fields that count: `end` is compared for at_end, `line` and `rest` for next_line,
  // and `status` for both.
  enum class Call { at_end, next_line } call;
  bool end = false;
  std::string line;
  std::int16_t status = 0;
  // An end-of-file byte (0x1a) is not consumed, so it stays at the front of this text even though
  // at_end already gives true there.
  std::string rest;
};

Step not_at_end() { return {Step::Call::at_end, false, "", kZero, ""}; }
// Reaching the end is no error for at_end: the status stays zero, whereas a next_line at the same
// place gives the empty text with kShort.
Step at_end_now() { return {Step::Call::at_end, true, "", kZero, ""}; }
// Expected texts holding a NUL need the `s` suffix at the call; a plain literal would be cut at
// its first NUL when converted to std::string.
Step line(std::string text, std::int16_t status, std::string rest) {
  return {Step::Call::next_line, false, std::move(text), status, std::move(rest)};
}

struct Case {
  const char* name;
  std::string content;
  std::vector<Step> steps;
};

// Asks the host directly, so bytes the reader had fetched beyond the line and not given back would
// show as a position too far on. The file number must be open, because the slot is dereferenced
// without a check.
std::int64_t host_position(std::int16_t file_number) {
  return Host::position(FileTable::slot(file_number)->handle);
}

std::string text(const TextValue& value) { return std::string(value.view()); }

TEST_F(TextFileTest, ReadsLinesAndConsumesExactlyTheirBytes) {
  // These lengths sit around a piece of 256 bytes. With 255 letters the CR is the last byte of the
  // first piece and its LF opens the second; with 256 letters the first piece holds no line end at
  // all.
  const std::string l255(255, 'a'), l256(256, 'b'), l300(300, 'c'), l1000(1000, 'd');
  // The letter changes at byte 32767, the longest text value, so a single byte kept beyond the
  // limit would show up as a g. The dropped 7233 bytes must still be consumed.
  const std::string l32767(32767, 'e'), l40000 = std::string(32767, 'f') + std::string(7233, 'g');
  const std::string f32767(32767, 'f');
  // A CR ends a line and takes one directly following LF with it; an LF without a CR before it is
  // ordinary text. So "ab\r\r\ncd" gives ab, then an empty line, then cd. Some literals are split
  // after "\x1a" because a hex escape runs on through following hex digits: "\x1acd" would be one
  // oversized escape.
  Case cases[] = {
      {"two CR LF lines",
       "ab\r\ncd\r\n",
       {not_at_end(), line("ab", kZero, "cd\r\n"), not_at_end(), line("cd", kZero, ""),
        at_end_now()}},
      {"last line without a line end",
       "ab\r\ncd",
       {line("ab", kZero, "cd"), not_at_end(), line("cd", kShort, ""), at_end_now()}},
      {"lone CR at the very end", "ab\r", {line("ab", kShort, ""), at_end_now()}},
      {"CR CR LF gives a line and an empty line",
       "ab\r\r\ncd\r\n",
       {line("ab", kZero, "\r\ncd\r\n"), not_at_end(), line("", kZero, "cd\r\n"),
        line("cd", kZero, "")}},
      {"LF alone ends nothing", "ab\ncd\n", {line("ab\ncd\n", kShort, ""), at_end_now()}},
      {"LF-only lines up to the first CR", "a\nb\rc\n", {line("a\nb", kZero, "c\n")}},
      {"LF CR: the LF stays in the line", "ab\n\rcd", {line("ab\n", kZero, "cd")}},
      {"LF after CR LF starts the next line",
       "ab\r\n\ncd\r\n",
       {line("ab", kZero, "\ncd\r\n"), line("\ncd", kZero, "")}},
      {"lone CR leaves the next byte", "ab\rcd\r\n", {line("ab", kZero, "cd\r\n")}},
      {"blank line", "\r\nx\r\n", {not_at_end(), line("", kZero, "x\r\n"), line("x", kZero, "")}},
      {"one-byte lines of any value",
       "\0\r\n \r\n,\r\n\"\r\n\xff\r\n\t\r"s,
       {line("\0"s, kZero, " \r\n,\r\n\"\r\n\xff\r\n\t\r"),
        line(" ", kZero, ",\r\n\"\r\n\xff\r\n\t\r"), line(",", kZero, "\"\r\n\xff\r\n\t\r"),
        line("\"", kZero, "\xff\r\n\t\r"), line("\xff", kZero, "\t\r"), line("\t", kShort, ""),
        at_end_now()}},
      {"blanks, tabs and NULs at both ends stay",
       " \t\0a\x80\xfe b\0\t \r\n"s,
       {line(" \t\0a\x80\xfe b\0\t "s, kZero, "")}},
      {"end-of-file byte mid-line",
       "ab\x1a"
       "cd\r\n",
       {line("ab", kShort,
             "\x1a"
             "cd\r\n"),
        at_end_now()}},
      {"end-of-file byte right after a CR",
       "ab\r\x1a\r\n",
       {line("ab", kShort, "\x1a\r\n"), at_end_now()}},
      {"end-of-file byte after a CR LF", "ab\r\n\x1a", {line("ab", kZero, "\x1a"), at_end_now()}},
      {"empty file, asked for a line first", "", {line("", kShort, ""), at_end_now()}},
      {"empty file", "", {at_end_now()}},
      {"file starting with an end-of-file byte",
       "\x1a"
       "ab\r\n",
       {line("", kShort,
             "\x1a"
             "ab\r\n")}},
      {"file starting with an end-of-file byte, at_end first",
       "\x1a"
       "ab\r\n",
       {at_end_now()}},
      {"at_end twice leaves the line in place",
       "ab\r\n",
       {not_at_end(), not_at_end(), line("ab", kZero, ""), at_end_now(), at_end_now()}},
      {"300-byte line", l300 + "\r\nz\r\n", {line(l300, kZero, "z\r\n"), line("z", kZero, "")}},
      {"1000-byte line",
       l1000 + "\r\nz\r\n",
       {not_at_end(), line(l1000, kZero, "z\r\n"), not_at_end(), line("z", kZero, "")}},
      {"1000-byte last line without a line end", l1000, {line(l1000, kShort, ""), at_end_now()}},
      {"CR LF split between two pieces",
       l255 + "\r\nz\r\n",
       {line(l255, kZero, "z\r\n"), line("z", kZero, "")}},
      {"CR ends the first piece, other byte behind it",
       l255 + "\rz",
       {line(l255, kZero, "z"), line("z", kShort, "")}},
      {"CR ends the first piece and the file", l255 + "\r", {line(l255, kShort, ""), at_end_now()}},
      {"CR ends the first piece, end-of-file byte behind it",
       l255 + "\r\x1a",
       {line(l255, kShort, "\x1a"), at_end_now()}},
      {"line fills the first piece exactly",
       l256 + "\r\nz",
       {line(l256, kZero, "z"), line("z", kShort, "")}},
      {"end-of-file byte at the start of the second piece",
       l256 + "\x1a\r\n",
       {line(l256, kShort, "\x1a\r\n"), at_end_now()}},
      {"longest text value", l32767 + "\r\nz", {line(l32767, kZero, "z"), line("z", kShort, "")}},
      {"longer line gives its first 32767 bytes, the rest is dropped",
       l40000 + "\r\nz\r\n",
       {not_at_end(), line(f32767, kZero, "z\r\n"), line("z", kZero, "")}},
      {"longer line cut by the end of the data",
       l40000 + "\x1a"
                "z",
       {line(f32767, kShort,
             "\x1a"
             "z"),
        at_end_now()}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    board_.file("list.txt", c.content);
    TextFile::open_for_reading("list.txt", kFile);
    // Stops the whole test on a failed open, since host_position below needs an open slot.
    ASSERT_EQ(RecordFile::file_error_status(), 0);
    for (std::size_t index = 0; index < c.steps.size(); ++index) {
      const Step& step = c.steps[index];
      SCOPED_TRACE("step " + std::to_string(index + 1));
      // Taken before the call, as the reference for an at_end that gives false.
      std::int64_t before = host_position(kFile);
      if (step.call == Step::Call::at_end) {
        EXPECT_EQ(TextFile::at_end(kFile), step.end);
        EXPECT_EQ(RecordFile::file_error_status(), step.status);
        if (!step.end) {
          EXPECT_EQ(host_position(kFile), before);
        }
      } else {
        EXPECT_TRUE(SameBytes(step.line, text(TextFile::next_line(kFile))));
        EXPECT_EQ(RecordFile::file_error_status(), step.status);
        std::int64_t after = host_position(kFile);
        // A negative position would become a huge std::size_t and make substr throw
        // std::out_of_range.
        ASSERT_GE(after, 0);
        // For "ab\r\ncd\r\n" the position after the first line is 4, which leaves "cd\r\n". A
        // position equal to the size is valid for substr and gives the empty text.
        EXPECT_TRUE(SameBytes(step.rest, c.content.substr(static_cast<std::size_t>(after))));
      }
    }
    // The next row opens the same number again, which would fail with file_already_open if this
    // one were still in use.
    TextFile::close({kFile});
  }
}

TEST_F(TextFileTest, NumbersThatAreNotOpenGiveTheEndAndTheEmptyText) {
  board_.file("list.txt", "ab\r\n");
  TextFile::open_for_reading("list.txt", 2);
  TextFile::close({2});
  // 0 and 16 are refused even by an open, 3 was never opened, and 2 was opened and closed again.
  // As at_end gives true for them, a loop that reads until the end stops at once.
  for (std::int16_t number : std::initializer_list<std::int16_t>{0, 16, -1, 3, 2}) {
    SCOPED_TRACE(number);
    EXPECT_TRUE(TextFile::at_end(number));
    EXPECT_EQ(RecordFile::file_error_status(), FileStatus::bad_file_number);
    EXPECT_EQ(text(TextFile::next_line(number)), "");
    EXPECT_EQ(RecordFile::file_error_status(), FileStatus::bad_file_number);
  }
}

TEST_F(TextFileTest, TextAndRecordFilesShareTheFileNumbers) {
  board_.file("list.txt", "text\r\n").file("data.bin", "RECORD");
  for (std::int16_t number : std::initializer_list<std::int16_t>{0, 16, -32768}) {
    TextFile::open_for_reading("list.txt", number);
    EXPECT_EQ(RecordFile::file_error_status(), FileStatus::bad_file_number) << number;
  }

  RecordFile::open("data.bin", 1, 6);
  TextFile::open_for_reading("list.txt", 1);
  EXPECT_EQ(RecordFile::file_error_status(), FileStatus::file_already_open);
  std::uint8_t record[6] = {};
  // The refused text open must leave the record file on number 1 usable: its single six-byte
  // record can still be read.
  RecordFile::read_record(1, 1, record);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(record), 6), "RECORD");

  // Now the other way round: with a text file on number 2, both a second text open and a record
  // open must be refused.
  TextFile::open_for_reading("list.txt", 2);
  EXPECT_EQ(text(TextFile::next_line(2)), "text");
  TextFile::open_for_reading("data.bin", 2);
  EXPECT_EQ(RecordFile::file_error_status(), FileStatus::file_already_open);
  RecordFile::open("data.bin", 2, 6);
  EXPECT_EQ(RecordFile::file_error_status(), FileStatus::file_already_open);
  EXPECT_TRUE(TextFile::at_end(2));  // the text file stayed, read to its end

  // Closing frees the number; the same file opens again from its start.
  TextFile::close({2});
  EXPECT_EQ(RecordFile::file_error_status(), 0);
  // at_end gives true for a finished file and for a closed number alike; only the status tells
  // them apart.
  EXPECT_TRUE(TextFile::at_end(2));
  EXPECT_EQ(RecordFile::file_error_status(), FileStatus::bad_file_number);
  // The file was made as list.txt, so this also needs a lookup that ignores letter case.
  TextFile::open_for_reading("LIST.TXT", 2);
  EXPECT_EQ(text(TextFile::next_line(2)), "text");
}

TEST_F(TextFileTest, OpensForReadingOnlyAndNeverCreates) {
  SKIP_ON_WINDOWS("the board holds POSIX file modes");
  // The link points to a name that does not exist. An open able to create files would make one
  // there, and the snapshot comparison at the end would show it.
  board_.file("AREAS/FAREA1.BBS", "upper\r\n")
      .file("areas2/farea1.bbs", "read only\r\n")
      .mode("areas2/farea1.bbs", 0444)
      .directory("empty")
      .directory("areas2/dir.bbs")
      .symlink("nowhere", "empty/link.bbs");
  // Taken once the board is complete, so a difference at the end can only come from the opens and
  // reads below.
  Fixture::Snapshot before = board_.snapshot();

  // Backslashes separate directories and letter case is ignored, so "areas\\farea1.bbs" finds
  // AREAS/FAREA1.BBS. A forward slash is no separator here, and a directory, a dangling link or a
  // path leading through a file cannot be opened.
  struct Opening {
    const char* path;
    const char* first_line;  // nullptr: the open fails
  } cases[] = {
      {"areas\\farea1.bbs", "upper"},      {"Areas\\Farea1.Bbs", "upper"},
      {"areas2\\farea1.bbs", "read only"}, {"empty\\farea1.bbs", nullptr},
      {"missing\\farea1.bbs", nullptr},    {"areas2\\dir.bbs", nullptr},
      {"empty\\link.bbs", nullptr},        {"areas\\farea1.bbs\\x", nullptr},
      {"areas/farea1.bbs", nullptr},       {"", nullptr},
  };
  for (const Opening& c : cases) {
    SCOPED_TRACE(c.path);
    TextFile::open_for_reading(TextValue(c.path), kFile);
    if (c.first_line == nullptr) {
      // Any nonzero status will do, as the reasons for failing differ from row to row.
      EXPECT_NE(RecordFile::file_error_status(), 0);
      // A failed open must not occupy the number. That is why this branch can go on to the next
      // row without a close.
      EXPECT_TRUE(TextFile::at_end(kFile));
      EXPECT_EQ(RecordFile::file_error_status(), FileStatus::bad_file_number);
      continue;
    }
    ASSERT_EQ(RecordFile::file_error_status(), 0);
    // Read-only access whoever runs the test, root included.
    EXPECT_TRUE(Host::opened_for_reading_only(FileTable::slot(kFile)->handle));
    EXPECT_EQ(text(TextFile::next_line(kFile)), c.first_line);
    TextFile::close({kFile});
  }
  EXPECT_TRUE(Unchanged(before, board_.snapshot()));
}

}  // namespace
