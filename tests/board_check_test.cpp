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
      EXPECT_EQ(pieces.lines("l"), whole.lines("l"));
      EXPECT_EQ(pieces.problems(), whole.problems());
    }
  }
  // CR CR LF ends a line and an empty one; CR LF then an empty line; an LF
  // before a CR stays in its line: five lines, "a", "", "b", "", "c" LF. With
  // that LF made a CR LF there would be six, so the name of area 3 without
  // its second line is not counted again.
  BoardCheck::ListFindings list;
  feed_in_pieces(list, "a\r\r\nb\r\n\r\nc\n\r"s, 1);
  EXPECT_EQ(list.areas(), 2);
  EXPECT_EQ(list.lines("l"),
            "  1 line end is LF alone, the first in line 5: dirshow ends lines at CR only, so it "
            "reads the lines they end as one; convert them to CR LF\n"
            "  (line 5, the name of area 3, has no second line: dirshow ends with status 1 for "
            "area 3; CR LF line ends mend it)\n");
  EXPECT_EQ(list.problems(), 1);
}

// The command that mends LF line ends is named only where it is right: no
// CR in the list, nothing behind an end-of-file byte that ends it after an
// LF, and a path that a shell takes as it is. A name without its second
// line that CR LF line ends would mend is not counted again.
TEST(BoardCheck, ListFindingsNameTheCommandThatMendsLineFeeds) {
  const std::string plain =
      "; convert them to CR LF: the list has no CR at all, so sed -i 's/$/\\r/' ";
  const std::string keep_end =
      "; convert them to CR LF: the list has no CR at all, so sed -i '$!s/$/\\r/' ";
  struct Row {
    std::string list;
    std::string path;
    std::string command;  // "" for none
    int problems;
  } rows[] = {
      {"Uploads\n10,C:\\UP\n", "areas/farea1.bbs", plain, 1},
      {"Uploads\n10,C:\\UP", "AREAS/FAREA1.BBS", plain, 1},
      {"Uploads\n10,C:\\UP\n\x1a", "areas/farea1.bbs", keep_end, 1},
      // sed would put a CR behind the end-of-file byte, or beside a CR.
      {"Uploads\n10,C:\\UP\x1a", "areas/farea1.bbs", "", 1},
      {"Uploads\n10,C:\\UP\n\x1aold", "areas/farea1.bbs", "", 2},
      {"Uploads\r\n10,C:\\UP\nGames\r\n20,C:\\G\r\n", "areas/farea1.bbs", "", 1},
      // Three lines by LF: a name without its second line whatever the ends.
      {"Uploads\n10,C:\\UP\nGames\n", "areas/farea1.bbs", plain, 2},
      {"Uploads\n10,C:\\UP\nGames\r\n", "areas/farea1.bbs", "", 2},
      {"Uploads\n10,C:\\UP\r\nGames\r\n20,C:\\G\r\n", "areas/farea1.bbs", "", 1},
      {"Uploads\n10,C:\\UP\n", "my board/areas/farea1.bbs", "", 1},
      {"Uploads\n10,C:\\UP\n", "areas\\farea1.bbs", "", 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(BoardCheck::shown(row.list) + " at " + row.path);
    BoardCheck::ListFindings list;
    feed_in_pieces(list, row.list, 3);
    std::string lines(list.lines(row.path));
    std::string first = lines.substr(0, lines.find('\n'));
    if (row.command.empty()) {
      EXPECT_EQ(first.find("sed"), std::string::npos) << first;
      EXPECT_TRUE(first.ends_with("; convert them to CR LF")) << first;
    } else {
      EXPECT_TRUE(first.ends_with(row.command + row.path + " does it")) << first;
    }
    EXPECT_EQ(list.problems(), row.problems) << lines;
  }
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
            "MESSAGES\\1.TX: postview shows each as an empty line; the two files do not belong "
            "together: restore both from one backup\n"
            "  header 3 names 2000006 blocks, -5 to 2000000, more than a million: postview "
            "writes a line for each; no message is that long, so the header is damaged: "
            "restore the file from a backup\n"
            "  header 3 has the length byte 41 in its to text, longer than its field of 40 "
            "bytes: postview shows the whole field; the header is damaged: restore the file "
            "from a backup\n");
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

// Each header finding at its edge: a range of a million blocks is none and
// one more is; a length byte equal to its field's capacity is none and one
// more is; of several overlong headers the first is named; a header cut short
// at the end of the file is checked too.
TEST(BoardCheck, HeaderFindingsAtTheirEdges) {
  using Fixture::message_header;
  struct Row {
    const char* name;
    std::string headers;
    int problems;
    std::string found;  // a part of the finding's line; "" when none
  } rows[] = {
      {"a million blocks", message_header(1, "a", "b", "c", 1, 1'000'000).data(), 0, ""},
      {"a million blocks and one", message_header(1, "a", "b", "c", 1, 1'000'001).data(), 1,
       "header 1 names 1000001 blocks, 1 to 1000001, more than a million"},
      {"a subject of its field's 50 bytes",
       message_header(1, "a", "b", "c", 1, 1).byte(Fixture::kSubjectLengthOffset, 50).data(), 0,
       ""},
      {"a sender of 41 bytes",
       message_header(1, "a", "b", "c", 1, 1).byte(Fixture::kFromLengthOffset, 41).data(), 1,
       "header 1 has the length byte 41 in its from text"},
      {"two overlong headers",
       Fixture::records(
           {message_header(1, "a", "b", "c", 1, 1),
            message_header(2, "a", "b", "c", 1, 1).byte(Fixture::kToLengthOffset, 41),
            message_header(3, "a", "b", "c", 1, 1).byte(Fixture::kSubjectLengthOffset, 51)}),
       1, "2 headers, the first header 2, has the length byte 41 in its to text"},
      {"a header cut short, its sender of 41 bytes",
       message_header(1, "a", "b", "c", 1, 1).data() + message_header(2, "a", "b", "c", 1, 1)
                                                           .byte(Fixture::kFromLengthOffset, 41)
                                                           .data()
                                                           .substr(0, 100),
       1, "header 2 has the length byte 41 in its from text"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    BoardCheck::HeaderFindings findings(-1);
    feed_in_pieces(findings, row.headers, 256);
    std::string lines = findings.lines("MESSAGES\\1.TX");
    EXPECT_EQ(findings.problems(), row.problems) << lines;
    if (row.found.empty()) {
      EXPECT_EQ(lines, "");
    } else {
      EXPECT_NE(lines.find(row.found), std::string::npos) << lines;
    }
  }
}

// A list line as long as a text value holds is not too long; one byte more is.
TEST(BoardCheck, ListFindingsAtTheLongestLine) {
  for (std::size_t length : {std::size_t{32767}, std::size_t{32768}}) {
    SCOPED_TRACE(length);
    BoardCheck::ListFindings list;
    feed_in_pieces(list, Fixture::text_list({std::string(length, 'n'), "10,C:\\UP"}), 4096);
    std::string lines = list.lines("areas/farea1.bbs");
    if (length == 32767) {
      EXPECT_EQ(list.problems(), 0) << lines;
      EXPECT_EQ(lines, "");
    } else {
      EXPECT_EQ(list.problems(), 1) << lines;
      EXPECT_NE(lines.find("line 1 is 32768 bytes long"), std::string::npos) << lines;
    }
  }
}

TEST(BoardCheck, ShowsBytesOutsidePrintableAsciiEscaped) {
  EXPECT_EQ(BoardCheck::shown("MESSAGES"), "MESSAGES");
  EXPECT_EQ(BoardCheck::shown("a\x01\x7f\xff\n b\\"s), "a\\x01\\x7f\\xff\\x0a b\\");
  EXPECT_EQ(BoardCheck::shown("\0"s), "\\x00");
}

}  // namespace
