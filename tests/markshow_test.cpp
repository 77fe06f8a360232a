// End-to-end runs of markshow in fresh board directories.
#include <gtest/gtest.h>

#include <string>

#include "fixture.h"
#include "tool_run.h"

using namespace std::string_literals;
using Fixture::Record;
using ToolRun::SameBytes;

namespace {

const std::string kDialogue = "User record number to check?\r\n\r\n";

Record mark(std::int32_t high_read, char selected, char mail_waiting) {
  return Record(10)
      .int32(0, high_read)
      .bytes(4, "\x7f\x7f\x7f\x7f")
      .byte(8, static_cast<std::uint8_t>(selected))
      .byte(9, static_cast<std::uint8_t>(mail_waiting));
}

std::string shown(const std::string& high_read, const std::string& selected,
                  const std::string& mail_waiting) {
  return kDialogue + "High Read:       " + high_read + "\r\nSelected?:       " + selected +
         "\r\nMail Waiting?:   " + mail_waiting + "\r\n";
}

const std::string kZeroRecord = shown("0", "\0"s, "\0"s);

struct Case {
  const char* name;
  std::string file;  // contents of messages/1.usr
  std::string input;
  std::string expected;
};

TEST(Markshow, ShowsTheRecordTheAnswerSelects) {
  std::string three = Fixture::records(
      {mark(12345, 'Y', '\0'), mark(-1, '\x01', 'N'), mark(INT32_MIN, '7', '\xff')});
  std::string far(327660, '\0');
  far += Record(10).int32(0, 32767).bytes(8, "ok");
  std::string first_four = Record(10).int32(0, 77).data().substr(0, 4);
  Case cases[] = {
      {"first record", three, "1\r\n", shown("12345", "Y", "\0"s)},
      {"second record", three, "2\n", shown("-1", "\x01", "N")},
      {"smallest high read", three, "3\n", shown("-2147483648", "7", "\xff")},
      {"blank before digits", three, " 2\n", shown("-1", "\x01", "N")},
      {"digits then letters", three, "2abc\n", shown("-1", "\x01", "N")},
      {"65537 wraps to 1", three, "65537\n", shown("12345", "Y", "\0"s)},
      {"last record 32767", far, "32767\n", shown("32767", "o", "k")},
      {"cut-short last record", three + first_four, "4\n", shown("77", "\0"s, "\0"s)},
      {"record 0", three, "0\n", kZeroRecord},
      {"empty answer", three, "\n", kZeroRecord},
      {"no line end at all", three, "", kZeroRecord},
      {"not a number", three, "abc\n", kZeroRecord},
      {"lone minus", three, "-\n", kZeroRecord},
      {"negative", three, "-1\n", kZeroRecord},
      {"32768 wraps to -32768", three, "32768\n", kZeroRecord},
      {"beyond the last record", three, "4\n", kZeroRecord},
      {"empty file", "", "1\n", kZeroRecord},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture::Board board;
    board.file("messages/1.usr", c.file);
    Fixture::Snapshot before = board.snapshot();
    ToolRun::Result result = ToolRun::run(ToolRun::tool_path("markshow"), board.root(), c.input);
    EXPECT_TRUE(SameBytes(c.expected, result.output));
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.errors, "");
    EXPECT_TRUE(ToolRun::Unchanged(before, board.snapshot()));
  }
}

TEST(Markshow, FindsTheFileUnderAnyCase) {
  for (const char* stored : {"MESSAGES/1.USR", "Messages/1.Usr", "messages/1.USR"}) {
    SCOPED_TRACE(stored);
    Fixture::Board board;
    board.file(stored, mark(9, 'A', 'B'));
    Fixture::Snapshot before = board.snapshot();
    ToolRun::Result result = ToolRun::run(ToolRun::tool_path("markshow"), board.root(), "1\n");
    EXPECT_TRUE(SameBytes(shown("9", "A", "B"), result.output));
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_TRUE(ToolRun::Unchanged(before, board.snapshot()));
  }
}

TEST(Markshow, CreatesAMissingFileInAnExistingDirectory) {
  Fixture::Board board;
  board.directory("MESSAGES");
  Fixture::Snapshot before = board.snapshot();
  ToolRun::Result result = ToolRun::run(ToolRun::tool_path("markshow"), board.root(), "1\n");
  EXPECT_TRUE(SameBytes(kZeroRecord, result.output));
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.errors, "");
  EXPECT_TRUE(ToolRun::Unchanged(before, board.snapshot(), {"MESSAGES/1.usr"}));
}

TEST(Markshow, EndsWithStatusOneWhenTheFileCannotBeOpened) {
  struct Setup {
    const char* name;
    void (*make)(Fixture::Board&);
  } setups[] = {
      {"no messages directory", [](Fixture::Board&) {}},
      {"messages is a file", [](Fixture::Board& b) { b.file("messages", "x"); }},
      {"1.usr is a directory", [](Fixture::Board& b) { b.directory("messages/1.usr"); }},
      {"dangling link",
       [](Fixture::Board& b) { b.directory("messages").symlink("gone", "messages/1.usr"); }},
      {"unreadable file",
       [](Fixture::Board& b) {
         b.file("messages/1.usr", mark(5, 'Y', 'Y')).mode("messages/1.usr", 0);
       }},
  };
  for (const Setup& setup : setups) {
    SCOPED_TRACE(setup.name);
    Fixture::Board board;
    setup.make(board);
    Fixture::Snapshot before = board.snapshot();
    ToolRun::Options unprivileged;
    unprivileged.unprivileged = true;
    ToolRun::Result result =
        ToolRun::run(ToolRun::tool_path("markshow"), board.root(), "1\n", unprivileged);
    EXPECT_TRUE(SameBytes(kDialogue, result.output));
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.errors, "");
    EXPECT_TRUE(ToolRun::Unchanged(before, board.snapshot()));
  }
}

TEST(Markshow, ShowsAReadOnlyFile) {
  // Without write access the file opens for reading; it is never written.
  Fixture::Board board;
  board.file("messages/1.usr", mark(31, 'R', 'O'))
      .mode("messages/1.usr", 0444)
      .mode("messages", 0555);
  Fixture::Snapshot before = board.snapshot();
  ToolRun::Options unprivileged;
  unprivileged.unprivileged = true;
  ToolRun::Result result =
      ToolRun::run(ToolRun::tool_path("markshow"), board.root(), "1\n", unprivileged);
  EXPECT_TRUE(SameBytes(shown("31", "R", "O"), result.output));
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_TRUE(ToolRun::Unchanged(before, board.snapshot()));
}

TEST(Markshow, LeavesInputBehindTheLineUnread) {
  Fixture::Board board;
  board.file("messages/1.usr", mark(1, 'a', 'b'));
  ToolRun::Options options;
  options.report_unread_input = true;
  ToolRun::Result result =
      ToolRun::run(ToolRun::tool_path("markshow"), board.root(), "1\nsecond line\n", options);
  EXPECT_TRUE(SameBytes(shown("1", "a", "b"), result.output));
  EXPECT_EQ(result.unread_input, "second line\n");
}

}  // namespace
