// End-to-end runs of every tool with a command line: a sole --help or
// --version answers without the dialogue, anything else is ignored.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixture.h"
#include "tool_run.h"

using Fixture::Record;
using ToolRun::SameBytes;

namespace {

struct Tool {
  const char* name;
  std::vector<std::string> files;  // the data files its help names
  const char* created;             // the file its dialogue creates on the board, if any
};

const Tool kTools[] = {
    {"postview", {"messages\\1.MES", "MESSAGES\\1.TX"}, "messages/1.TX"},
    {"dirshow", {"areas\\farea1.bbs"}, nullptr},
    {"boardshow", {"msgareas.bbs"}, nullptr},
    {"markshow", {"messages\\1.usr"}, "messages/1.usr"},
};

// The board unchanged but for the file the tool's dialogue creates.
testing::AssertionResult ChangedByTheDialogue(const Tool& tool, const Fixture::Snapshot& before,
                                              const Fixture::Snapshot& after) {
  if (tool.created == nullptr) return ToolRun::Unchanged(before, after);
  return ToolRun::Unchanged(before, after, {tool.created});
}

// A board on which every tool's dialogue gets as far as its data files, and
// where postview and markshow would create the missing messages/1.TX and
// messages/1.usr.
void write_board(Fixture::Board& board) {
  board.file("messages/1.MES", Record(256).counted(0, "Sysop").int32(187, 7).data());
  board.file("msgareas.bbs", Record(68).bytes(0, "General").data());
  board.file("areas/farea1.bbs", Fixture::text_list({"Uploads", "10,C:\\UP"}));
}

ToolRun::Result run(const Tool& tool, const std::vector<std::string>& arguments,
                    Fixture::Board& board, ToolRun::Output output = ToolRun::Output::captured) {
  ToolRun::Options options;
  options.arguments = arguments;
  options.output = output;
  options.report_unread_input = true;
  return ToolRun::run(ToolRun::tool_path(tool.name), board.root(), "1\r\n", options);
}

TEST(CommandLine, VersionWritesOneLine) {
  for (const Tool& tool : kTools) {
    SCOPED_TRACE(tool.name);
    Fixture::Board board;
    write_board(board);
    Fixture::Snapshot before = board.snapshot();
    ToolRun::Result result = run(tool, {"--version"}, board);
    EXPECT_TRUE(SameBytes(std::string(tool.name) + " (boardtools) " BOARDTOOLS_VERSION "\n",
                          result.output));
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.errors, "");
    EXPECT_EQ(result.unread_input, "1\r\n");
    EXPECT_TRUE(ToolRun::Unchanged(before, board.snapshot()));
  }
}

TEST(CommandLine, HelpWritesTheUsage) {
  for (const Tool& tool : kTools) {
    SCOPED_TRACE(tool.name);
    for (bool with_files : {true, false}) {
      SCOPED_TRACE(with_files ? "on a board" : "in an empty directory");
      Fixture::Board board;
      if (with_files) write_board(board);
      Fixture::Snapshot before = board.snapshot();
      ToolRun::Result result = run(tool, {"--help"}, board);
      const std::string& text = result.output;
      EXPECT_EQ(text.rfind("Usage: " + std::string(tool.name) + "\n", 0), 0u) << text;
      std::string last_line = "See the manual page " + std::string(tool.name) + "(1).\n";
      EXPECT_TRUE(text.size() >= last_line.size() &&
                  text.compare(text.size() - last_line.size(), last_line.size(), last_line) == 0)
          << text;
      EXPECT_EQ(text.find('\r'), std::string::npos) << "a CR in the help";
      for (const std::string& file : tool.files) {
        EXPECT_NE(text.find(file), std::string::npos) << file << " is not named";
      }
      for (const char* words : {"Exit status: 0 ", "--help", "--version"}) {
        EXPECT_NE(text.find(words), std::string::npos) << words << " is missing";
      }
      std::size_t start = 0;
      for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        EXPECT_LE(end - start, 80u)
            << "a line wider than 80 columns: " << text.substr(start, end - start);
      }
      EXPECT_EQ(result.exit_status, 0);
      EXPECT_EQ(result.signal, 0);
      EXPECT_EQ(result.errors, "");
      EXPECT_EQ(result.unread_input, "1\r\n");
      EXPECT_TRUE(ToolRun::Unchanged(before, board.snapshot()));
    }
  }
}

TEST(CommandLine, OtherCommandLinesRunTheDialogue) {
  const std::vector<std::string> command_lines[] = {
      {"--HELP"},  {"-h"},    {"--help", "--version"}, {"--version", "--help"},
      {"--help="}, {"help"},  {"--version", "x"},      {""},
      {"-"},       {"--hel"},
  };
  for (const Tool& tool : kTools) {
    SCOPED_TRACE(tool.name);
    Fixture::Board plain_board;
    write_board(plain_board);
    Fixture::Snapshot plain_before = plain_board.snapshot();
    ToolRun::Result plain = run(tool, {}, plain_board);
    ASSERT_NE(plain.output, "");
    ASSERT_TRUE(ChangedByTheDialogue(tool, plain_before, plain_board.snapshot()));
    for (const std::vector<std::string>& arguments : command_lines) {
      SCOPED_TRACE(testing::PrintToString(arguments));
      Fixture::Board board;
      write_board(board);
      Fixture::Snapshot before = board.snapshot();
      ToolRun::Result result = run(tool, arguments, board);
      EXPECT_TRUE(SameBytes(plain.output, result.output));
      EXPECT_EQ(result.exit_status, plain.exit_status);
      EXPECT_EQ(result.errors, "");
      EXPECT_EQ(result.unread_input, plain.unread_input);
      EXPECT_TRUE(ChangedByTheDialogue(tool, before, board.snapshot()));
    }
  }
}

TEST(CommandLine, AnAnswerThatCannotBeWrittenEndsWithStatusOne) {
  for (const Tool& tool : kTools) {
    SCOPED_TRACE(tool.name);
    for (const char* option : {"--help", "--version"}) {
      SCOPED_TRACE(option);
      for (ToolRun::Output output : {ToolRun::Output::full_device, ToolRun::Output::closed,
                                     ToolRun::Output::pipe_without_reader}) {
        SCOPED_TRACE(testing::Message() << "output kind " << static_cast<int>(output));
        Fixture::Board board;
        write_board(board);
        Fixture::Snapshot before = board.snapshot();
        ToolRun::Result result = run(tool, {option}, board, output);
        EXPECT_EQ(result.exit_status, 1);
        EXPECT_EQ(result.signal, 0);
        EXPECT_EQ(result.errors, "");
        EXPECT_EQ(result.unread_input, "1\r\n");
        EXPECT_TRUE(ToolRun::Unchanged(before, board.snapshot()));
      }
    }
  }
}

}  // namespace
