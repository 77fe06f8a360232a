// The board check's analyses of file contents, fed in pieces of every size:
// what they find must not depend on where the reads of a file end.
#include "board_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "fixture.h"

namespace {

using namespace std::string_literals;

const std::uint8_t* bytes_of(const std::string& text) {
  return reinterpret_cast<const std::uint8_t*>(text.data());
}

template <typename Findings>
void feed_in_pieces(Findings& findings, const std::string& content, std::size_t piece) {
  for (std::size_t at = 0; at < content.size(); at += piece) {
    findings.feed(bytes_of(content) + at, std::min(piece, content.size() - at));
  }
  findings.finish();
}

const std::size_t kPieces[] = {1, 2, 7, 255, 256, 257, 100000};

TEST(BoardCheck, ListFindingsDoNotDependOnThePieces) {
  const std::string lists[] = {
      Fixture::text_list({"Uploads", "10,C:\\UP", "Games", "20,C:\\GAMES"}),
      Fixture::text_list({"Uploads", "10,C:\\UP"}, "\n"),
      "a\r\r\nb\r\n\r\nc\n\r" + std::string(40000, 'x') + "\r\n\x1a" + "behind",
      Fixture::text_list({"one", "two", "three"}) + "\x1a",
      "\x1a",
      "",
  };
  for (const std::string& list : lists) {
    SCOPED_TRACE(BoardCheck::shown(list.substr(0, 40)));
    BoardCheck::ListFindings whole;
    feed_in_pieces(whole, list, list.size() + 1);
    for (std::size_t piece : kPieces) {
      SCOPED_TRACE(testing::Message() << "pieces of " << piece);
      BoardCheck::ListFindings pieces;
      feed_in_pieces(pieces, list, piece);
      EXPECT_EQ(pieces.areas(), whole.areas());
      EXPECT_EQ(pieces.lines(), whole.lines());
      EXPECT_EQ(pieces.problems(), whole.problems());
    }
  }
  // CR CR LF ends a line and an empty one; CR LF then an empty line; an LF
  // before a CR stays in its line: five lines, "a", "", "b", "", "c" LF.
  BoardCheck::ListFindings list;
  feed_in_pieces(list, "a\r\r\nb\r\n\r\nc\n\r"s, 1);
  EXPECT_EQ(list.areas(), 2);
  EXPECT_EQ(list.lines(),
            "  1 line end is LF alone, the first in line 5: dirshow ends lines at CR only, so it "
            "reads the lines they end as one\n"
            "  line 5, the name of area 3, has no second line: dirshow ends with status 1 for "
            "area 3\n");
}

TEST(BoardCheck, HeaderFindingsDoNotDependOnThePieces) {
  const std::string headers =
      Fixture::records({Fixture::message_header(1, "a", "b", "c", 1, 2),
                        Fixture::message_header(2, "a", "b", "c", 3, 9),
                        Fixture::message_header(3, "a", "b", "c", -5, 2'000'000)
                            .byte(Fixture::kToLengthOffset, 41)}) +
      Fixture::message_header(4, "a", "b", "c", 1, 4).data().substr(0, 110);
  BoardCheck::HeaderFindings whole(4);
  feed_in_pieces(whole, headers, headers.size());
  EXPECT_EQ(whole.problems(), 3);
  // The header cut short after its first block number reads its last as 0.
  EXPECT_EQ(whole.lines("MESSAGES\\1.TX"),
            "  2 headers, the first header 2, names blocks 5 to 9, beyond block 4, the last of "
            "MESSAGES\\1.TX: postview shows each as an empty line\n"
            "  header 3 names 2000006 blocks, -5 to 2000000, more than a million: postview "
            "writes a line for each\n"
            "  header 3 has the length byte 41 in its to text, longer than its field of 40 "
            "bytes: postview shows the whole field\n");
  for (std::size_t piece : kPieces) {
    SCOPED_TRACE(testing::Message() << "pieces of " << piece);
    BoardCheck::HeaderFindings pieces(4);
    feed_in_pieces(pieces, headers, piece);
    EXPECT_EQ(pieces.lines("MESSAGES\\1.TX"), whole.lines("MESSAGES\\1.TX"));
  }
  // Without the text file's size, no range is held against it.
  BoardCheck::HeaderFindings unknown(-1);
  feed_in_pieces(unknown, headers, 256);
  EXPECT_EQ(unknown.problems(), 2);
}

TEST(BoardCheck, ShowsBytesOutsidePrintableAsciiEscaped) {
  EXPECT_EQ(BoardCheck::shown("MESSAGES"), "MESSAGES");
  EXPECT_EQ(BoardCheck::shown("a\x01\x7f\xff\n b\\"s), "a\\x01\\x7f\\xff\\x0a b\\");
  EXPECT_EQ(BoardCheck::shown("\0"s), "\\x00");
}

}  // namespace
