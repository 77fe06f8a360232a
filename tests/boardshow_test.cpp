// End-to-end runs of boardshow in fresh board directories.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "fixture.h"
#include "tool_run.h"

using namespace std::string_literals;
using Fixture::Record;
using ToolRun::SameBytes;

namespace {

const std::string kDialogue = "Area Number?\r\n\r\n";
const std::string kNotFound = kDialogue + "msgareas.bbs File Not Found.\r\n";

// A MessageAreaRecord: 60-byte name, signed 16-bit security, six flag bytes.
Record area(std::string_view name, std::int16_t security_needed, std::string_view flags) {
  return Record(68).bytes(0, name).int16(60, security_needed).bytes(62, flags);
}

// The eight lines after the dialogue; `flags` holds the six flag bytes in order.
std::string shown(const std::string& name, const std::string& security_needed,
                  const std::string& flags) {
  const char* flag_labels[] = {
      "Private Allowed?:   ", "Forced Private?:    ", "Forced Public?:     ",
      "Netmail Allowed?:   ", "Ignore Scan Flags?: ", "Forced Netmail?:    "};
  std::string lines = kDialogue + "Area Name:          " + name + "\r\n" +
                      "Area Sec Needed:    " + security_needed + "\r\n";
  for (std::size_t flag = 0; flag < 6; ++flag) {
    lines += flag_labels[flag];
    lines += flags.at(flag);
    lines += "\r\n";
  }
  return lines;
}

const std::string kZeroRecord = shown("", "0", std::string(6, '\0'));

// Sixty bytes, none of them blank or NUL.
std::string full_name() {
  std::string name;
  for (int index = 0; index < 60; ++index) name += static_cast<char>('A' + index % 26);
  return name;
}

const Record kGeneral = area("General" + std::string(53, ' '), 10, "\x01\0\0\x01\0\0"s);
const Record kInnerBlanks = area("  Local  Chat\0Room \0 \0\0"s, -1, "YNYNYN");
const Record kFull = area(full_name(), 32767, "\xff\x80 0\x1a\n");
const Record kBlankName = area(std::string(60, ' '), -32768, "NNNNNN");
const Record kNulName = area(std::string(60, '\0'), 0, "nnnnnn");
const Record kMixedPadName = area(" \0 \0\0  \0"s + std::string(52, ' '), 1, "123456");

const std::string kAreas =
    Fixture::records({kGeneral, kInnerBlanks, kFull, kBlankName, kNulName, kMixedPadName});

const std::string kGeneralShown = shown("General", "10", "\x01\0\0\x01\0\0"s);
const std::string kFullShown = shown(full_name(), "32767", "\xff\x80 0\x1a\n");

struct Case {
  const char* name;
  std::string file;  // contents of msgareas.bbs
  std::string input;
  std::string expected;
};

TEST(Boardshow, ShowsTheRecordTheAnswerSelects) {
  std::string far(32766 * 68, '\0');
  far += area("Last", 7, "ZZZZZZ");
  // Two and a half records: the third has only its first 34 name bytes.
  std::string cut_short = Fixture::records({kGeneral, kInnerBlanks}) +
                          area(full_name(), 99, "YYYYYY").data().substr(0, 34);
  Case cases[] = {
      {"first record", kAreas, "1\r\n", kGeneralShown},
      {"inner and leading blanks stay", kAreas, "2\n",
       shown("  Local  Chat\0Room"s, "-1", "YNYNYN")},
      {"third record at offset 136", kAreas, "3\n", kFullShown},
      {"name of blanks, smallest security", kAreas, "4\n", shown("", "-32768", "NNNNNN")},
      {"name of NUL bytes", kAreas, "5\n", shown("", "0", "nnnnnn")},
      {"name of blanks and NUL bytes", kAreas, "6\n", shown("", "1", "123456")},
      {"blanks before digits", kAreas, "  3\n", kFullShown},
      {"digits then letters", kAreas, "3abc\n", kFullShown},
      {"65537 wraps to 1", kAreas, "65537\n", kGeneralShown},
      {"last record 32767", far, "32767\n", shown("Last", "7", "ZZZZZZ")},
      {"record cut short", cut_short, "3\n",
       shown(full_name().substr(0, 34), "0", std::string(6, '\0'))},
      {"record 0", kAreas, "0\n", kZeroRecord},
      {"negative", kAreas, "-1\n", kZeroRecord},
      {"smallest number", kAreas, "-32768\n", kZeroRecord},
      {"32768 wraps to -32768", kAreas, "32768\n", kZeroRecord},
      {"beyond the last record", kAreas, "7\n", kZeroRecord},
      {"empty answer", kAreas, "\n", kZeroRecord},
      {"no line end at all", kAreas, "", kZeroRecord},
      {"not a number", kAreas, "abc\n", kZeroRecord},
      {"empty file", "", "1\n", kZeroRecord},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture::Board board;
    board.file("msgareas.bbs", c.file);
    Fixture::Snapshot before = board.snapshot();
    ToolRun::Result result = ToolRun::run(ToolRun::tool_path("boardshow"), board.root(), c.input);
    EXPECT_TRUE(SameBytes(c.expected, result.output));
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.errors, "");
    EXPECT_TRUE(ToolRun::Unchanged(before, board.snapshot()));
  }
}

TEST(Boardshow, FindsTheFileUnderAnyCase) {
  for (const char* stored : {"MSGAREAS.BBS", "MsgAreas.bbs", "msgareas.BBS"}) {
    SCOPED_TRACE(stored);
    Fixture::Board board;
    board.file(stored, kAreas);
    Fixture::Snapshot before = board.snapshot();
    ToolRun::Result result = ToolRun::run(ToolRun::tool_path("boardshow"), board.root(), "3\n");
    EXPECT_TRUE(SameBytes(kFullShown, result.output));
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_TRUE(ToolRun::Unchanged(before, board.snapshot()));
  }
}

struct BoardSetup {
  const char* name;
  void (*make)(Fixture::Board&);
};

TEST(Boardshow, ReportsAMissingFileAfterTheAnswerAndCreatesNothing) {
  BoardSetup setups[] = {
      {"no file", [](Fixture::Board&) {}},
      {"a directory of that name", [](Fixture::Board& b) { b.directory("msgareas.bbs"); }},
      {"an upper-case directory", [](Fixture::Board& b) { b.directory("MSGAREAS.BBS"); }},
      {"a link to a directory",
       [](Fixture::Board& b) { b.directory("areas").symlink("areas", "msgareas.bbs"); }},
      {"a dangling link", [](Fixture::Board& b) { b.symlink("gone.bbs", "msgareas.bbs"); }},
      {"only a similar name", [](Fixture::Board& b) { b.file("msgarea.bbs", kAreas); }},
      {"only in a subdirectory", [](Fixture::Board& b) { b.file("areas/msgareas.bbs", kAreas); }},
  };
  for (const BoardSetup& setup : setups) {
    SCOPED_TRACE(setup.name);
    Fixture::Board board;
    setup.make(board);
    Fixture::Snapshot before = board.snapshot();
    ToolRun::Result result = ToolRun::run(ToolRun::tool_path("boardshow"), board.root(), "1\n");
    EXPECT_TRUE(SameBytes(kNotFound, result.output));
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.errors, "");
    EXPECT_TRUE(ToolRun::Unchanged(before, board.snapshot()));
  }
}

TEST(Boardshow, ShowsWhatAnExistingFileYields) {
  // File modes hold only for an unprivileged user.
  struct ModeCase {
    BoardSetup setup;
    std::string expected;
  } cases[] = {
      {{"read-only file",
        [](Fixture::Board& b) { b.file("msgareas.bbs", kAreas).mode("msgareas.bbs", 0444); }},
       kFullShown},
      {{"read-only upper-case file",
        [](Fixture::Board& b) { b.file("MSGAREAS.BBS", kAreas).mode("MSGAREAS.BBS", 0444); }},
       kFullShown},
      {{"link to a file",
        [](Fixture::Board& b) {
          b.file("data/areas.dat", kAreas).symlink("data/areas.dat", "msgareas.bbs");
        }},
       kFullShown},
      // It exists, so it is not reported; the failed open leaves the buffer zero.
      {{"unreadable file",
        [](Fixture::Board& b) { b.file("msgareas.bbs", kAreas).mode("msgareas.bbs", 0); }},
       kZeroRecord},
  };
  for (const ModeCase& c : cases) {
    SCOPED_TRACE(c.setup.name);
    Fixture::Board board;
    c.setup.make(board);
    Fixture::Snapshot before = board.snapshot();
    ToolRun::Options unprivileged;
    unprivileged.unprivileged = true;
    ToolRun::Result result =
        ToolRun::run(ToolRun::tool_path("boardshow"), board.root(), "3\n", unprivileged);
    EXPECT_TRUE(SameBytes(c.expected, result.output));
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.errors, "");
    EXPECT_TRUE(ToolRun::Unchanged(before, board.snapshot()));
  }
}

TEST(Boardshow, ShowsTheSampleBoardsAreas) {
  Fixture::Board board;
  Fixture::write_sample_board(board);
  struct {
    const char* input;
    std::string expected;
  } cases[] = {
      {"1\n", shown("General", "10", "\x01\0\0\x01\0\0"s)},
      {"3\n", shown("Netmail", "50", "YNNYNY")},
      {"4\n", shown("  Swap Shop", "0", "NNYNNN")},
      {"5\n", shown("Announcements", "5", "\0\0\x01\0\x01\0"s)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    ToolRun::Result result = ToolRun::run(ToolRun::tool_path("boardshow"), board.root(), c.input);
    EXPECT_TRUE(SameBytes(c.expected, result.output));
    EXPECT_EQ(result.exit_status, 0);
  }
}

}  // namespace
