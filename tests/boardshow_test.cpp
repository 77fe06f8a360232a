// End-to-end runs of boardshow in fresh board directories: its output format
// and its own paths. Conditions of its streams and files are the fault
// table's.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "expect_run.h"
#include "fixture.h"
#include "tool_output.h"
#include "tool_run.h"

using namespace std::string_literals;
using Fixture::Record;

namespace {

using BoardshowOutput::kDialogue;
using BoardshowOutput::kNotFound;
using BoardshowOutput::shown;

// It is the exact lower-case spelling. Rows that use it test the reading of the file, and the rows
// on finding it spell the name out in another case.
const std::string kPath = "msgareas.bbs";

// Builds one 68-byte record: 60 name bytes, 2 for the security and 6 flag bytes. Flags that
// contain NUL need the s suffix at the call, because a plain literal would end at its first NUL.
Record area(std::string_view name, std::int16_t security_needed, std::string_view flags) {
  return Fixture::message_area(name, security_needed, flags);
}

// Expected whenever the answer selects no record: an empty name, security 0 and six NUL flag
// bytes, with exit status 0 and not an error.
const std::string kZeroRecord = shown("", "0", std::string(6, '\0'));

// Sixty bytes, none of them blank or NUL.
std::string full_name() {
  // Gives A to Z twice and then A to H, so the name fills its field with no pad and no terminator.
  // A reader that looked for a NUL would run on into the security bytes.
  std::string name;
  for (int index = 0; index < 60; ++index) name += static_cast<char>('A' + index % 26);
  return name;
}

// 7 letters and 53 blanks make the 60 name bytes. The flags are bytes 1 and 0 here, not letters,
// and must come out unchanged.
const Record kGeneral = area("General" + std::string(53, ' '), 10, "\x01\0\0\x01\0\0"s);
// Only the pad at the end may go. The leading blanks, the double blank and the NUL before "Room"
// belong to the name, while the mixed blanks and NULs after it do not.
const Record kInnerBlanks = area("  Local  Chat\0Room \0 \0\0"s, -1, "YNYNYN");
// Combines the full name with the largest 16-bit security and flag bytes that text handling could
// alter: two above 127, a blank, a digit, 0x1a and a line feed.
const Record kFull = area(full_name(), 32767, "\xff\x80 0\x1a\n");
const Record kBlankName = area(std::string(60, ' '), -32768, "NNNNNN");
const Record kNulName = area(std::string(60, '\0'), 0, "nnnnnn");
// 8 mixed bytes and 52 blanks fill the field. Stripping only NULs, or only blanks, or one kind and
// then the other once, would leave something of this name.
const Record kMixedPadName = area(" \0 \0\0  \0"s + std::string(52, ' '), 1, "123456");

// The order is part of the tests, because answers count records from 1: kFull is answer 3, at
// offset (3 - 1) * 68 = 136. The constants used here must also stay above this line, since they
// are initialized in order of definition.
const std::string kAreas =
    Fixture::records({kGeneral, kInnerBlanks, kFull, kBlankName, kNulName, kMixedPadName});

const std::string kGeneralShown = shown("General", "10", "\x01\0\0\x01\0\0"s);
const std::string kFullShown = shown(full_name(), "32767", "\xff\x80 0\x1a\n");

TEST(Boardshow, ShowsTheRecordTheAnswerSelects) {
  // 32766 zero records put "Last" at number 32767, the largest positive 16-bit answer. Its offset,
  // 32766 * 68 = 2228088, does not fit in 16 bits, so a narrow offset calculation would miss it.
  std::string far(32766 * 68, '\0');
  far += area("Last", 7, "ZZZZZZ");
  // Two and a half records: the third has only its first 34 name bytes.
  std::string cut_short = Fixture::records({kGeneral, kInnerBlanks}) +
                          area(full_name(), 99, "YYYYYY").data().substr(0, 34);
  // Answers are taken as 16-bit numbers: 65537 - 65536 = 1 selects the first record, and 32768
  // becomes negative and selects none. Six records take 408 bytes, so answer 7 starts right at the
  // end of the file. In the record cut short, the bytes past the end count as zero, which is why
  // security 99 and the flags YYYYYY are expected as 0 and NULs.
  std::vector<ToolRun::Row> rows = {
      {"first record", {{kPath, kAreas}}, "1\r\n", {0, kGeneralShown}},
      {"inner and leading blanks stay",
       {{kPath, kAreas}},
       "2\n",
       {0, shown("  Local  Chat\0Room"s, "-1", "YNYNYN")}},
      {"third record at offset 136", {{kPath, kAreas}}, "3\n", {0, kFullShown}},
      {"name of blanks, smallest security",
       {{kPath, kAreas}},
       "4\n",
       {0, shown("", "-32768", "NNNNNN")}},
      {"name of NUL bytes", {{kPath, kAreas}}, "5\n", {0, shown("", "0", "nnnnnn")}},
      {"name of blanks and NUL bytes", {{kPath, kAreas}}, "6\n", {0, shown("", "1", "123456")}},
      {"blanks before digits", {{kPath, kAreas}}, "  3\n", {0, kFullShown}},
      {"digits then letters", {{kPath, kAreas}}, "3abc\n", {0, kFullShown}},
      {"65537 wraps to 1", {{kPath, kAreas}}, "65537\n", {0, kGeneralShown}},
      {"last record 32767", {{kPath, far}}, "32767\n", {0, shown("Last", "7", "ZZZZZZ")}},
      {"record cut short",
       {{kPath, cut_short}},
       "3\n",
       {0, shown(full_name().substr(0, 34), "0", std::string(6, '\0'))}},
      {"record 0", {{kPath, kAreas}}, "0\n", {0, kZeroRecord}},
      {"negative", {{kPath, kAreas}}, "-1\n", {0, kZeroRecord}},
      {"smallest number", {{kPath, kAreas}}, "-32768\n", {0, kZeroRecord}},
      {"32768 wraps to -32768", {{kPath, kAreas}}, "32768\n", {0, kZeroRecord}},
      {"beyond the last record", {{kPath, kAreas}}, "7\n", {0, kZeroRecord}},
      {"empty answer", {{kPath, kAreas}}, "\n", {0, kZeroRecord}},
      {"no line end at all", {{kPath, kAreas}}, "", {0, kZeroRecord}},
      {"not a number", {{kPath, kAreas}}, "abc\n", {0, kZeroRecord}},
      {"empty file", {{kPath, ""}}, "1\n", {0, kZeroRecord}},
  };
  ToolRun::expect_rows("boardshow", rows);
}

TEST(Boardshow, FindsTheFileItsPathNames) {
  // The returned step copies the path. It runs only later, when the string made for this call's
  // argument is gone, so capturing a reference would leave it dangling.
  auto read_only = [](const std::string& path) {
    return [path](Fixture::Board& b) { b.mode(path, 0444); };
  };
  // In these rows only the case of the name differs from kPath. The read-only row also shows that
  // the file is not opened for writing. It needs an unprivileged run, because root may write
  // despite mode 0444.
  ToolRun::expect_rows(
      "boardshow", {
                       {"mixed case", {{"MsgAreas.bbs", kAreas}}, "3\n", {0, kFullShown}},
                       {"upper-case extension", {{"msgareas.BBS", kAreas}}, "3\n", {0, kFullShown}},
                       {"read-only upper-case file",
                        {{"MSGAREAS.BBS", kAreas}},
                        "3\n",
                        {0, kFullShown},
                        read_only("MSGAREAS.BBS"),
                        ToolRun::unprivileged()},
                   });
}

// Nothing of these is its file: the question is answered, then one line
// names the missing file, and nothing is created.
TEST(Boardshow, ReportsAMissingFileAfterTheAnswerAndCreatesNothing) {
  const ToolRun::Expected not_found = {1, kNotFound};
  // A directory does not count as the file, whether its name matches in another case or a link
  // with the exact name leads to it. The last two rows hold a valid areas file, so they would show
  // an area if the search accepted near names or went into subdirectories.
  ToolRun::expect_rows(
      "boardshow",
      {
          {"no file", {}, "1\n", not_found},
          {"an upper-case directory",
           {},
           "1\n",
           not_found,
           [](Fixture::Board& b) { b.directory("MSGAREAS.BBS"); }},
          {"a link to a directory",
           {},
           "1\n",
           not_found,
           [](Fixture::Board& b) { b.directory("areas").symlink("areas", "msgareas.bbs"); }},
          {"only a similar name", {{"msgarea.bbs", kAreas}}, "1\n", not_found},
          {"only in a subdirectory", {{"areas/msgareas.bbs", kAreas}}, "1\n", not_found},
      });
}

// A file that exists but cannot be opened ends the run after the answer,
// with nothing more written: no zero record passed off as an area.
TEST(Boardshow, AFileThatCannotBeOpenedEndsTheRunAfterTheAnswer) {
  // The status is 1 as for a missing file, but the output stops at kDialogue without the line that
  // reports one. Mode 0 does not stop root, hence the unprivileged run.
  ToolRun::expect_rows("boardshow", {{"unreadable",
                                      {{kPath, kAreas}},
                                      "1\n",
                                      {1, kDialogue},
                                      [](Fixture::Board& b) { b.mode(kPath, 0); },
                                      ToolRun::unprivileged()}});
}

TEST(Boardshow, ShowsTheSampleBoardsAreas) {
  struct {
    const char* input;
    // This is a std::string because the flags of the first and last cases contain NUL bytes, which
    // a char pointer would cut short.
    std::string expected;
  } cases[] = {
      {"1\n", shown("General", "10", "\x01\0\0\x01\0\0"s)},
      {"3\n", shown("Netmail", "50", "YNNYNY")},
      {"4\n", shown("  Swap Shop", "0", "NNYNNN")},
      {"5\n", shown("Announcements", "5", "\0\0\x01\0\x01\0"s)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    Fixture::Board board;
    Fixture::write_sample_board(board);
    ToolRun::expect_run("boardshow", board, c.input, {0, c.expected});
  }
}

}  // namespace
