// End-to-end runs of postview in fresh board directories: its output format
// and its own paths. Conditions of its streams and files are the fault
// table's.
#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <string>
#include <vector>

#include "byte_assertions.h"
#include "expect_run.h"
#include "fixture.h"
#include "tool_output.h"
#include "tool_run.h"

using namespace std::string_literals;
using Fixture::Record;

namespace {

using PostviewOutput::kDialogue;
using PostviewOutput::line;
using PostviewOutput::shown_header;

// MessageHeader with every byte the tool must not read set to 0x7f.
Record header(std::int32_t message_number, std::string_view from, std::string_view to,
              std::string_view subject, std::int32_t first_block, std::int32_t last_block) {
  // The fill makes a stray read visible: no expected output in these tests holds a 0x7f byte, so
  // one shown from outside the counted fields fails the comparison.
  return Fixture::message_header(message_number, from, to, subject, first_block, last_block, 0x7f);
}

// Takes the length byte apart from the text, so that the two can disagree: block(2, "okay") counts
// two of four letters, block(20, "cut short") claims 20 over nine. The arguments go to text_block
// in the opposite order.
Record block(std::uint8_t length, std::string_view area) {
  return Fixture::text_block(area, length);
}
// The length byte follows from the text here, trailing marks included. Zero bytes inside survive
// if the caller passes a string with its own length, such as a literal with the s suffix.
Record block(std::string_view text) { return Fixture::text_block(text); }

// The header record n = 0 and everything a zero header shows: block 0 only.
const std::string kZeroMessage = shown_header(" 0", "", "", "") + line("");

// The answer is taken as a signed 16-bit number after wrapping: 65537 - 65536 = 1 selects the
// first record, 32768 - 65536 = -32768 selects none. Every answer that reaches no record shows the
// same zero message and still ends with status 0.
TEST(Postview, ShowsTheHeaderTheAnswerSelects) {
  const std::string from40 = "Forty bytes of sender, every one of them";
  const std::string subject50 = "A subject of exactly fifty bytes, no more, no less";
  Record second = header(-7, from40, "not shown", subject50, 3, 3);
  // Length 255 is more than the sender field holds, so the row expects just the 40 bytes of
  // from40. Length 0 hides the recipient although its bytes are filled in.
  second.byte(Fixture::kFromLengthOffset, 255).byte(Fixture::kToLengthOffset, 0);
  // Records count from 1 in this order. The third has its first block behind its last, so no text
  // line follows its header; the fourth names block 0, which shows one empty line. The s suffix
  // keeps the sender's bytes after the embedded zero.
  const std::string headers = Fixture::records({
      header(42, "Sysop", "All", "Welcome", 1, 2),
      second,
      header(INT32_MIN, "A\0B\r\nC"s, "x", "", 2, 1),
      header(INT32_MAX, "Max", "Min", "\x01 \xff", 0, 0),
  });
  // The first header shows blocks 1 and 2 and the second block 3, so the text lines also tell
  // which header was selected.
  const std::string text = Fixture::records({block("Hello"), block("World"), block("third")});
  // Of a fifth header only the first 150 bytes are on disk: the subject is
  // cut after 38 of its 45 bytes, and the message number is missing.
  const std::string cut =
      header(99, "Cut", "Short", "Subject of 45 bytes, cut off after 38 of them", 1, 1)
          .data()
          .substr(0, 150);

  // Shared by the rows whose answers all come down to record 1. A number that is not negative is
  // shown with a blank where the minus sign would stand, hence " 42" here but "-7" for the second
  // record.
  const std::string first =
      shown_header(" 42", "Sysop", "All", "Welcome") + line("Hello") + line("World");
  struct Case {
    const char* name;
    std::string headers;
    // The answer as raw bytes, line end included, since both "\r\n" and "\n" must be accepted.
    std::string input;
    std::string expected;
  } cases[] = {
      {"first record", headers, "1\r\n", first},
      {"second record", headers, "2\n", shown_header("-7", from40, "", subject50) + line("third")},
      {"smallest message number, reversed blocks", headers, "3\n",
       shown_header("-2147483648", "A\0B\r\nC"s, "x", "")},
      {"largest message number, block 0", headers, "4\n",
       shown_header(" 2147483647", "Max", "Min", "\x01 \xff") + line("")},
      {"blank before the digits", headers, " 1\n", first},
      {"digits then letters", headers, "1abc\n", first},
      {"65537 wraps to 1", headers, "65537\n", first},
      {"cut-short last record", headers + cut, "5\n",
       shown_header(" 0", "Cut", "Short", "Subject of 45 bytes, cut off after 38 \0\0\0\0\0\0\0"s) +
           line("Hello")},
      {"record 0", headers, "0\n", kZeroMessage},
      {"negative record", headers, "-1\n", kZeroMessage},
      {"32768 wraps to -32768", headers, "32768\n", kZeroMessage},
      {"beyond the last record", headers, "5\n", kZeroMessage},
      {"not a number", headers, "abc\n", kZeroMessage},
      {"empty answer", headers, "\n", kZeroMessage},
      {"no line end at all", headers, "", kZeroMessage},
      {"empty header file", "", "1\n", kZeroMessage},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture::Board board;
    board.file("messages/1.MES", c.headers).file("messages/1.TX", text);
    // The braces hold the expected exit status first, then the whole output, dialogue included,
    // compared as bytes.
    ToolRun::expect_run("postview", board, c.input, {0, c.expected});
  }
}

// A counted field shows at most its capacity, whatever its length byte says:
// the byte behind the subject's 50 is never shown.
TEST(Postview, ShowsAtMostFiftyBytesOfTheSubject) {
  const std::string subject50 = "Fifty bytes of subject, and the byte behind is 7f!";
  // The text must fill the field to its last byte; a shorter one would not bring the output up to
  // the limit under test.
  ASSERT_EQ(subject50.size(), 50u);
  // 51 is the first length past the capacity and 255 the largest a byte can hold.
  for (int length : {51, 255}) {
    SCOPED_TRACE(testing::Message() << "length byte " << length);
    Fixture::Board board;
    // The range 1 to 0 is reversed, so no text line follows the header and an empty text file is
    // enough.
    board.file("messages/1.MES",
               header(4, "f", "t", subject50, 1, 0)
                   .byte(Fixture::kSubjectLengthOffset, static_cast<std::uint8_t>(length)));
    board.file("messages/1.TX", "");
    ToolRun::expect_run("postview", board, "1\n", {0, shown_header(" 4", "f", "t", subject50)});
  }
}

// Marks (\x01) are taken off the end of the counted text and their number is the second argument
// of line(): length 3 over "ab\x01\x01\x01" counts "ab\x01", giving line("ab", 1). From length 128
// on, all 127 text bytes are shown with their marks left in place.
TEST(Postview, ShowsEachBlockOfTheRangeAsOneLine) {
  std::string area127;
  for (int i = 0; i < 127; ++i) area127 += static_cast<char>('a' + i % 26);
  // Two marks replace the last two letters, so the area stays 127 bytes long and the marks sit
  // exactly at its end.
  const std::string ends_in_marks = area127.substr(0, 125) + "\x01\x01";
  struct Case {
    const char* name;
    // Both ends belong to the range. A number outside the file, zero and negatives included, still
    // gives an empty line: -1 to 1 shows two empty lines and then block 1. A range ending at
    // INT32_MAX must stop there, without counting past the largest value.
    std::int32_t first_block, last_block;
    std::string text;      // contents of the text file
    std::string expected;  // the lines after the header
  } cases[] = {
      {"length byte 0", 1, 1, block(0, "ignored").data(), line("")},
      {"length byte 127", 1, 1, block(127, area127).data(), line(area127)},
      {"length byte 127, trailing marks", 1, 1, block(127, ends_in_marks).data(),
       line(area127.substr(0, 125), 2)},
      {"length byte 128 keeps the marks", 1, 1, block(128, ends_in_marks).data(),
       line(ends_in_marks)},
      {"length byte 200 keeps the marks", 1, 1, block(200, ends_in_marks).data(),
       line(ends_in_marks)},
      {"two trailing marks", 1, 1, block(5, "abc\x01\x01").data(), line("abc", 2)},
      {"marks only", 1, 1, block(3, "\x01\x01\x01").data(), line("", 3)},
      {"a mark inside stays", 1, 1, block("a\x01z").data(), line("a\x01z")},
      {"marks behind the length are ignored", 1, 1, block(3, "ab\x01\x01\x01").data(),
       line("ab", 1)},
      {"control bytes unchanged", 1, 1, block("a\0\r\n\x1a\xff"s).data(), line("a\0\r\n\x1a\xff"s)},
      {"bytes behind the length are ignored", 1, 1, block(2, "okay").data(), line("ok")},
      {"several blocks in order", 1, 3,
       Fixture::records({block("one\x01"), block("two"), block("three\x01\x01")}),
       line("one", 1) + line("two") + line("three", 2)},
      {"a range inside the file", 2, 3,
       Fixture::records({block("one"), block("two"), block("three"), block("four")}),
       line("two") + line("three")},
      {"block 5 alone", 5, 5,
       Fixture::records({block("1"), block("2"), block("3"), block("4"), block("5"), block("6")}),
       line("5")},
      {"reversed range", 3, 2, Fixture::records({block("one"), block("two"), block("three")}), ""},
      {"block 0 alone", 0, 0, block("one").data(), line("")},
      {"from -1", -1, 1, block("one").data(), line("") + line("") + line("one")},
      {"up to the largest number", INT32_MAX - 1, INT32_MAX, block("one").data(),
       line("") + line("")},
      {"the largest number alone", INT32_MAX, INT32_MAX, block("one").data(), line("")},
      {"largest to smallest", INT32_MAX, INT32_MIN, block("one").data(), ""},
      {"from the smallest number", INT32_MIN, INT32_MIN + 1, block("one").data(),
       line("") + line("")},
      {"empty text file", 1, 2, "", line("") + line("")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture::Board board;
    board.file("messages/1.MES", header(1, "f", "t", "s", c.first_block, c.last_block))
        .file("messages/1.TX", c.text);
    ToolRun::expect_run("postview", board, "1\n",
                        {0, shown_header(" 1", "f", "t", "s") + c.expected});
  }
}

// Bytes missing on disk must come out as zeros, not as what the previous block left behind. Block
// 2 claims 20 bytes and has 9, so 20 - 9 = 11 zeros follow its text; block 3 has no length byte at
// all and shows an empty line.
TEST(Postview, ShowsNothingOfAnEarlierBlockAgain) {
  // Block 1 fills the whole buffer with marks and letters, ending in one
  // mark; block 2 is cut short after its length byte (20) and 9 text bytes.
  std::string marks_and_letters;
  // Even positions get a mark and odd ones an X. The last position, 126, is even and 125 is not,
  // so exactly one mark trails: the expected line is the first 126 bytes and a count of 1.
  for (int i = 0; i < 127; ++i) marks_and_letters += i % 2 == 0 ? '\x01' : 'X';
  const std::string full = block(127, marks_and_letters).data();
  // Ten bytes are the length byte and the nine letters of "cut short".
  const std::string cut = block(20, "cut short").data().substr(0, 10);
  struct Case {
    const char* name;
    std::int32_t first_block, last_block;
    std::string expected;  // the lines after the header
  } cases[] = {
      {"beyond the end after a read", 1, 3,
       line(marks_and_letters.substr(0, 126), 1) + line("cut short" + std::string(11, '\0')) +
           line("")},
      {"partly beyond the end after a read", 1, 2,
       line(marks_and_letters.substr(0, 126), 1) + line("cut short" + std::string(11, '\0'))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture::Board board;
    board.file("messages/1.MES", header(1, "f", "t", "s", c.first_block, c.last_block))
        .file("messages/1.TX", full + cut);
    ToolRun::expect_run("postview", board, "1\n",
                        {0, shown_header(" 1", "f", "t", "s") + c.expected});
  }
}

// The blocks on both sides of byte 2^32 of a sparse text file are shown as
// they lie, on a 32-bit host too.
TEST(Postview, ShowsTheBlocksBeyondFourGibibytes) {
  // Block n starts at byte (n - 1) * 128. Block 33554433 therefore starts at 33554432 * 128 =
  // 2^32, with one shown block just below that byte and one just above.
  constexpr std::uint64_t kBlockLength = 128;
  Fixture::Board board;
  board.file("messages/1.MES", header(9, "Far", "Away", "Blocks beyond 4 GiB", 33554432, 33554434));
  board.file("messages/1.TX", block("block 1").data());
  for (std::uint32_t number : {33554432u, 33554433u, 33554434u}) {
    // Writing at an offset leaves a hole after block 1, so the file is large in length only. Block
    // 1 has a text of its own, which would show up if a 32-bit position wrapped 2^32 to 0.
    board.file_at("messages/1.TX", (number - 1) * kBlockLength,
                  block("block " + std::to_string(number)).data());
  }
  // Must be taken before the run, as it is the value the size is compared with afterwards.
  const std::uint64_t size = std::filesystem::file_size(board.path("messages/1.TX"));

  // The empty third member means that no file is created; the fourth names the one check left out,
  // with its reason.
  ToolRun::expect_run(
      "postview", board, "1\r\n",
      {0,
       shown_header(" 9", "Far", "Away", "Blocks beyond 4 GiB") + line("block 33554432") +
           line("block 33554433") + line("block 33554434"),
       {},
       {{ToolRun::Rule::board_unchanged, "a snapshot would hold the hole's gigabytes in memory"}}});
  // In the snapshot's place: the witness saw no write, and the size stands.
  EXPECT_EQ(std::filesystem::file_size(board.path("messages/1.TX")), size);
}

// The run ends before any dialogue is written, unlike the next test, where the header file exists
// and the dialogue appears. A text file alone does not help.
TEST(Postview, WithoutTheHeaderFilePrintsNothingAndEndsWithStatusOne) {
  // A row gives its name, files, input and expected outcome. The optional function then prepares
  // what a list of files cannot express, here an empty directory.
  ToolRun::expect_rows(
      "postview",
      {
          {"empty messages directory",
           {},
           "1\n",
           {1, ""},
           [](Fixture::Board& b) { b.directory("messages"); }},
          {"only the text file", {{"messages/1.TX", block("one").data()}}, "1\n", {1, ""}},
          {"messages is a file", {{"messages", "x"}}, "1\n", {1, ""}},
      });
}

// A header file that exists but cannot be opened ends the run after the
// answer, with nothing more written and the missing text file not created.
TEST(Postview, AHeaderFileThatCannotBeOpenedEndsTheRunAfterTheAnswer) {
  // Mode 0 takes away every permission, but a superuser can open the file all the same, so both
  // rows also carry unprivileged().
  auto unreadable = [](Fixture::Board& b) { b.mode("messages/1.MES", 0); };
  ToolRun::expect_rows("postview", {
                                       {"unreadable, the text file there",
                                        {{"messages/1.MES", header(5, "f", "t", "s", 1, 1).data()},
                                         {"messages/1.TX", block("one").data()}},
                                        "1\n",
                                        {1, kDialogue},
                                        unreadable,
                                        ToolRun::unprivileged()},
                                       {"unreadable, the text file missing",
                                        {{"messages/1.MES", header(5, "f", "t", "s", 1, 1).data()}},
                                        "1\n",
                                        {1, kDialogue},
                                        unreadable,
                                        ToolRun::unprivileged()},
                                   });
}

// The directory is in upper case, so the new file must appear inside it and not in a second
// directory spelled "messages".
TEST(Postview, CreatesAMissingTextFileAndFindsItNextTime) {
  Fixture::Board board;
  board.file("MESSAGES/1.MES", header(3, "f", "t", "s", 1, 2));
  const std::string expected = shown_header(" 3", "f", "t", "s") + line("") + line("");
  // The new text file is empty, so blocks 1 and 2 each show an empty line. The third member names
  // the file this run must create.
  ToolRun::expect_run("postview", board, "1\n", {0, expected, {"MESSAGES/1.TX"}});
  // Runs on the same board on purpose: the output is the same, but no created file is listed, so
  // the one from the first run must be found.
  ToolRun::expect_run("postview", board, "1\n", {0, expected});
}

// Directory and file names match in any letter case, each part on its own, as the mixed row shows
// with "Messages", "1.Mes" and "1.tX".
TEST(Postview, FindsBothFilesTheirPathsName) {
  // With no write permission on the files or their directory, the run succeeds only if the tool
  // can do without write access and has no need to create anything there.
  auto read_only = [](Fixture::Board& b) {
    b.mode("messages/1.MES", 0444).mode("messages/1.TX", 0444).mode("messages", 0555);
  };
  ToolRun::expect_rows(
      "postview",
      {
          {"read-only files in a read-only directory",
           {{"messages/1.MES", header(5, "Reader", "Writer", "Read only", 1, 1).data()},
            {"messages/1.TX", block("still shown").data()}},
           "1\n",
           {0, shown_header(" 5", "Reader", "Writer", "Read only") + line("still shown")},
           read_only,
           ToolRun::unprivileged()},
          {"both in upper case",
           {{"MESSAGES/1.MES", header(6, "f", "t", "s", 1, 1).data()},
            {"MESSAGES/1.TX", block("found").data()}},
           "1\n",
           {0, shown_header(" 6", "f", "t", "s") + line("found")}},
          {"both in lower case",
           {{"messages/1.mes", header(6, "f", "t", "s", 1, 1).data()},
            {"messages/1.tx", block("found").data()}},
           "1\n",
           {0, shown_header(" 6", "f", "t", "s") + line("found")}},
          {"mixed cases",
           {{"Messages/1.Mes", header(6, "f", "t", "s", 1, 1).data()},
            {"Messages/1.tX", block("found").data()}},
           "1\n",
           {0, shown_header(" 6", "f", "t", "s") + line("found")}},
      });
}

}  // namespace
