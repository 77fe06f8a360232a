// The fault table: every built tool under each condition of its standard
// streams and of each of its data files. Whatever the condition, a run ends
// with the exit status its tool gives for it, never by a signal, writes
// nothing to standard error and leaves every file that was there before as it
// was, bytes and modification time. Every run is made as an unprivileged user
// (when the tests run as root), so that file modes hold.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "fixture.h"
#include "tool_run.h"

using Fixture::Record;
using ToolRun::SameBytes;

namespace {

// A data file of a tool's board, stored under a slash-separated host path.
struct BoardFile {
  std::string path;
  std::string content;
};

// The exit status of a run under a condition of one data file, and whether
// the condition must leave the output as in the run on the intact board.
struct Expected {
  int status;
  bool same_output;
};
constexpr Expected kShown = {0, true};
constexpr Expected kRunsOn = {0, false};
constexpr Expected kEndsWithOne = {1, false};

// How a tool must answer each condition of one of its data files; no value
// where the condition cannot be made for that file.
struct DataFile {
  std::string path;
  Expected read_only;
  Expected unreadable;
  Expected directory_in_its_place;
  std::optional<Expected> its_directory_missing;
  Expected symlink_to_it;
  Expected dangling_symlink;
};

struct Tool {
  std::string name;
  std::vector<BoardFile> board;  // the intact board, every file writable by all
  std::vector<DataFile> data_files;
  std::string shown;  // a field value that the intact run shows
};

Record message_header() {
  return Record(256)
      .counted(0, "Sysop")
      .counted(41, "All")
      .int32(103, 1)
      .int32(107, 2)
      .counted(111, "Faults")
      .int32(187, 7);
}

std::vector<Tool> tools() {
  return {
      {"markshow",
       {{"messages/1.usr", Record(10).int32(0, 4242).byte(8, 'Y').byte(9, 'N').data()}},
       {{"messages/1.usr", kShown, kEndsWithOne, kEndsWithOne, kEndsWithOne, kShown, kEndsWithOne}},
       "4242"},
      {"boardshow",
       {{"msgareas.bbs",
         Record(68).bytes(0, "Fault Area").int16(60, 10).bytes(62, "YNNYNN").data()}},
       {{"msgareas.bbs", kShown, kRunsOn, kEndsWithOne, std::nullopt, kShown, kEndsWithOne}},
       "Fault Area"},
      {"postview",
       {{"messages/1.MES", message_header().data()},
        {"messages/1.TX", Fixture::records({Record(128).counted(0, "First block"),
                                            Record(128).counted(0, "Second block")})}},
       {{"messages/1.MES", kShown, kRunsOn, kEndsWithOne, kEndsWithOne, kShown, kEndsWithOne},
        // The text file shares the header file's directory.
        {"messages/1.TX", kShown, kRunsOn, kRunsOn, std::nullopt, kShown, kRunsOn}},
       "Second block"},
      {"dirshow",
       {{"areas/farea1.bbs", Fixture::text_list({"1st Files", "10,C:\\FAULT"})}},
       {{"areas/farea1.bbs", kShown, kEndsWithOne, kEndsWithOne, kEndsWithOne, kShown,
         kEndsWithOne}},
       "C:\\FAULT"},
  };
}

constexpr unsigned kWritableByAll = 0666;
constexpr unsigned kReadOnly = 0444;
constexpr unsigned kUnreadable = 0;
const std::string kAnswer = "1\n";

std::string directory_of(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string name_of(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// The path from the directory of `path` back up to the board's root.
std::string up_to_root(const std::string& path) {
  std::string up;
  for (char byte : path) {
    if (byte == '/') up += "../";
  }
  return up;
}

std::string swapped_case(std::string path) {
  for (char& byte : path) {
    unsigned char letter = static_cast<unsigned char>(byte);
    byte = static_cast<char>(std::isupper(letter) ? std::tolower(letter) : std::toupper(letter));
  }
  return path;
}

std::string first_letters_upper(std::string path) {
  bool at_start = true;
  for (char& byte : path) {
    if (at_start) byte = static_cast<char>(std::toupper(static_cast<unsigned char>(byte)));
    at_start = byte == '/';
  }
  return path;
}

void write_file(Fixture::Board& board, const std::string& path, const std::string& content) {
  board.file(path, content).mode(path, kWritableByAll);
}

void write_board(Fixture::Board& board, const Tool& tool, std::string (*rename)(std::string)) {
  for (const BoardFile& file : tool.board) write_file(board, rename(file.path), file.content);
}

enum class Condition {
  read_only,
  unreadable,
  directory_in_its_place,
  its_directory_missing,
  symlink_to_it,
  dangling_symlink,
};

const char* condition_name(Condition condition) {
  switch (condition) {
    case Condition::read_only:
      return "read-only";
    case Condition::unreadable:
      return "unreadable";
    case Condition::directory_in_its_place:
      return "a directory in its place";
    case Condition::its_directory_missing:
      return "its directory missing";
    case Condition::symlink_to_it:
      return "a symlink to it";
    case Condition::dangling_symlink:
      return "a dangling symlink";
  }
  return "";
}

// The intact board, but with `target` under `condition`.
void write_board_with(Fixture::Board& board, const Tool& tool, const std::string& target,
                      Condition condition) {
  for (const BoardFile& file : tool.board) {
    if (condition == Condition::its_directory_missing &&
        directory_of(file.path) == directory_of(target)) {
      continue;
    }
    if (file.path != target) {
      write_file(board, file.path, file.content);
      continue;
    }
    switch (condition) {
      case Condition::read_only:
        board.file(file.path, file.content).mode(file.path, kReadOnly);
        break;
      case Condition::unreadable:
        board.file(file.path, file.content).mode(file.path, kUnreadable);
        break;
      case Condition::directory_in_its_place:
        board.directory(file.path);
        break;
      case Condition::symlink_to_it: {
        std::string stored = "stored/" + name_of(file.path);
        write_file(board, stored, file.content);
        board.symlink(up_to_root(file.path) + stored, file.path);
        break;
      }
      case Condition::dangling_symlink:
        board.symlink(up_to_root(file.path) + "gone", file.path);
        break;
      case Condition::its_directory_missing:
        break;
    }
  }
}

ToolRun::Options unprivileged(ToolRun::Options options = {}) {
  options.unprivileged = true;
  return options;
}

// One run as an unprivileged user; every file that was there before must be
// left as it was.
ToolRun::Result run(const Tool& tool, const Fixture::Board& board, const std::string& input,
                    const ToolRun::Options& options = {}) {
  Fixture::Snapshot before = board.snapshot();
  ToolRun::Result result =
      ToolRun::run(ToolRun::tool_path(tool.name), board.root(), input, unprivileged(options));
  EXPECT_TRUE(ToolRun::Unchanged(before, board.snapshot()));
  return result;
}

// What every run must keep to, whatever its condition.
void expect_clean_end(const ToolRun::Result& result, int status) {
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.exit_status, status);
  EXPECT_EQ(result.errors, "");
}

// Names the tool alone in test listings.
void PrintTo(const Tool& tool, std::ostream* out) { *out << tool.name; }

class Faults : public testing::TestWithParam<Tool> {
 protected:
  // The run on the intact board, which the conditions are measured against.
  std::string intact_output(const std::string& input = kAnswer) {
    Fixture::Board board;
    write_board(board, GetParam(), [](std::string path) { return path; });
    ToolRun::Result intact = run(GetParam(), board, input);
    expect_clean_end(intact, 0);
    return intact.output;
  }
};

// Output that cannot be written ends every run with status 1, on the intact
// board and on an empty one alike, and nothing is created after it failed.
TEST_P(Faults, StandardOutputThatRefusesBytes) {
  const Tool& tool = GetParam();
  for (ToolRun::Output output : {ToolRun::Output::closed, ToolRun::Output::full_device,
                                 ToolRun::Output::pipe_without_reader}) {
    for (bool intact : {true, false}) {
      SCOPED_TRACE(testing::Message() << "output " << static_cast<int>(output)
                                      << (intact ? ", intact board" : ", empty board"));
      Fixture::Board board;
      if (intact) write_board(board, tool, [](std::string path) { return path; });
      ToolRun::Options options;
      options.output = output;
      expect_clean_end(run(tool, board, kAnswer, options), 1);
    }
  }
}

TEST_P(Faults, StandardInputClosedEmptyUnendedOrLonger) {
  const Tool& tool = GetParam();
  const std::string empty_answer = intact_output("\n");
  const std::string first_record = intact_output(kAnswer);
  ASSERT_NE(first_record.find(tool.shown), std::string::npos) << first_record;

  struct Case {
    const char* name;
    ToolRun::Input input;
    std::string bytes;
    const std::string& same_as;
  } cases[] = {
      {"closed", ToolRun::Input::closed, "", empty_answer},
      {"empty", ToolRun::Input::bytes, "", empty_answer},
      {"no line end", ToolRun::Input::bytes, "1", first_record},
      {"more behind the line", ToolRun::Input::bytes, "1\nsecond line\r\n", first_record},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture::Board board;
    write_board(board, tool, [](std::string path) { return path; });
    ToolRun::Options options;
    options.input = c.input;
    options.report_unread_input = c.input == ToolRun::Input::bytes;
    ToolRun::Result result = run(tool, board, c.bytes, options);
    expect_clean_end(result, 0);
    EXPECT_TRUE(SameBytes(c.same_as, result.output));
    if (options.report_unread_input) {
      std::size_t line_end = c.bytes.find('\n');
      EXPECT_EQ(result.unread_input,
                line_end == std::string::npos ? "" : c.bytes.substr(line_end + 1));
    }
  }
}

TEST_P(Faults, EachDataFileUnderEachCondition) {
  const Tool& tool = GetParam();
  const std::string intact = intact_output();
  for (const DataFile& file : tool.data_files) {
    struct Row {
      Condition condition;
      std::optional<Expected> expected;
    } rows[] = {
        {Condition::read_only, file.read_only},
        {Condition::unreadable, file.unreadable},
        {Condition::directory_in_its_place, file.directory_in_its_place},
        {Condition::its_directory_missing, file.its_directory_missing},
        {Condition::symlink_to_it, file.symlink_to_it},
        {Condition::dangling_symlink, file.dangling_symlink},
    };
    for (const Row& row : rows) {
      if (!row.expected) continue;
      // With standard output closed as well, a file opened then must not take
      // its place and receive what the tool writes.
      for (ToolRun::Output output : {ToolRun::Output::captured, ToolRun::Output::closed}) {
        SCOPED_TRACE(file.path + ": " + condition_name(row.condition) +
                     (output == ToolRun::Output::closed ? ", standard output closed" : ""));
        Fixture::Board board;
        write_board_with(board, tool, file.path, row.condition);
        ToolRun::Options options;
        options.output = output;
        ToolRun::Result result = run(tool, board, kAnswer, options);
        // With output closed, every run ends with 1: at its first write, or
        // silently before it.
        expect_clean_end(result, output == ToolRun::Output::closed ? 1 : row.expected->status);
        if (row.expected->same_output && output == ToolRun::Output::captured) {
          EXPECT_TRUE(SameBytes(intact, result.output));
        }
      }
    }
  }
}

TEST_P(Faults, DirectoryAndFileNamesInOtherLetterCases) {
  const Tool& tool = GetParam();
  const std::string intact = intact_output();
  for (auto rename : {swapped_case, first_letters_upper}) {
    Fixture::Board board;
    write_board(board, tool, rename);
    SCOPED_TRACE(rename(tool.board.front().path));
    ToolRun::Result result = run(tool, board, kAnswer);
    expect_clean_end(result, 0);
    EXPECT_TRUE(SameBytes(intact, result.output));
  }
}

INSTANTIATE_TEST_SUITE_P(EveryTool, Faults, testing::ValuesIn(tools()),
                         [](const testing::TestParamInfo<Tool>& tool) { return tool.param.name; });

}  // namespace
