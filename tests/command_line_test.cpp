// End-to-end runs of every tool with a command line: a sole --help (or -h) or
// --version answers without the dialogue, anything else is ignored.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "byte_assertions.h"
#include "expect_run.h"
#include "fixture.h"
#include "tool_run.h"

using Fixture::Record;

namespace {

// The two lists spell paths differently: files holds the backslash form searched for in the help
// text, created the slash form of paths on the board.
struct Tool {
  const char* name;
  std::vector<std::string> files;    // the data files its help names
  std::vector<std::string> created;  // what its dialogue creates on the board
};

const Tool kTools[] = {
    {"postview", {"messages\\1.MES", "MESSAGES\\1.TX"}, {"messages/1.TX"}},
    {"dirshow", {"areas\\farea1.bbs"}, {}},
    {"boardshow", {"msgareas.bbs"}, {}},
    {"markshow", {"messages\\1.usr"}, {"messages/1.usr"}},
};

// A board on which every tool's dialogue gets as far as its data files, and
// where postview and markshow would create the missing messages/1.TX and
// messages/1.usr.
void write_board(Fixture::Board& board) {
  // This file also brings the messages directory into being, which markshow needs in order to
  // create its 1.usr there.
  board.file("messages/1.MES", Record(256).counted(0, "Sysop").int32(187, 7).data());
  board.file("msgareas.bbs", Record(68).bytes(0, "General").data());
  board.file("areas/farea1.bbs", Fixture::text_list({"Uploads", "10,C:\\UP"}));
}

// Unread input is reported for each run made with these options, so a test can tell whether the
// tool touched its standard input. Callers name an output kind only when writing is meant to fail.
ToolRun::Options with_arguments(std::vector<std::string> arguments,
                                ToolRun::Output output = ToolRun::Output::captured) {
  ToolRun::Options options;
  options.command.arguments = std::move(arguments);
  options.streams.output = output;
  options.streams.report_unread_input = true;
  return options;
}

TEST(CommandLine, VersionWritesOneLine) {
  for (const Tool& tool : kTools) {
    SCOPED_TRACE(tool.name);
    Fixture::Board board;
    write_board(board);
    ToolRun::Result result =
        ToolRun::expect_run(tool.name, board, "1\r\n",
                            {0, std::string(tool.name) + " (boardtools) " BOARDTOOLS_VERSION "\n"},
                            with_arguments({"--version"}));
    // The whole input is still there, so the option was answered before anything was read.
    EXPECT_EQ(result.unread_input, "1\r\n");
  }
}

TEST(CommandLine, HelpWritesTheUsage) {
  for (const Tool& tool : kTools) {
    SCOPED_TRACE(tool.name);
    // Declared outside both loops, so the text of the first run, --help on a board, is the measure
    // for all four runs of a tool. The help must therefore not depend on the files present either.
    std::string long_option_text;
    for (bool with_files : {true, false}) {
      for (const char* option : {"--help", "-h"}) {
        SCOPED_TRACE(with_files ? "on a board" : "in an empty directory");
        SCOPED_TRACE(option);
        Fixture::Board board;
        if (with_files) write_board(board);
        ToolRun::Result result = ToolRun::expect_run(
            tool.name, board, "1\r\n",
            {0, ToolRun::ExpectedOutput::starting_with("Usage: " + std::string(tool.name) + "\n")},
            with_arguments({option}));
        if (long_option_text.empty()) long_option_text = result.output;
        EXPECT_EQ(result.output, long_option_text) << "-h and --help differ";
        const std::string& text = result.output;
        std::string last_line = "See the manual page " + std::string(tool.name) + "(1).\n";
        // The size is compared first because the subtraction is unsigned: for a text shorter than
        // the last line it would wrap to a huge position.
        EXPECT_TRUE(text.size() >= last_line.size() &&
                    text.compare(text.size() - last_line.size(), last_line.size(), last_line) == 0)
            << text;
        EXPECT_EQ(text.find('\r'), std::string::npos) << "a CR in the help";
        // The paths must appear with their backslashes, as written in kTools, not in the form the
        // host uses.
        for (const std::string& file : tool.files) {
          EXPECT_NE(text.find(file), std::string::npos) << file << " is not named";
        }
        for (const char* words : {"Exit status: 0 ", "--help", "--version"}) {
          EXPECT_NE(text.find(words), std::string::npos) << words << " is missing";
        }
        std::size_t start = 0;
        // Measures the text between line feeds, without the line feed: 80 characters pass and 81
        // fail. Text after the last line feed would not be measured, but the check of the last
        // line above already requires the text to end with one.
        for (std::size_t end; (end = text.find('\n', start)) != std::string::npos;
             start = end + 1) {
          EXPECT_LE(end - start, 80u)
              << "a line wider than 80 columns: " << text.substr(start, end - start);
        }
        EXPECT_EQ(result.unread_input, "1\r\n");
      }
    }
  }
}

TEST(CommandLine, OtherCommandLinesRunTheDialogue) {
  // Each entry misses a sole, exact option by a little: other case, a second argument, an added
  // "=", a missing dash or a shortened word. Option parsers that accept abbreviations would take
  // "--hel" for --help, which must not happen here.
  const std::vector<std::string> command_lines[] = {
      {"--HELP"},
      {"-H"},
      {"--help", "--version"},
      {"--version", "--help"},
      {"--help="},
      {"help"},
      {"--version", "x"},
      {""},
      {"-"},
      {"--hel"},
      {"-h", "-h"},
      {"-help"},
      {"-hh"},
      {"-v"},
  };
  for (const Tool& tool : kTools) {
    SCOPED_TRACE(tool.name);
    Fixture::Board plain_board;
    write_board(plain_board);
    // The run without arguments is the reference, so it is made with run and not checked against
    // fixed text. It has a board of its own, because the dialogue may create files there.
    ToolRun::Result plain =
        ToolRun::run(tool.name, plain_board.root(), "1\r\n", with_arguments({}));
    // With an empty reference, tools that wrote nothing at all would pass the comparisons below.
    ASSERT_NE(plain.output, "");
    for (const std::vector<std::string>& arguments : command_lines) {
      SCOPED_TRACE(testing::PrintToString(arguments));
      // A fresh board for each command line, so that a file created by one run cannot change the
      // output of the next.
      Fixture::Board board;
      write_board(board);
      // Status and output come from the reference run, but the created files come from kTools, so
      // a file wrongly created in both runs would still be noticed.
      ToolRun::Result result = ToolRun::expect_run(tool.name, board, "1\r\n",
                                                   {plain.exit_status, plain.output, tool.created},
                                                   with_arguments(arguments));
      EXPECT_EQ(result.unread_input, plain.unread_input);
    }
  }
}

TEST(CommandLine, AnAnswerThatCannotBeWrittenEndsWithStatusOne) {
  for (const Tool& tool : kTools) {
    SCOPED_TRACE(tool.name);
    for (const char* option : {"--help", "-h", "--version"}) {
      SCOPED_TRACE(option);
      // Three ways for a write to fail. For the pipe without a reader, the system's default is to
      // kill the writer with SIGPIPE, so status 1 also means that the tool ended by itself and not
      // by that signal.
      for (ToolRun::Output output : {ToolRun::Output::full_device, ToolRun::Output::closed,
                                     ToolRun::Output::pipe_without_reader}) {
        SCOPED_TRACE(testing::Message() << "output kind " << static_cast<int>(output));
        Fixture::Board board;
        write_board(board);
        ToolRun::Result result = ToolRun::expect_run(tool.name, board, "1\r\n", {1, ""},
                                                     with_arguments({option}, output));
        // A failed answer must not fall back to the dialogue, which would have read from this
        // input.
        EXPECT_EQ(result.unread_input, "1\r\n");
      }
    }
  }
}

}  // namespace
