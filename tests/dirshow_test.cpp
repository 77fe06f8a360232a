// End-to-end runs of dirshow in fresh board directories: its output format
// and its own paths. Conditions of its streams and files are the fault
// table's.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "expect_run.h"
#include "fixture.h"
#include "tool_output.h"
#include "tool_run.h"

using namespace std::string_literals;

namespace {

using DirshowOutput::kDialogue;
using DirshowOutput::shown;

// What the run prints when no area is selected: the normal layout with all three values blank. It
// comes with status 0, unlike kDialogue, which the tests below pair with status 1.
const std::string kEmptyValues = shown("", "", "");

// Three areas, CR LF line ends.
const std::string kThree = Fixture::text_list(
    {"General", "10,C:\\FILES", "Games & Fun", "20,D:\\GAMES", "Sysop", "100,C:\\SYSOP"});

// One row of a table. It has no exit status of its own: expect_runs takes one for the whole table,
// so a case that ends with another status belongs in another test.
struct Case {
  const char* name;
  std::string list;  // contents of areas/farea1.bbs
  std::string input;
  std::string expected;
};

// Each case runs on its own board, which the run must leave as it was.
void expect_runs(const Case* begin, const Case* end, int exit_status) {
  // The board is built inside the loop, so no case can find a list left by the one before it.
  for (const Case* c = begin; c != end; ++c) {
    SCOPED_TRACE(c->name);
    Fixture::Board board;
    board.file("areas/farea1.bbs", c->list);
    ToolRun::expect_run("dirshow", board, c->input, {exit_status, c->expected});
  }
}

TEST(Dirshow, ShowsTheAreaTheAnswerSelects) {
  // Answer 1 must show these in full. Answer 2 on the same list shows that skipping them does not
  // upset the line count.
  const std::string long_name(300, 'n'), long_path(1000, 'p');
  // The answer is cut to 16 bits, so 65538 - 65536 selects area 2. CR ends a line, with or without
  // an LF behind it, while a lone LF is ordinary data. The case with a NUL in the name needs the s
  // suffix on its literals, since a plain literal would end at that first byte.
  Case cases[] = {
      {"first area", kThree, "1\r\n", shown("General", "10", "C:\\FILES")},
      {"middle area", kThree, "2\n", shown("Games & Fun", "20", "D:\\GAMES")},
      {"last area", kThree, "3\n", shown("Sysop", "100", "C:\\SYSOP")},
      {"blank before the digits", kThree, " 2\n", shown("Games & Fun", "20", "D:\\GAMES")},
      {"digits then letters", kThree, "2nd\n", shown("Games & Fun", "20", "D:\\GAMES")},
      {"65538 wraps to 2", kThree, "65538\n", shown("Games & Fun", "20", "D:\\GAMES")},
      {"the only area", "Uploads\r\n5,C:\\UP\r\n", "1\n", shown("Uploads", "5", "C:\\UP")},
      {"last line without a line end", "A\r\n1,x\r\nB\r\n2,y", "2\n", shown("B", "2", "y")},
      {"lone CR line ends", "A\r1,x\rB\r2,y\r", "2\n", shown("B", "2", "y")},
      {"end-of-file byte behind the list", kThree + "\x1a", "3\n",
       shown("Sysop", "100", "C:\\SYSOP")},
      {"end-of-file byte inside the access line", "A\r\n10,C:\\P\x1aQ\r\n", "1\n",
       shown("A", "10", "C:\\P")},
      {"lines longer than a read", long_name + "\r\n7," + long_path + "\r\nB\r\n8,y\r\n", "1\n",
       shown(long_name, "7", long_path)},
      {"after long lines", long_name + "\r\n7," + long_path + "\r\nB\r\n8,y\r\n", "2\n",
       shown("B", "8", "y")},
      {"a blank line moves the later lines into the other role",
       "A\r\n\r\n10,C:\\X\r\nB\r\n20,C:\\Y\r\n", "2\n", shown("10,C:\\X", "B", "B")},
      {"the blank line itself as access line", "A\r\n\r\n10,C:\\X\r\nB\r\n", "1\n",
       shown("A", "", "")},
      {"LF inside a line", "Up\nloads\r\n5,C:\\A\nB\r\n", "1\n",
       shown("Up\nloads", "5", "C:\\A\nB")},
      {"every byte of a name is shown", "\0\t\"\xff\x80 x \r\n1,p\r\n"s, "1\n",
       shown("\0\t\"\xff\x80 x "s, "1", "p")},
      {"no comma: the whole line twice", "A\r\nC:\\NOCOMMA\r\n", "1\n",
       shown("A", "C:\\NOCOMMA", "C:\\NOCOMMA")},
      {"comma first", "A\r\n,C:\\X\r\n", "1\n", shown("A", "", "C:\\X")},
      {"only comma last", "A\r\n10,\r\n", "1\n", shown("A", "10", "")},
      {"a comma alone", "A\r\n,\r\n", "1\n", shown("A", "", "")},
      {"blanks around the comma stay", "A\r\n 10 , C:\\X \r\n", "1\n",
       shown("A", " 10 ", " C:\\X ")},
      {"split at the first of two commas", "A\r\n10,C:\\A,B\r\n", "1\n",
       shown("A", "10", "C:\\A,B")},
      {"empty access line", "A\r\n\r\n", "1\n", shown("A", "", "")},
      {"empty name", "\r\n1,x\r\n", "1\n", shown("", "1", "x")},
  };
  expect_runs(std::begin(cases), std::end(cases), 0);
}

// The 16-bit value is signed: 32768 becomes -32768 and counts as no area. An answer without digits
// counts as zero.
TEST(Dirshow, AreaZeroOrLessShowsEmptyValuesWithoutReadingTheList) {
  // The empty list is the telling case: answer 0 ends with status 0 here, while answer 1 on the
  // same list ends with status 1 in the next test.
  Case cases[] = {
      {"zero", kThree, "0\n", kEmptyValues},
      {"negative", kThree, "-1\n", kEmptyValues},
      {"32768 wraps to -32768", kThree, "32768\n", kEmptyValues},
      {"empty answer", kThree, "\n", kEmptyValues},
      {"no input at all", kThree, "", kEmptyValues},
      {"not a number", kThree, "two\n", kEmptyValues},
      {"empty list", "", "0\n", kEmptyValues},
      {"list of one end-of-file byte", "\x1a", "\n", kEmptyValues},
  };
  expect_runs(std::begin(cases), std::end(cases), 0);
}

TEST(Dirshow, AListThatEndsBeforeTheEntryEndsTheRunWithStatusOne) {
  // Some literals are split behind \x1a because a hex escape takes in every hex digit that
  // follows: "\x1aA" or "\x1a1" would be read as one longer escape. The end-of-file byte fails the
  // entry when no byte of the access line precedes it; "10,C:\P" cut short by it still counts, as
  // the first test shows.
  Case cases[] = {
      {"one past the last area", kThree, "4\n", kDialogue},
      {"name line without its access line", "A\r\n1,x\r\nB\r\n", "2\n", kDialogue},
      {"empty list", "", "1\n", kDialogue},
      {"LF line ends only: one single line", "A\n1,x\nB\n2,y\n", "1\n", kDialogue},
      {"end-of-file byte at the start of the list",
       "\x1a"
       "A\r\n1,x\r\n",
       "1\n", kDialogue},
      {"end-of-file byte at the start of the access line",
       "A\r\n\x1a"
       "1,x\r\n",
       "1\n", kDialogue},
      {"end-of-file byte inside the name line", "A\x1a\r\n1,x\r\n", "1\n", kDialogue},
      {"end-of-file byte inside an earlier entry", "A\r\n1,\x1ax\r\nB\r\n2,y\r\n", "2\n",
       kDialogue},
  };
  expect_runs(std::begin(cases), std::end(cases), 1);
}

TEST(Dirshow, FindsTheListItsPathNames) {
  const ToolRun::Expected second = {0, shown("Games & Fun", "20", "D:\\GAMES")};
  // The mode row runs unprivileged because root passes over file modes, which would leave the row
  // proving nothing.
  ToolRun::expect_rows(
      "dirshow",
      {
          {"mixed case", {{"Areas/Farea1.Bbs", kThree}}, "2\n", second},
          {"upper-case name", {{"areas/FAREA1.bbs", kThree}}, "2\n", second},
          {"upper-case directory", {{"AREAS/farea1.bbs", kThree}}, "2\n", second},
          {"a read-only list in a read-only directory",
           {{"areas/farea1.bbs", kThree}},
           "3\n",
           {0, shown("Sysop", "100", "C:\\SYSOP")},
           [](Fixture::Board& b) { b.mode("areas/farea1.bbs", 0444).mode("areas", 0555); },
           ToolRun::unprivileged()},
      });
}

// The expected output is empty, without even the question, so the list must be opened before
// anything is written.
TEST(Dirshow, AListThatCannotBeOpenedEndsWithStatusOneBeforeTheQuestion) {
  ToolRun::expect_rows(
      "dirshow",
      {
          {"no list in areas", {}, "1\n", {1, ""}, [](Fixture::Board& b) { b.directory("AREAS"); }},
          {"areas is a file", {{"areas", "x"}}, "1\n", {1, ""}},
          {"unsearchable areas directory",
           {{"areas/farea1.bbs", kThree}},
           "1\n",
           {1, ""},
           [](Fixture::Board& b) { b.mode("areas", 0); },
           ToolRun::unprivileged()},
      });
}

// 32767 is the largest positive signed 16-bit value; one more would wrap to a negative number and
// select nothing.
TEST(Dirshow, WalksToTheLargestAreaNumber) {
  std::vector<std::string> lines;
  // Two lines an area make 65534 lines, so the walk also passes 32767 in its count of lines.
  for (int area = 1; area <= 32767; ++area) {
    lines.push_back("Area " + std::to_string(area));
    lines.push_back(std::to_string(area) + ",C:\\AREA" + std::to_string(area));
  }
  Fixture::Board board;
  board.file("areas/farea1.bbs", Fixture::text_list(lines));
  ToolRun::expect_run("dirshow", board, "32767\n",
                      {0, shown("Area 32767", "32767", "C:\\AREA32767")});

  // Dropping the last access line leaves area 32767 with only its name, so the same answer must
  // now end with status 1.
  lines.pop_back();
  board.file("areas/farea1.bbs", Fixture::text_list(lines));
  ToolRun::expect_run("dirshow", board, "32767\n", {1, kDialogue});
}

TEST(Dirshow, ShowsTheSampleBoardsAreas) {
  // These values repeat what write_sample_board puts in the list and must change with it. Area 8
  // has a comma in its path, which stays because only the first comma splits the line; 13 is one
  // past the last area.
  struct {
    const char* input;
    ToolRun::Expected expected;
  } cases[] = {
      {"1\n", {0, shown("General Uploads", "10", "C:\\FILES\\UPLOADS")}},
      {"8\n", {0, shown("Archive 1989-1991", "50", "E:\\ARCHIVE\\1989,1991")}},
      {"12\n", {0, shown("Sysop Only", "100", "C:\\SYSOP")}},
      {"13\n", {1, kDialogue}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    Fixture::Board board;
    Fixture::write_sample_board(board);
    ToolRun::expect_run("dirshow", board, c.input, c.expected);
  }
}

}  // namespace
