// End-to-end runs of markshow in fresh board directories: its output format
// and its own paths. Conditions of its streams and files are the fault
// table's.
#include <gtest/gtest.h>

#include <string>

#include "expect_run.h"
#include "fixture.h"
#include "tool_output.h"
#include "tool_run.h"

using namespace std::string_literals;
using Fixture::Record;

namespace {

using MarkshowOutput::kDialogue;
using MarkshowOutput::shown;

// The tool's own spelling is MESSAGES/1.usr, as the row for a missing file shows, so rows that use
// this path also rely on a lookup that ignores case.
const std::string kPath = "messages/1.usr";

// A read mark whose four bytes that markshow does not read are 0x7f.
Record mark(std::int32_t high_read, char selected, char mail_waiting) {
  // The casts keep the byte value where char is signed: '\xff' is -1 there and becomes 255. The
  // 0x7f filler is in no expected output, so a tool that read those bytes by mistake would fail
  // the rows.
  return Fixture::read_mark(high_read, static_cast<std::uint8_t>(selected),
                            static_cast<std::uint8_t>(mail_waiting), 0x7f);
}

// The s suffix keeps the NUL as a one-character string; a plain "\0" would convert to an empty
// one.
const std::string kZeroRecord = shown("0", "\0"s, "\0"s);

TEST(Markshow, ShowsTheRecordTheAnswerSelects) {
  // The flags include a control byte and 0xff because the tool must print them as they are, not
  // only Y or N.
  std::string three = Fixture::records(
      {mark(12345, 'Y', '\0'), mark(-1, '\x01', 'N'), mark(INT32_MIN, '7', '\xff')});
  // Records are 10 bytes and numbered from 1, so record 32767, the largest a signed 16-bit answer
  // can select, starts at 32766 * 10 = 327660.
  std::string far(327660, '\0');
  far += mark(32767, 'o', 'k');
  // Only the high read survives the cut; the two flags are past the end of the file and must show
  // as zero.
  std::string first_four = mark(77, '\0', '\0').data().substr(0, 4);
  // Answers wrap to 16 bits: 65537 - 65536 = 1 selects the first record, while 32768 - 65536 =
  // -32768 is negative and, like 0, shows the zero record.
  ToolRun::expect_rows(
      "markshow",
      {
          {"first record", {{kPath, three}}, "1\r\n", {0, shown("12345", "Y", "\0"s)}},
          {"second record", {{kPath, three}}, "2\n", {0, shown("-1", "\x01", "N")}},
          {"smallest high read", {{kPath, three}}, "3\n", {0, shown("-2147483648", "7", "\xff")}},
          {"blank before digits", {{kPath, three}}, " 2\n", {0, shown("-1", "\x01", "N")}},
          {"digits then letters", {{kPath, three}}, "2abc\n", {0, shown("-1", "\x01", "N")}},
          {"65537 wraps to 1", {{kPath, three}}, "65537\n", {0, shown("12345", "Y", "\0"s)}},
          {"last record 32767", {{kPath, far}}, "32767\n", {0, shown("32767", "o", "k")}},
          {"cut-short last record",
           {{kPath, three + first_four}},
           "4\n",
           {0, shown("77", "\0"s, "\0"s)}},
          {"record 0", {{kPath, three}}, "0\n", {0, kZeroRecord}},
          {"empty answer", {{kPath, three}}, "\n", {0, kZeroRecord}},
          {"no line end at all", {{kPath, three}}, "", {0, kZeroRecord}},
          {"not a number", {{kPath, three}}, "abc\n", {0, kZeroRecord}},
          {"lone minus", {{kPath, three}}, "-\n", {0, kZeroRecord}},
          {"negative", {{kPath, three}}, "-1\n", {0, kZeroRecord}},
          {"32768 wraps to -32768", {{kPath, three}}, "32768\n", {0, kZeroRecord}},
          {"beyond the last record", {{kPath, three}}, "4\n", {0, kZeroRecord}},
          {"empty file", {{kPath, ""}}, "1\n", {0, kZeroRecord}},
      });
}

TEST(Markshow, FindsTheFileItsPathNames) {
  // The read-only row needs an unprivileged run because root ignores mode bits. In the last row no
  // file can be opened below messages, so the run ends with status 1 after the dialogue, with no
  // record shown.
  ToolRun::expect_rows(
      "markshow",
      {
          {"the file name in upper case only",
           {{"messages/1.USR", mark(9, 'A', 'B').data()}},
           "1\n",
           {0, shown("9", "A", "B")}},
          // Without write access the file opens for reading; it is never written.
          {"a read-only file in a read-only directory",
           {{kPath, mark(31, 'R', 'O').data()}},
           "1\n",
           {0, shown("31", "R", "O")},
           [](Fixture::Board& b) { b.mode(kPath, 0444).mode("messages", 0555); },
           ToolRun::unprivileged()},
          {"a missing file in an existing directory is created under the tool's spelling",
           {},
           "1\n",
           {0, kZeroRecord, {"MESSAGES/1.usr"}},
           [](Fixture::Board& b) { b.directory("MESSAGES"); }},
          {"messages is a file, not a directory", {{"messages", "x"}}, "1\n", {1, kDialogue}},
      });
}

}  // namespace
