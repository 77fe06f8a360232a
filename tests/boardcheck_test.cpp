// End-to-end runs of boardcheck in fresh board directories: the whole report
// and the status for each kind of board, its command line, and its streams
// and limits. Every run but those that end with status 2 goes through the
// run-and-check helper, so the witness holds it to creating, writing and
// changing nothing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "expect_run.h"
#include "fixture.h"
#include "host.h"
#include "skips.h"
#include "tool_run.h"

using namespace std::string_literals;
using Fixture::Record;

namespace {

// The board every row starts from: each data file intact and small.
void write_intact_board(Fixture::Board& board) {
  // The counts written here return in kIntactLines: two areas, one header, two text blocks, one
  // listed area and one read mark. A change to either must be made in the other, or the tests
  // built on the intact report fail together.
  board.file("msgareas.bbs", Fixture::records({Fixture::message_area("General", 10, "YNNYNN"),
                                               Fixture::message_area("Local", 20, "NNNNNN")}));
  // The last two arguments are the first and the last block of the message. Blocks 1 to 2 are
  // exactly the two blocks written to 1.TX below, so the header names nothing beyond the text
  // file's end and the intact board has no problem.
  board.file("messages/1.MES", Fixture::message_header(7, "Sysop", "All", "Hello", 1, 2));
  board.file("messages/1.TX",
             Fixture::records({Fixture::text_block("First"), Fixture::text_block("Second")}));
  // An area takes two lines, its name and the line behind it, so these two strings make the one
  // area of the intact report. Lines end in CR LF unless the caller passes another line end.
  board.file("areas/farea1.bbs", Fixture::text_list({"Uploads", "10,C:\\UP"}));
  board.file("messages/1.usr", Fixture::read_mark(42, 'Y', 'N'));
}

// The report's line of each file on the intact board, in report order.
const std::vector<std::string> kIntactLines = {
    "msgareas.bbs: found as msgareas.bbs, 2 records of 68 bytes\n",
    "messages\\1.MES: found as messages/1.MES, 1 record of 256 bytes\n",
    "MESSAGES\\1.TX: found as messages/1.TX, 2 blocks of 128 bytes\n",
    "areas\\farea1.bbs: found as areas/farea1.bbs, 1 area\n",
    "messages\\1.usr: found as messages/1.usr, 1 record of 10 bytes\n",
};
// The values index kIntactLines, so both must keep the same order, which is also the order of the
// report. The enumeration is unscoped because report() counts through it as an int and the rows
// use its names as indexes.
enum File { kAreas, kHeaders, kTexts, kList, kMarks };

// No problem and one problem have wordings of their own; from two on the number is followed by the
// plural.
std::string count_line(int problems) {
  if (problems == 0) return "no problems\n";
  return problems == 1 ? "1 problem\n" : std::to_string(problems) + " problems\n";
}

// The whole report: the intact lines with `changed` ones in their place
// (each a file's line and the problem lines under it), and the count.
std::string report(const std::map<File, std::string>& changed, int problems) {
  // The text is built by walking the files in report order, not the map, so a row needs to name
  // just the files whose lines differ. With an empty map the result is the intact report.
  std::string text;
  for (int file = kAreas; file <= kMarks; ++file) {
    auto found = changed.find(static_cast<File>(file));
    // A changed entry replaces the file's whole part of the report, so it must carry the first
    // line again, any problem lines under it, and the final line break.
    text += found == changed.end() ? kIntactLines[static_cast<std::size_t>(file)] : found->second;
  }
  // The count comes from the caller and is not derived from `changed`: a changed line need not be
  // a problem, as when a file is found under another letter case, and one entry may hold several.
  return text + count_line(problems);
}

// One board and the report expected for it. `options` comes last and has a default, so rows that
// run the tool in the ordinary way leave it out.
struct BoardRow {
  std::string name;
  std::function<void(Fixture::Board&)> make;  // on the intact board
  std::map<File, std::string> changed;
  int problems;
  ToolRun::Options options = {};
};

// Runs boardcheck once for each row and compares the whole output, so a line too many fails as
// surely as a wrong one. The expected status follows from the count: 0 for no problems, 1 for one
// or more.
void expect_reports(const std::vector<BoardRow>& rows) {
  for (const BoardRow& row : rows) {
    SCOPED_TRACE(row.name);
    // Each row gets a board of its own, so the renames and modes of one row cannot reach the next.
    Fixture::Board board;
    write_intact_board(board);
    row.make(board);
    ToolRun::expect_run("boardcheck", board, "",
                        {row.problems == 0 ? 0 : 1, report(row.changed, row.problems)},
                        row.options);
  }
}

// These phrases stand in the middle of report lines, so they carry no line break and no closing
// semicolon; whoever joins them adds both.
const std::string kNotFoundLine =
    "boardshow writes \"msgareas.bbs File Not Found.\" and ends with status 1";
// Shared by the three files whose last record or block can be cut short in the rows below: the
// area file, the text file and the read marks.
const std::string kCutShortToDo =
    "the rest of the file is lost to the tools: restore it from a backup, or let them show zeros";
// Used where something other than a regular file has the name. The advice for a missing file is
// worded differently.
const std::string kPutInPlace = "put the file in its place, from a backup";
// The note on a directory that holds none of the five files.
std::string not_a_board_note(const std::string& directory) {
  // Unlike the phrases above, the note is a complete line with its own line break. It is not
  // counted as a problem.
  return "note: none of the five files is found: " + directory +
         " does not look like a board's home directory; check that it is the directory that "
         "holds msgareas.bbs and the directories messages and areas, and give that one\n";
}
// The lines of a directory that holds none of the five files, the note
// naming it as `directory`; four problems.
std::map<File, std::string> none_found(const std::string& directory) {
  // Four of the five missing files count. The text file does not, because postview stops at the
  // missing header file before it would reach the text. The lines give no advice of their own, as
  // the note does that once for all of them, and it is joined to the last file's entry so that it
  // comes just before the count.
  return {{kAreas, "msgareas.bbs: missing: " + kNotFoundLine + "\n"},
          {kHeaders,
           "messages\\1.MES: missing: no directory matches messages in the checked directory; "
           "postview ends with status 1, writing nothing\n"},
          {kTexts,
           "MESSAGES\\1.TX: missing: no directory matches MESSAGES in the checked directory; "
           "postview does not reach it: messages\\1.MES is missing\n"},
          {kList,
           "areas\\farea1.bbs: missing: no directory matches areas in the checked directory; "
           "dirshow ends with status 1, writing nothing\n"},
          {kMarks,
           "messages\\1.usr: missing: no directory matches messages in the checked directory; "
           "markshow ends with status 1 after the answer\n" +
               not_a_board_note(directory)}};
}
// A missing read mark file is mended by markshow itself, which creates it, so the advice differs
// from that for the other files. The line still counts as a problem.
const std::string kMarksCreatedToDo =
    "nothing to do, unless its read marks are wanted: then restore it from a backup";

// The counts in the rows follow two rules. The state of the text file counts only if postview
// would reach it, so with the header file missing or no regular file, a bad 1.TX adds nothing. A
// line in parentheses points to a cause told elsewhere and adds nothing either. With both
// messages/ and MESSAGES/ present, the missing headers, the doubled directory and the missing read
// marks make 3.
TEST(Boardcheck, ReportsEachDataFileAsTheToolsMeetIt) {
  // Longer than the 32767 bytes a text value holds, so the list row below that uses it must report
  // the excess.
  std::string long_line(40000, 'n');
  expect_reports({
      {"intact", [](Fixture::Board&) {}, {}, 0},
      {"names in other letter cases",
       [](Fixture::Board& b) {
         // The directory is renamed first, so the renames after it must use its new name. The
         // report keeps the tools' spelling on the left of each line and shows the entry really
         // found on the right.
         b.rename("msgareas.bbs", "MsgAreas.BBS").rename("messages", "MESSAGES");
         b.rename("MESSAGES/1.MES", "MESSAGES/1.mes").rename("areas", "Areas");
         b.rename("Areas/farea1.bbs", "Areas/FAREA1.BBS");
       },
       {{kAreas, "msgareas.bbs: found as MsgAreas.BBS, 2 records of 68 bytes\n"},
        {kHeaders, "messages\\1.MES: found as MESSAGES/1.mes, 1 record of 256 bytes\n"},
        {kTexts, "MESSAGES\\1.TX: found as MESSAGES/1.TX, 2 blocks of 128 bytes\n"},
        {kList, "areas\\farea1.bbs: found as Areas/FAREA1.BBS, 1 area\n"},
        {kMarks, "messages\\1.usr: found as MESSAGES/1.usr, 1 record of 10 bytes\n"}},
       0},
      {"messages/ and MESSAGES/, the files in messages/ only",
       [](Fixture::Board& b) { b.file("MESSAGES/x", ""); },
       {{kHeaders,
         "messages\\1.MES: missing: postview ends with status 1, writing nothing; if it lies in "
         "a spelling passed over above, merge that one in; else restore it from a backup\n"
         "  several entries match messages in the checked directory: MESSAGES serves; "
         "passed over: messages (a directory); the tools use MESSAGES: merge the other into it, "
         "or remove the one not meant\n"},
        {kTexts,
         "MESSAGES\\1.TX: missing: postview does not reach it: messages\\1.MES is missing\n"
         "  (several entries match MESSAGES in the checked directory: as under "
         "messages\\1.MES)\n"},
        {kMarks,
         "messages\\1.usr: missing: markshow creates it, empty, as MESSAGES/1.usr, and shows "
         "the zero record; if it lies in a spelling passed over above, merge that one in; "
         "else " +
             kMarksCreatedToDo +
             "\n"
             "  (several entries match messages in the checked directory: as under "
             "messages\\1.MES)\n"}},
       3},
      {"an empty messages/ beside MESSAGES/, which holds the files",
       [](Fixture::Board& b) { b.rename("messages", "MESSAGES").directory("messages"); },
       {{kHeaders,
         "messages\\1.MES: found as MESSAGES/1.MES, 1 record of 256 bytes\n"
         "  several entries match messages in the checked directory: MESSAGES serves; "
         "passed over: messages (a directory); the tools use MESSAGES: merge the other into it, "
         "or remove the one not meant\n"},
        {kTexts,
         "MESSAGES\\1.TX: found as MESSAGES/1.TX, 2 blocks of 128 bytes\n"
         "  (several entries match MESSAGES in the checked directory: as under "
         "messages\\1.MES)\n"},
        {kMarks,
         "messages\\1.usr: found as MESSAGES/1.usr, 1 record of 10 bytes\n"
         "  (several entries match messages in the checked directory: as under "
         "messages\\1.MES)\n"}},
       1},
      {"1.MES and 1.mes",
       [](Fixture::Board& b) { b.file("messages/1.mes", ""); },
       {{kHeaders, kIntactLines[kHeaders] +
                       "  several entries match 1.MES in messages: 1.MES serves; passed over: "
                       "1.mes (a regular file); the tools read 1.MES: rename or remove the one "
                       "not meant\n"}},
       1},
      {"a half-copied msgareas.bbs",
       [](Fixture::Board& b) {
         // One whole record of 68 bytes and 34 more make 102 bytes: the report counts 1 record and
         // places the end inside record 2.
         b.file("msgareas.bbs", Fixture::records({Fixture::message_area("General", 10, "YNNYNN")}) +
                                    std::string(34, 'x'));
       },
       {{kAreas,
         "msgareas.bbs: found as msgareas.bbs, 1 record of 68 bytes\n"
         "  ends inside record 2: 34 of its 68 bytes are there; boardshow shows them with "
         "zeros behind; " +
             kCutShortToDo + "\n"}},
       1},
      {"a text block cut short and a read mark cut short",
       [](Fixture::Board& b) {
         // The literal is four bytes, 0x05 and "Sec", since S is no hexadecimal digit and so ends
         // the escape. With the whole block before it the file has 128 + 4 bytes, which gives 1
         // block and an end inside block 2.
         b.file("messages/1.TX", Fixture::text_block("First").data() + "\x05Sec"s);
         // Two bytes behind a whole record of 10, so the file ends inside record 2. The header
         // still names blocks 1 to 2 and draws no line of its own, although block 2 of the text
         // file is only partly there.
         b.file("messages/1.usr", Fixture::read_mark(42, 'Y', 'N').data() + "\x01\x02"s);
       },
       {{kTexts,
         "MESSAGES\\1.TX: found as messages/1.TX, 1 block of 128 bytes\n"
         "  ends inside block 2: 4 of its 128 bytes are there; postview shows them with zeros "
         "behind; " +
             kCutShortToDo + "\n"},
        {kMarks,
         "messages\\1.usr: found as messages/1.usr, 1 record of 10 bytes\n"
         "  ends inside record 2: 2 of its 10 bytes are there; markshow shows them with zeros "
         "behind; " +
             kCutShortToDo + "\n"}},
       2},
      {"headers beyond the text file, a million blocks and more, an overlong length byte",
       [](Fixture::Board& b) {
         // Problems of one kind share a line, so four headers give three. Header 1 names blocks 2
         // to 5 and the text file ends at block 2, which leaves 3 to 5 beyond it; header 3 reaches
         // beyond as well, hence "2 headers". Header 3 also passes a million blocks, and header 4
         // claims 51 bytes in a field of 50. Header 2 stays within the text file and is not
         // mentioned.
         b.file("messages/1.MES",
                Fixture::records({Fixture::message_header(1, "a", "b", "c", 2, 5),
                                  Fixture::message_header(2, "a", "b", "c", 1, 2),
                                  Fixture::message_header(3, "a", "b", "c", 1, 2'000'000),
                                  Fixture::message_header(4, "a", "b", "c", 1, 1)
                                      .byte(Fixture::kSubjectLengthOffset, 51)}));
       },
       {{kHeaders,
         "messages\\1.MES: found as messages/1.MES, 4 records of 256 bytes\n"
         "  2 headers, the first header 1, names blocks 3 to 5, beyond block 2, the last of "
         "MESSAGES\\1.TX: postview shows each as an empty line; the two files do not belong "
         "together: restore both from one backup\n"
         "  header 3 names 2000000 blocks, 1 to 2000000, more than a million: postview writes "
         "a line for each; no message is that long, so the header is damaged: restore the file "
         "from a backup\n"
         "  header 4 has the length byte 51 in its subject text, longer than its field of 50 "
         "bytes: postview shows the whole field; the header is damaged: restore the file from "
         "a backup\n"}},
       3},
      {"a list with LF line ends",
       [](Fixture::Board& b) {
         // Without a CR the two lines read as one, so no area is complete and the count is 0. The
         // missing second line follows from the line ends, which is why it stands in parentheses
         // and the row has one problem, not two.
         b.file("areas/farea1.bbs", Fixture::text_list({"Uploads", "10,C:\\UP"}, "\n"));
       },
       {{kList,
         "areas\\farea1.bbs: found as areas/farea1.bbs, 0 areas\n"
         "  2 line ends are LF alone, the first in line 1: dirshow ends lines at CR only, so "
         "it reads the lines they end as one; convert them to CR LF: the list has no CR at "
         "all, so sed -i 's/$/\\r/' areas/farea1.bbs does it\n"
         "  (line 1, the name of area 1, has no second line: dirshow ends with status 1 for "
         "area 1; CR LF line ends mend it)\n"}},
       1},
      {"a list with a long line, an area without its second line and data behind Ctrl-Z",
       [long_line](Fixture::Board& b) {
         b.file("areas/farea1.bbs",
                Fixture::text_list({"Uploads", "10,C:\\UP", long_line}) + "\x1a" + "junk");
       },
       {{kList,
         "areas\\farea1.bbs: found as areas/farea1.bbs, 1 area\n"
         "  line 3, the name of area 2, has no second line: dirshow ends with status 1 for "
         "area 2; add the area's second line, or remove its name\n"
         "  line 3 is 40000 bytes long, more than the 32767 a text value holds: dirshow keeps "
         "the first 32767 bytes of each; shorten it to 32767 bytes or fewer\n"
         "  4 bytes lie behind the end-of-file byte at offset 40021: dirshow reads none of "
         "them; nothing to do, unless they hold areas meant to be shown: then remove the "
         "end-of-file byte\n"}},
       3},
      {"a directory, a dangling link, a device and a FIFO in the files' places",
       [](Fixture::Board& b) {
         // The regular file is moved away first to free its name for the other kind of entry.
         b.rename("msgareas.bbs", "gone").directory("msgareas.bbs");
         b.rename("messages/1.MES", "messages/old").symlink("nowhere", "messages/1.MES");
         // The link leads to something that exists but is no regular file, so it is named by what
         // it leads to, a device, and not as a dangling link. It adds no problem, because postview
         // already stops at the header file.
         b.rename("messages/1.TX", "messages/old.tx").symlink("/dev/null", "messages/1.TX");
         b.rename("areas/farea1.bbs", "areas/old").fifo("areas/farea1.bbs");
       },
       {{kAreas, "msgareas.bbs: not a regular file: msgareas.bbs is a directory; " + kNotFoundLine +
                     "; " + kPutInPlace + "\n"},
        {kHeaders,
         "messages\\1.MES: not a regular file: messages/1.MES is a dangling link; postview "
         "ends with status 1, writing nothing; " +
             kPutInPlace + "\n"},
        {kTexts,
         "MESSAGES\\1.TX: not a regular file: messages/1.TX is a device; postview does not "
         "reach it: messages\\1.MES is not a regular file\n"},
        {kList,
         "areas\\farea1.bbs: not a regular file: areas/farea1.bbs is a FIFO; dirshow ends "
         "with status 1, writing nothing; " +
             kPutInPlace + "\n"}},
       3},
      {"missing files",
       [](Fixture::Board& b) {
         // The new names are far from the old ones, so the report has no similar name to suggest.
         // The header file is still in place here, so postview reaches the text file and its
         // absence counts, unlike in the rows where the headers are missing too.
         b.rename("msgareas.bbs", "old").rename("messages/1.TX", "messages/old");
         b.rename("areas", "lists");
       },
       {{kAreas, "msgareas.bbs: missing: " + kNotFoundLine + "; restore it from a backup\n"},
        {kTexts,
         "MESSAGES\\1.TX: missing: postview creates it, empty, as messages/1.TX, and shows "
         "every block as an empty line; restore it from a backup, or the messages' texts stay "
         "lost\n"},
        {kList,
         "areas\\farea1.bbs: missing: no directory matches areas in the checked directory; "
         "dirshow ends with status 1, writing nothing; restore it from a backup\n"}},
       3},
      {"names one letter off, letter case aside",
       [](Fixture::Board& b) {
         // Each name differs from the wanted one by a single letter once case is ignored:
         // MSGAREA.BBS lacks the S, and msgareas.bbx has x for the last s. Both are offered, since
         // nothing tells which was meant.
         b.rename("msgareas.bbs", "MSGAREA.BBS").file("msgareas.bbx", "");
         // 1.T lacks the X and AREAS5 has one character more; a digit counts as a letter here. For
         // the list it is the directory that goes unmatched, so the advice is to rename that and
         // not farea1.bbs.
         b.rename("messages/1.TX", "messages/1.T").rename("areas", "AREAS5");
       },
       {{kAreas, "msgareas.bbs: missing: " + kNotFoundLine +
                     "; MSGAREA.BBS (a letter missing), msgareas.bbx (a letter changed) are in "
                     "the checked directory: if one of them is the one meant, rename it to "
                     "msgareas.bbs, else restore it from a backup\n"},
        {kTexts,
         "MESSAGES\\1.TX: missing: postview creates it, empty, as messages/1.TX, and shows "
         "every block as an empty line; 1.T (a letter missing) is in messages: if it is the "
         "one meant, rename it to 1.TX, else restore it from a backup\n"},
        {kList,
         "areas\\farea1.bbs: missing: no directory matches areas in the checked directory; "
         "dirshow ends with status 1, writing nothing; AREAS5 (a letter added) is in the "
         "checked directory: if it is the one meant, rename it to areas, else restore it from "
         "a backup\n"}},
       3},
      {"the header file missing: postview reaches no text file",
       [](Fixture::Board& b) { b.rename("messages/1.MES", "messages/old.hdr"); },
       {{kHeaders,
         "messages\\1.MES: missing: postview ends with status 1, writing nothing; restore it "
         "from a backup\n"},
        {kTexts,
         "MESSAGES\\1.TX: found as messages/1.TX, 2 blocks of 128 bytes; postview does not "
         "reach it: messages\\1.MES is missing\n"}},
       1},
      {"the header file and the text file missing",
       [](Fixture::Board& b) {
         // Two files are gone but one problem is counted: the text file's line says that postview
         // does not reach it and gives no advice.
         b.rename("messages/1.MES", "messages/old.hdr").rename("messages/1.TX", "messages/o");
       },
       {{kHeaders,
         "messages\\1.MES: missing: postview ends with status 1, writing nothing; restore it "
         "from a backup\n"},
        {kTexts,
         "MESSAGES\\1.TX: missing: postview does not reach it: messages\\1.MES is "
         "missing\n"}},
       1},
      {"none of the five: the board's parent",
       [](Fixture::Board& b) {
         // The whole board moves one level down, as if the check were started in its parent. The
         // directory must exist before the files can be moved into it. No argument is given, so
         // the note speaks of the working directory.
         b.directory("board").rename("msgareas.bbs", "board/msgareas.bbs");
         b.rename("messages", "board/messages").rename("areas", "board/areas");
       },
       none_found("the working directory"), 4},
  });
}

// File modes hold only for a user other than root, so these run unprivileged.
TEST(Boardcheck, ReportsFilesAndDirectoriesThisUserCannotRead) {
  // The expected text depends on who runs the tests. As root, the board belongs to user 0 and the
  // tool runs as user 65534, so the report adds whose file it is. As an ordinary user, both are
  // the same user and the clause is left out.
  const bool as_root = Host::runs_as_root();
  const std::string whose =
      as_root ? " (messages/1.MES belongs to user 0, the check runs as user 65534)" : "";
  const std::string texts_whose =
      as_root ? " (messages/1.TX belongs to user 0, the check runs as user 65534)" : "";
  expect_reports({
      {"an unreadable header file",
       [](Fixture::Board& b) { b.mode("messages/1.MES", 0); },
       {{kHeaders, "messages\\1.MES: cannot be read: Permission denied" + whose +
                       "; postview ends with status 1 after the answer\n"},
        {kTexts,
         "MESSAGES\\1.TX: found as messages/1.TX, 2 blocks of 128 bytes; postview does not "
         "reach it: messages\\1.MES cannot be read\n"}},
       1,
       ToolRun::unprivileged()},
      {"the header file missing, the text file unreadable: postview reaches neither",
       [](Fixture::Board& b) {
         // The text file is unreadable, yet that is not counted, because the missing header file
         // already keeps postview from it. Its line still gives the reason it cannot be read.
         b.rename("messages/1.MES", "messages/old.hdr").mode("messages/1.TX", 0);
       },
       {{kHeaders,
         "messages\\1.MES: missing: postview ends with status 1, writing nothing; restore it "
         "from a backup\n"},
        {kTexts, "MESSAGES\\1.TX: cannot be read: Permission denied" + texts_whose +
                     "; postview does not reach it: messages\\1.MES is missing\n"}},
       1,
       ToolRun::unprivileged()},
      {"an unlistable directory, the file under another case",
       [](Fixture::Board& b) {
         // Mode 0311 grants search but not listing, to the owner and to others alike, so the row
         // works whether or not the tests run as root. 1.MES and 1.TX still open by their exact
         // names and keep their intact lines; 1.USR could be matched to 1.usr only by listing the
         // directory.
         b.rename("messages/1.usr", "messages/1.USR").mode("messages", 0311);
       },
       {{kMarks,
         "messages\\1.usr: cannot be listed: messages cannot be listed, and no entry of the "
         "exact name 1.usr serves; markshow ends with status 1 after the answer; run the check "
         "and the tools as a user who may list it\n"}},
       1,
       ToolRun::unprivileged()},
  });
}

// A file that a tool would create belongs to whoever runs it: the check run
// as another user than the board's says so.
TEST(Boardcheck, ReportsAFileCreatedUnderAnotherUser) {
  // The row needs two users, one who owns the board and one who runs the check, and only root can
  // set that up.
  SKIP_WHEN_UNPRIVILEGED("the board's files belong to the one user there is");
  // Two problems: the file is missing, and the one markshow would create would belong to the wrong
  // user.
  expect_reports({{"1.usr missing, the board root's",
                   [](Fixture::Board& b) { b.rename("messages/1.usr", "messages/old"); },
                   {{kMarks,
                     "messages\\1.usr: missing: markshow creates it, empty, as messages/1.usr, "
                     "and shows the zero record; " +
                         kMarksCreatedToDo +
                         "\n"
                         "  the file made would belong to user 65534, who runs this check, while "
                         "messages belongs to user 0: run the check and the tools as the board's "
                         "user\n"}},
                   2,
                   ToolRun::unprivileged()}});
}

// A FIFO in any file's place is reported, never opened, so nothing blocks.
TEST(Boardcheck, AFifoInEachFilesPlace) {
  // A FIFO in place of the header file also changes the text file's line, but adds no problem.
  const std::string text_not_reached =
      "MESSAGES\\1.TX: found as messages/1.TX, 2 blocks of 128 bytes; postview does not reach "
      "it: messages\\1.MES is not a regular file\n";
  // `path` is the name on the host, with a slash; the tool's own spelling, which the report shows
  // first, is taken from the intact line instead.
  struct Row {
    File file;
    std::string path;
    std::string effect;
    std::map<File, std::string> also;  // lines of other files that change with it
  } rows[] = {
      {kAreas, "msgareas.bbs", kNotFoundLine, {}},
      {kHeaders,
       "messages/1.MES",
       "postview ends with status 1, writing nothing",
       {{kTexts, text_not_reached}}},
      {kTexts, "messages/1.TX", "postview shows every block as an empty line", {}},
      {kList, "areas/farea1.bbs", "dirshow ends with status 1, writing nothing", {}},
      {kMarks, "messages/1.usr", "markshow ends with status 1 after the answer", {}},
  };
  for (const Row& row : rows) {
    // The tool's spelling is all that stands before the first colon of the intact line:
    // "messages\1.MES: found as ..." gives messages\1.MES. This holds because none of the five
    // paths contains a colon.
    const std::string tool_path =
        kIntactLines[row.file].substr(0, kIntactLines[row.file].find(':'));
    // The lines that change along with the file come first, then the file's own line is added
    // under its own key.
    std::map<File, std::string> changed = row.also;
    changed[row.file] = tool_path + ": not a regular file: " + row.path + " is a FIFO; " +
                        row.effect + "; " + kPutInPlace + "\n";
    // A table of one row, so the test shares the board, the run and the comparison with the tests
    // above. The lambda may hold `row` by reference, since it is called before expect_reports
    // returns.
    expect_reports(
        {{row.path,
          [&row](Fixture::Board& b) { b.rename(row.path, row.path + ".old").fifo(row.path); },
          changed, 1}});
  }
}

TEST(Boardcheck, ChecksTheDirectoryItIsGiven) {
  Fixture::Board board;
  write_intact_board(board);
  // An empty directory beside the files. It does not disturb the intact report, and serves as the
  // target of the last run.
  board.directory("elsewhere");
  ToolRun::Options options;
  // With no standard input, which boardcheck never reads: the case is not
  // kept for another build, whose copy of the board lies elsewhere.
  options.streams.input = ToolRun::Input::closed;
  options.command.arguments = {board.root()};
  // Run in an empty directory of the board: the board itself is checked.
  Fixture::Board empty;
  // The working directory holds no files, so the intact report can only come from the directory
  // named in the argument. Had the argument been passed over, the report would be that of
  // none_found.
  ToolRun::Result result =
      ToolRun::expect_run("boardcheck", empty, "", {0, report({}, 0)}, options);
  EXPECT_EQ(result.errors, "");
  // With "--" in front, the next argument is taken as the directory and the result must be the
  // same.
  options.command.arguments = {"--", board.root()};
  ToolRun::expect_run("boardcheck", empty, "", {0, report({}, 0)}, options);
  // A directory that holds none of the files: the note names it as given.
  options.command.arguments = {board.path("elsewhere")};
  // The path appears in the note just as it was passed, where a run without an argument says "the
  // working directory".
  ToolRun::expect_run("boardcheck", empty, "", {1, report(none_found(board.path("elsewhere")), 4)},
                      options);
}

// A command line it cannot follow ends with status 2 and a message on
// standard error, the board unread.
TEST(Boardcheck, RefusesWhatItCannotCheck) {
  struct Row {
    std::vector<std::string> arguments;
    std::string message;
  } rows[] = {
      {{"-x"}, "boardcheck: unknown option -x\nUsage: boardcheck [DIRECTORY]\n"},
      {{"--verbose"}, "boardcheck: unknown option --verbose\nUsage: boardcheck [DIRECTORY]\n"},
      {{"a", "b"}, "boardcheck: more than one DIRECTORY\nUsage: boardcheck [DIRECTORY]\n"},
      {{"no-such-directory"},
       "boardcheck: cannot enter no-such-directory: No such file or directory\n"},
      {{"msgareas.bbs"}, "boardcheck: cannot enter msgareas.bbs: Not a directory\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::PrintToString(row.arguments));
    Fixture::Board board;
    // The board must be there for the last row: msgareas.bbs exists as a file, so entering it
    // fails with "Not a directory" and not with "No such file or directory".
    write_intact_board(board);
    // These runs go through the plain ToolRun::run, without the helper that checks that nothing
    // changed, so the test takes its own snapshots before and after.
    Fixture::Snapshot before = board.snapshot();
    ToolRun::Options options;
    // Not kept for another build: the host's words for a failure differ.
    options.streams.input = ToolRun::Input::closed;
    options.command.arguments = row.arguments;
    ToolRun::Result result = ToolRun::run("boardcheck", board.root(), "", options);
    EXPECT_EQ(result.exit_status, 2);
    // Status and signal are checked apart, so a run that was killed cannot pass for one that
    // refused its arguments.
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(result.errors, row.message);
    EXPECT_TRUE(before == board.snapshot());
  }
}

// No check looks at the bytes of MESSAGES\1.TX, a file of any length: the
// witness, made to record reads too (by a fault it would inject only at the
// 65535th, the last it can name), sees the file opened only to take its size,
// and never read.
TEST(Boardcheck, TakesOnlyTheSizeOfTheTextFile) {
  // The test reads the witness's record of system calls line by line, follows which descriptors
  // stand for messages/1.TX from open to close, and counts the reads made through them.
  Fixture::Board board;
  write_intact_board(board);
  ToolRun::Options options;
  // Both calls are named because a file can be read through either. If only one were recorded,
  // reads through the other would go unseen.
  options.witness.injected_fault = "read:when=65535:error=EIO pread64:when=65535:error=EIO";
  ToolRun::Result result =
      ToolRun::expect_run("boardcheck", board, "", {0, report({}, 0)}, options);
  // Kept as text, just as the record writes them, so they can be compared with a call's first
  // argument without converting either.
  std::set<std::string> descriptors;  // of messages/1.TX, while open
  int opens = 0;
  int reads = 0;
  std::istringstream record(result.file_operations);
  for (std::string line; std::getline(record, line);) {
    // The process id, padded with blanks, then the call.
    std::size_t call = line.find_first_not_of(' ', line.find(' '));
    std::size_t open = line.find('(', call);
    // Lines without a call, such as the one that tells of a process's end, are passed over. The
    // test must come before the substr calls below, which throw on a start position of npos.
    if (call == std::string::npos || open == std::string::npos) continue;
    std::string name = line.substr(call, open - call);
    // The first argument ends at a comma or, in a call with a single argument, at the closing
    // parenthesis: both "read(3, ..." and "close(3)" give "3".
    std::string first = line.substr(open + 1, line.find_first_of(",)", open) - open - 1);
    // The search runs from the end of the line, because a quoted argument may itself contain " =
    // ", while the result comes last.
    std::size_t result_at = line.rfind(" = ");
    if (name.starts_with("open") && line.find("\"messages/1.TX\"") != std::string::npos &&
        result_at != std::string::npos) {
      ++opens;
      // The result runs from behind " = " to the next blank. With no blank left, find gives npos
      // and the length becomes very large, which substr cuts down to the end of the line.
      descriptors.insert(line.substr(result_at + 3, line.find(' ', result_at + 3) - result_at - 3));
    } else if ((name == "read" || name == "pread64") && descriptors.contains(first)) {
      ++reads;
    } else if (name == "close") {
      // The system hands out a closed number again at the next open. Left in the set, it would
      // make the reads of another file count as reads of the text file.
      descriptors.erase(first);
    }
  }
  // Without this the test would also pass if the record were empty or the path were written in
  // another way, since no reads would be found then either.
  EXPECT_GE(opens, 1) << "the witness saw no open of messages/1.TX:\n" << result.file_operations;
  EXPECT_EQ(reads, 0) << result.file_operations;
}

// The board is empty here, and a check of it would end with status 1. Status 0 therefore shows
// that both options are answered without checking the directory.
TEST(Boardcheck, HelpAndVersion) {
  Fixture::Board board;
  ToolRun::Options options;
  options.command.arguments = {"--version"};
  ToolRun::expect_run("boardcheck", board, "",
                      {0, "boardcheck (boardtools) " BOARDTOOLS_VERSION "\n"}, options);
  options.command.arguments = {"--help"};
  // Only the opening line is fixed. The rest of the help may change as long as it still holds the
  // words looked for below.
  ToolRun::Result help = ToolRun::expect_run(
      "boardcheck", board, "",
      {0, ToolRun::ExpectedOutput::starting_with("Usage: boardcheck [DIRECTORY]\n")}, options);
  for (const char* words : {"Exit status: 0 ", "--help", "--version", "messages\\1.usr",
                            "See the manual page boardcheck(1).\n"}) {
    EXPECT_NE(help.output.find(words), std::string::npos) << words;
  }
  EXPECT_EQ(help.output.find("is ignored"), std::string::npos);
}

// Output that refuses bytes ends the run with status 1, by no signal.
TEST(Boardcheck, StandardOutputThatRefusesBytes) {
  // The board is intact, so the status would be 0 if the output were taken; the 1 comes from the
  // failed write alone. The pipe without a reader matters because writing to one raises SIGPIPE,
  // which by default would kill the tool instead of letting it end with a status.
  for (ToolRun::Output output : {ToolRun::Output::closed, ToolRun::Output::full_device,
                                 ToolRun::Output::pipe_without_reader}) {
    SCOPED_TRACE(static_cast<int>(output));
    Fixture::Board board;
    write_intact_board(board);
    ToolRun::Options options;
    options.streams.output = output;
    ToolRun::expect_run("boardcheck", board, "", {1, ""}, options);
  }
}

// A CPU-time limit, reached while a header file of 64 GiB of holes is read
// on a file system that tells no holes (preloaded), ends the run with status
// 1, by no signal, after the line of msgareas.bbs.
TEST(Boardcheck, CpuTimeLimitWhileReadingAHugeFile) {
  const std::string no_holes = BOARDTOOLS_NO_HOLES;
  BOARDTOOLS_SKIP_IF(no_holes.empty(), "no library can be preloaded into this build's tools");
  Fixture::Board board;
  write_intact_board(board);
  // The offset is 64 GiB and the three bytes of "end" follow it; all before them is a hole and
  // takes next to no disk space. The ull is needed because 64 << 30 does not fit an int.
  board.file_at("messages/1.MES", 64ull << 30, "end");
  // With 1 the hard limit falls together with the first figure of the limit, 1 s, and leaves no
  // time between the two; with 30 there are 29 seconds more. The run must end in the same way in
  // both cases.
  for (std::uint64_t hard : {1u, 30u}) {
    SCOPED_TRACE(testing::Message() << "hard limit " << hard << " s");
    ToolRun::Options options;
    // The variables are set through env, so they hold for the tool it starts and not for the test.
    // The second one is for builds with AddressSanitizer, which otherwise refuses to start when
    // another library is loaded ahead of its runtime.
    options.parent.launcher = {"/usr/bin/env", "LD_PRELOAD=" + no_holes,
                               "ASAN_OPTIONS=verify_asan_link_order=0"};
    options.limits.cpu_time_limit = ToolRun::Options::CpuTimeLimit{1, hard};
    // Well above the larger CPU-time limit of 30 s, so a run that keeps computing meets that limit
    // first.
    options.limits.timeout = std::chrono::seconds(60);
    ToolRun::expect_run(
        "boardcheck", board, "",
        {1,
         kIntactLines[kAreas],
         {},
         {{ToolRun::Rule::board_unchanged, "a snapshot would hold the hole's gigabytes"},
          {ToolRun::Rule::witness,
           "the CPU time of the run is the tool's alone only with no "
           "strace in front"}}},
        options);
  }
}

// Whether the file system under `board` tells a file's holes: one byte
// behind a hole of 1 MiB shows the hole at 0.
bool tells_holes(Fixture::Board& board) {
  // The byte is written at offset 1 MiB of a new file, so everything before it is left unwritten.
  board.file_at("probe", 1 << 20, "x");
  int descriptor = ::open(board.path("probe").c_str(), O_RDONLY);
  // SEEK_HOLE from offset 0 gives 0 when the hole is told. A file system that does not tell holes
  // treats the whole file as data and gives its end, 1048577.
  bool told = descriptor >= 0 && ::lseek(descriptor, 0, SEEK_HOLE) == 0;
  if (descriptor >= 0) ::close(descriptor);
  // The caller may go on to use the same board for its test, so the probe must not stay behind.
  std::remove(board.path("probe").c_str());
  return told;
}

// The header with an overlong sender, and the line that reports it as
// header `number`, the only one.
const std::string kOverlongHeader =
    Fixture::message_header(9, "a", "b", "c", 1, 1).byte(Fixture::kFromLengthOffset, 60).data();
// The number is 64 bits wide because the sparse files reach header 4294967296, one more than 32
// bits can hold. The 60 and the 40 are fixed, since they belong to kOverlongHeader.
std::string overlong_line(std::uint64_t number) {
  return "  header " + std::to_string(number) +
         " has the length byte 60 in its from text, longer than its field of 40 bytes: postview "
         "shows the whole field; the header is damaged: restore the file from a backup\n";
}

// A list of one area, 4 KiB long.
const std::string kPageOfList =
    Fixture::text_list({"Uploads", "10,C:\\" + std::string(4096 - 17, 'U')});

// Sparse files, each checked within a second whatever the size of its holes,
// with the report their bytes give: a hole's headers counted, a hole's line
// as long as the hole. The largest header file is 8 EiB, or as large as the
// file system allows (ext4: 16 TiB).
TEST(Boardcheck, SparseFilesAreCheckedByTheirDataAlone) {
  Fixture::Board board;
  BOARDTOOLS_SKIP_IF(!tells_holes(board), "the file system of the test's boards tells no holes");
  constexpr std::uint64_t kHeader = 256;
  // The largest header file of whole headers the file system allows, from 8 EiB down.
  std::uint64_t largest = ((std::uint64_t{1} << 63) / kHeader - 1) * kHeader;
  // The first size is 2^63 - 256, the greatest multiple of 256 that a signed 64-bit file offset
  // can hold. After a failure it is halved and rounded down to whole headers again, so the next
  // try is 2^62 - 256. The rounding matters, as a size that is no multiple of 256 would leave a
  // header cut short and add a problem.
  for (;; largest = largest / 2 / kHeader * kHeader) {
    try {
      Fixture::Board trial;
      // The header is written into the last 256 bytes, which gives the file exactly the size being
      // tried.
      trial.file_at("huge", largest - kHeader, kOverlongHeader);
      break;
    } catch (const std::exception&) {
      // This also ends the loop: once a size of 1 GiB or less has failed, the test stops as failed
      // instead of halving on towards nothing.
      ASSERT_GT(largest, std::uint64_t{1} << 30) << "no sparse file of a GiB can be made";
    }
  }
  struct Row {
    std::string name;
    File file;
    std::uint64_t size;
    std::string line;  // the file's line and its problems
    int problems;
  } rows[] = {
      {"a header file of 1 TiB", kHeaders, std::uint64_t{1} << 40,
       "messages\\1.MES: found as messages/1.MES, 4294967296 records of 256 bytes\n" +
           overlong_line(std::uint64_t{1} << 32),
       1},
      {"a header file of " + std::to_string(largest) + " bytes", kHeaders, largest,
       "messages\\1.MES: found as messages/1.MES, " + std::to_string(largest / kHeader) +
           " records of 256 bytes\n" + overlong_line(largest / kHeader),
       1},
      {"a list of 10 GiB", kList, std::uint64_t{10} << 30,
       "areas\\farea1.bbs: found as areas/farea1.bbs, 1 area\n"
       "  line 3, the name of area 2, has no second line: dirshow ends with status 1 for area "
       "2; add the area's second line, or remove its name\n"
       "  line 3 is " +
           std::to_string((std::uint64_t{10} << 30) - kPageOfList.size()) +
           " bytes long, more than the 32767 a text value holds: dirshow keeps the first 32767 "
           "bytes of each; shorten it to 32767 bytes or fewer\n",
       2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Fixture::Board sparse;
    write_intact_board(sparse);
    if (row.file == kHeaders) {
      // Everything before the last header is a hole that reads as zeros. Those headers are counted
      // as records but draw no problem line.
      sparse.file_at("messages/1.MES", row.size - kHeader, kOverlongHeader);
    } else {
      // The data fills the first 4 KiB, a page or block of every file
      // system that tells holes; the last line is the hole, unended.
      sparse.file("areas/farea1.bbs", kPageOfList);
      // Growing the file this way writes no data. The new part reads as zeros, with no CR among
      // them, so it forms a single line that runs to the end of the file.
      std::filesystem::resize_file(sparse.path("areas/farea1.bbs"), row.size);
    }
    // The clock starts once the board is made, so building the sparse file is not counted. The
    // time does include what expect_run does around the tool.
    auto started = std::chrono::steady_clock::now();
    // Comparing snapshots is waived because they would have to read the holes in full. The witness
    // is not waived and still watches the run.
    ToolRun::expect_run(
        "boardcheck", sparse, "",
        {1,
         report({{row.file, row.line}}, row.problems),
         {},
         {{ToolRun::Rule::board_unchanged, "a snapshot would hold the holes' bytes"}}});
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
  }
}

// A sparse file gives the report that the same bytes give when written out:
// holes that begin and end inside a header, behind a CR, and behind the
// end-of-file byte.
TEST(Boardcheck, ASparseFileReportsAsItsBytes) {
  // The test writes the same pieces to two boards, once with holes between them and once with the
  // zeros written out, and takes the report on the second as the one expected for the first. No
  // report has to be spelled out here.
  Fixture::Board sparse;
  BOARDTOOLS_SKIP_IF(!tells_holes(sparse), "the file system of the test's boards tells no holes");
  struct Piece {
    std::uint64_t offset;
    std::string bytes;
  };
  // The offsets give the header numbers: (1048576 + 768) / 256 = 4099 headers lie before the
  // second piece, so it is header 4100, and 2097152 / 256 = 8192 puts the single byte 0x45, 69
  // against a field of 50, into header 8193. The last piece begins 7 bytes into its header and
  // ends after 97 of its 256 bytes.
  const std::string header = Fixture::message_header(3, "x", "y", "z", 1, 2'000'000).data();
  // Overlong texts in header 4100 and, behind a hole that ends inside it,
  // in header 8193; the last header cut short.
  const std::vector<Piece> headers = {{0, header},
                                      {(1 << 20) + 768, kOverlongHeader},
                                      {(2 << 20) + Fixture::kSubjectLengthOffset, "\x45"},
                                      {(3 << 20) + 7, header.substr(0, 90)}};
  // The first CR is followed by zeros up to 1 MiB, where the LF comes, so the two do not stand
  // side by side. The third piece has an LF alone and ends with the end-of-file byte at offset
  // 2097161; the hole after it and the word "behind" lie past the end of the list.
  const std::vector<Piece> list = {{0, "Area\r"},
                                   {1 << 20, "\n10,C:\\X\r\n"},
                                   {(2 << 20) + 5, "a\nb\r\x1a"},
                                   {4 << 20, "behind"}};
  Fixture::Board dense;
  // Neither board has the other three files. They are missing in both, so their lines are the same
  // in the two reports.
  for (auto [board_path, pieces] :
       {std::pair{"messages/1.MES", &headers}, std::pair{"areas/farea1.bbs", &list}}) {
    std::string bytes;
    for (const Piece& piece : *pieces) {
      sparse.file_at(board_path, piece.offset, piece.bytes);
      // Pads with zeros up to the piece's offset, which is what a hole reads as. The pieces must
      // be in ascending order and must not overlap, since resize would otherwise cut off bytes
      // already there.
      bytes.resize(static_cast<std::size_t>(piece.offset), '\0');
      bytes += piece.bytes;
    }
    dense.file(board_path, bytes);
  }
  ToolRun::Result read = ToolRun::run("boardcheck", dense.root(), "");
  ASSERT_EQ(read.exit_status, 1) << read.errors;
  // Shows that the report taken as the standard really tells of the headers planted above.
  // Otherwise two reports that both passed over them would agree and the test would prove nothing.
  ASSERT_NE(read.output.find("2 headers, the first header 4100,"), std::string::npos)
      << read.output;
  ToolRun::expect_run("boardcheck", sparse, "", {1, read.output});
}

}  // namespace
