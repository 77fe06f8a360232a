// Each tool at a real terminal (a pseudo-terminal with default settings): the
// question is on the screen before a key is typed, the line discipline's
// editing and end of input reach the tool as an operator expects, the
// terminal's settings are as they were, and the screen shows what the
// README's sessions show.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "byte_assertions.h"
#include "fixture.h"
#include "terminal_run.h"
#include "tool_output.h"
#include "tool_run.h"

namespace {

using Lines = std::vector<std::string>;

struct Tool {
  std::string name;
  std::string question;
  Lines fields_of_13;  // the screen below the answer 13 and its empty line
};

// The question and the fields below it, as the screen shows the output of
// each tool's own test support.
Tool at_the_terminal(std::string name, const std::string& output) {
  Lines screen = TerminalRun::render(output);
  return {std::move(name), screen.at(0), Lines(screen.begin() + 2, screen.end())};
}

const Tool kTools[] = {
    at_the_terminal("markshow", MarkshowOutput::shown("1013", "Y", "N")),
    at_the_terminal("boardshow", BoardshowOutput::shown("Area 13", "130", "YNNYNY")),
    at_the_terminal("postview",
                    PostviewOutput::shown_header(" 213", "Caller 13", "Sysop", "Question 13") +
                        PostviewOutput::line("Text of message 13")),
    at_the_terminal("dirshow", DirshowOutput::shown("Area 13", "130", "C:\\AREAS\\13")),
};

// A board of 15 entries in each file, entry n told apart by n in every field
// that can hold it, so that 1, 12 and 13 all show differently.
void write_numbered_board(Fixture::Board& board) {
  std::string read_marks;
  std::string areas;
  std::string headers;
  std::string blocks;
  std::vector<std::string> list;
  for (int n = 1; n <= 15; ++n) {
    std::string number = std::to_string(n);
    bool odd = n % 2 == 1;
    read_marks += Fixture::read_mark(1000 + n, odd ? 'Y' : 'N', n % 3 == 0 ? 'Y' : 'N').data();
    areas += Fixture::message_area("Area " + number, static_cast<std::int16_t>(10 * n),
                                   odd ? "YNNYNY" : "NYYNYN", ' ')
                 .data();
    headers +=
        Fixture::message_header(200 + n, "Caller " + number, "Sysop", "Question " + number, n, n)
            .data();
    blocks += Fixture::text_block("Text of message " + number).data();
    list.push_back("Area " + number);
    list.push_back(std::to_string(10 * n) + ",C:\\AREAS\\" + number);
  }
  board.file("MESSAGES/1.USR", read_marks)
      .file("MSGAREAS.BBS", areas)
      .file("MESSAGES/1.MES", headers)
      .file("MESSAGES/1.TX", blocks)
      .file("AREAS/FAREA1.BBS", Fixture::text_list(list) + "\x1a");
}

// Runs `tool` at a terminal on `board` typing `keys`, and checks what every
// such run keeps: the question alone on the screen before typing, exit 0 by
// itself in time, nothing on standard error, the terminal's settings and the
// board's files unchanged.
TerminalRun::Result run_at_terminal(const Tool& tool, const Fixture::Board& board,
                                    std::string_view keys,
                                    const TerminalRun::Options& options = {}) {
  Fixture::Snapshot before = board.snapshot();
  TerminalRun::Result result =
      TerminalRun::run(tool.name, board.root(), tool.question, keys, options);
  EXPECT_EQ(result.screen_before_typing, Lines{tool.question});
  EXPECT_NE(result.settings_before, "stty -g failed");
  EXPECT_EQ(result.settings_after, result.settings_before);
  ToolRun::Options waited;
  waited.limits.timeout = std::chrono::seconds(options.seconds);
  ToolRun::expect_rules_kept(
      tool.name, result.run, before, board.snapshot(),
      {0,
       "",
       {},
       {{ToolRun::Rule::output, "the screen is the output here, which each test compares"}}},
      waited);
  return result;
}

// Lines in `cat -v` notation made bytes again: ^X a control byte, ^? DEL,
// M- a byte with the high bit; each line then ends in LF.
std::string from_cat_v(const Lines& lines) {
  std::string bytes;
  for (const std::string& line : lines) {
    for (std::size_t at = 0; at < line.size(); ++at) {
      int high = 0;
      if (line.compare(at, 2, "M-") == 0 && at + 2 < line.size()) {
        high = 0x80;
        at += 2;
      }
      if (line[at] == '^' && at + 1 < line.size()) {
        char marked = line[++at];
        bytes += static_cast<char>(high | (marked == '?' ? 0x7f : marked - '@'));
      } else {
        bytes += static_cast<char>(high | static_cast<unsigned char>(line[at]));
      }
    }
    bytes += '\n';
  }
  return bytes;
}

// What the README's session of `tool` for the answer 1 shows below its
// command line, in `cat -v` notation.
Lines readme_session(const std::string& tool) {
  std::ifstream readme(std::string(BOARDTOOLS_SOURCE_ROOT) + "/README.md");
  std::string line;
  while (std::getline(readme, line) && line != "<!-- session: " + tool + " 1 -->") {
  }
  while (std::getline(readme, line) && line.rfind("$ echo 1 |", 0) != 0) {
  }
  Lines session;
  while (std::getline(readme, line) && line != "```") session.push_back(line);
  return session;
}

TEST(Terminal, ErasedDigitIsNotPartOfTheAnswer) {
  Fixture::Board board;
  write_numbered_board(board);
  for (const Tool& tool : kTools) {
    SCOPED_TRACE(tool.name);
    TerminalRun::Result result = run_at_terminal(tool, board,
                                                 "12\x7f"
                                                 "3\r");
    Lines expected = {tool.question, "13", ""};
    expected.insert(expected.end(), tool.fields_of_13.begin(), tool.fields_of_13.end());
    EXPECT_EQ(result.screen, expected);
  }
}

// A terminal left in non-canonical mode with VMIN 0, as a program that
// crashed in raw mode leaves it, gives no byte while nothing is typed: the
// tool waits for the answer all the same, and leaves the settings as they
// were.
TEST(Terminal, NothingTypedYetOnARawTerminalIsWaitedFor) {
  Fixture::Board board;
  write_numbered_board(board);
  TerminalRun::Options raw;
  raw.non_canonical_without_minimum = true;
  raw.pause_before_typing = std::chrono::milliseconds(300);
  for (const Tool& tool : kTools) {
    SCOPED_TRACE(tool.name);
    TerminalRun::Result result = run_at_terminal(tool, board, "13\r", raw);
    Lines expected = {tool.question, "13", ""};
    expected.insert(expected.end(), tool.fields_of_13.begin(), tool.fields_of_13.end());
    EXPECT_EQ(result.screen, expected);
  }
}

TEST(Terminal, EndOfInputAtTheQuestionIsAnEmptyAnswer) {
  Fixture::Board board;
  write_numbered_board(board);
  for (const Tool& tool : kTools) {
    SCOPED_TRACE(tool.name);
    TerminalRun::Result result = run_at_terminal(tool, board, "\x04");
    // The end of input is not echoed, so the screen is what the tool writes
    // for an empty answer, the line end after it included.
    ToolRun::Result empty_answer = ToolRun::run(tool.name, board.root(), "\r\n");
    ASSERT_EQ(empty_answer.exit_status, 0);
    EXPECT_EQ(result.screen, TerminalRun::render(empty_answer.output));
    EXPECT_NE(result.screen,
              TerminalRun::render(ToolRun::run(tool.name, board.root(), "1\r\n").output));
  }
}

TEST(Terminal, ScreenShowsTheReadmeSession) {
  Fixture::Board board;
  Fixture::write_sample_board(board);
  for (const Tool& tool : kTools) {
    SCOPED_TRACE(tool.name);
    Lines session = TerminalRun::render(from_cat_v(readme_session(tool.name)));
    // The session shows the question, the line end written after the
    // answer, then the fields; at the terminal the echoed answer stands
    // between the first two.
    ASSERT_GE(session.size(), 3u);
    ASSERT_EQ(session[0], tool.question);
    ASSERT_EQ(session[1], "");
    session.insert(session.begin() + 1, "1");
    EXPECT_EQ(run_at_terminal(tool, board, "1\r").screen, session);
  }
}

}  // namespace
