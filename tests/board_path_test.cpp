// The board-path rule as BoardPath gives it: which entry each component of a
// tool's path names, and what a lookup reports that it met on the way.
#include "board_path.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "board_directory.h"
#include "byte_assertions.h"
#include "host.h"
#include "skips.h"

namespace {

using PathMappingTest = InBoardDirectory;
using BoardPathReportTest = InBoardDirectory;
using BoardPathReportDeathTest = InBoardDirectory;

using Platform::EntryKind;

// The first bytes of the file `path` names, up to a NUL, or "(none)" when
// BoardPath opens no file.
std::string content_of(const char* path) {
  Platform::Handle handle = BoardPath::open(TextValue(path), BoardPath::WhenMissing::fail);
  if (handle < 0) return "(none)";
  std::array<std::uint8_t, 16> buffer{};
  Platform::read_at(handle, buffer.data(), buffer.size() - 1, 0);
  Platform::close(handle);
  return reinterpret_cast<const char*>(buffer.data());
}

TEST_F(PathMappingTest, ComponentsMatchTheFirstFoldedNameInByteOrder) {
  board_.file("MESSAGES/1.MES", "upper")
      .file("Areas/farea1.bbs", "areas")
      .file("Areas/FAREA1.BBS", "areas upper")
      .file("both/x", "lower dir")
      .file("BOTH/x", "upper dir")
      .file("fold/aB", "aB")
      .file("fold/Ab", "Ab")
      .file("fold/AB", "AB");
  struct Case {
    const char* path;
    const char* content;  // nullptr: not found
  } cases[] = {
      {"messages\\1.MES", "upper"},
      {"messages\\1.mes", "upper"},
      {"MeSsAgEs\\1.MeS", "upper"},
      // "FAREA1.BBS" sorts before "farea1.bbs", whichever spelling asks.
      {"areas\\farea1.bbs", "areas upper"},
      {"areas\\FAREA1.BBS", "areas upper"},
      {"areas\\Farea1.bbs", "areas upper"},
      {"both\\x", "upper dir"},
      {"BOTH\\x", "upper dir"},
      {"Both\\x", "upper dir"},
      {"fold\\ab", "AB"},  // first of AB, Ab, aB in byte order
      {"fold\\Ab", "AB"},
      {"messages\\1.MES\\x", nullptr},
      {"messages/1.MES", nullptr},
      {"MESSAGES\\1.ME", nullptr},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BoardPath::names_file(TextValue(c.path)), c.content != nullptr) << c.path;
    EXPECT_EQ(content_of(c.path), c.content != nullptr ? c.content : "(none)") << c.path;
  }
}

// Only the letters A-Z and a-z fold, and every byte of a name takes part:
// bytes that differ by 32 elsewhere never match, nor does a name that
// differs only in its last byte.
TEST_F(PathMappingTest, FoldingTouchesAsciiLettersOnlyAndComparesEveryByte) {
  board_.file("dir/[x", "bracket")
      .file("dir/1.USX", "usx")
      .file("dir/@^", "at caret")
      .file("dir/Mixed.Case", "letters");
  struct Case {
    const char* path;
    bool found;
  } cases[] = {
      {"dir\\{x", false}, {"dir\\[x", true}, {"dir\\1.usr", false},     {"dir\\1.usx", true},
      {"dir\\`~", false}, {"dir\\@^", true}, {"DIR\\mIXED.cASE", true}, {"dir\\Mixed.Cas", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BoardPath::names_file(TextValue(c.path)), c.found) << c.path;
  }
}

// Bytes above 127 never fold, the upper and lower case of a Latin-1 letter
// included, while the ASCII letters among them still do.
TEST_F(PathMappingTest, BytesAbove127NeverFold) {
  BOARDTOOLS_SKIP_IF(!(Host::holds_name("\xc4") && Host::holds_name("\xe4") &&
                       Host::holds_name("\xe9t\xc9") && Host::holds_name("\xc9t\xe9")),
                     "this host's file names cannot hold these bytes above 127 as they are (on "
                     "Windows the code page of the narrow file calls decides, and under Wine "
                     "also the character set of the Unix locale)");
  board_.file("dir/\xc4", "upper a-umlaut").file("dir/\xe9t\xc9", "accents");
  struct Case {
    const char* path;
    bool found;
  } cases[] = {
      {"dir\\\xe4", false},
      {"dir\\\xc4", true},
      {"dir\\\xc9t\xe9", false},
      {"dir\\\xe9T\xc9", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BoardPath::names_file(TextValue(c.path)), c.found) << c.path;
  }
}

TEST_F(PathMappingTest, LinkedDirectoriesAreFollowedAndCreationUsesTheToolsSpelling) {
  SKIP_ON_WINDOWS("the board holds a symbolic link");
  board_.directory("real").symlink("real", "Messages");
  Platform::Handle handle = BoardPath::open("MESSAGES\\1.TX", BoardPath::WhenMissing::create);
  ASSERT_GE(handle, 0);
  Platform::close(handle);
  EXPECT_TRUE(board_.exists("real/1.TX"));
  // The next lookup finds that file under another case.
  EXPECT_TRUE(BoardPath::names_file("messages\\1.tx"));
}

// Where the watch is no proof, a proof waits out the stamps' granularity as
// their trailing zeros show it, but never less than the floor: a server that
// stamps once per clock tick may show nanoseconds.
TEST(ProofGranularity, ReadFromTheStampsWithAFloor) {
  constexpr std::int64_t kSecond = 1'000'000'000;
  constexpr std::int64_t kFloor = BoardPath::kLeastGranularityWithoutWatch;
  static_assert(kFloor == 50'000'000, "the figure board_path.h states");
  struct Case {
    std::int64_t changed;
    std::int64_t modified;
    std::int64_t granularity;
  } cases[] = {
      {1'700'000'000 * kSecond + 123'456'789, 1'700'000'000 * kSecond + 123'456'789, kFloor},
      {1'700'000'000 * kSecond + 4'000'000, 1'700'000'000 * kSecond + 8'000'000, kFloor},
      {1'700'000'000 * kSecond + 15'625'000, 1'700'000'000 * kSecond + 31'250'000, kFloor},
      {1'700'000'000 * kSecond + 100'000'000, 1'700'000'000 * kSecond + 123'456'789, kSecond / 10},
      // Whole seconds count as two; the coarser of the two stamps counts.
      {1'700'000'000 * kSecond, 1'700'000'000 * kSecond + 1, 2 * kSecond},
      {-5 * kSecond, -5 * kSecond, 2 * kSecond},
  };
  for (const Case& c : cases) {
    Platform::DirectoryStamps stamps{1, 2, c.changed, c.modified};
    EXPECT_EQ(BoardPath::proof_granularity(stamps), c.granularity)
        << c.changed << " " << c.modified;
  }
}

// A step as a line, for comparing whole reports: the component, the directory,
// how it was listed, each match with its kind, and the entry that serves.
std::string line_of(const BoardPath::Step& step) {
  static const char* const kListings[] = {"listed", "unsettled", "unlistable"};
  static const char* const kKinds[] = {"missing", "directory", "regular", "other"};
  std::string line = std::string(step.component) + " in '" + std::string(step.directory) + "' " +
                     kListings[static_cast<int>(step.listing)] + ":";
  for (const BoardPath::Match& match : step.matches) {
    line += " " + std::string(match.name) + "(" + kKinds[static_cast<int>(match.kind)] + ")";
  }
  return line + " -> " + (step.serving.empty() ? "none" : std::string(step.serving));
}

std::vector<std::string> lines_of(const BoardPath::Report& report) {
  std::vector<std::string> lines;
  for (const BoardPath::Step& step : report.steps) lines.push_back(line_of(step));
  return lines;
}

// Every matching entry is reported in byte order with its kind; the least of
// the kind needed serves (a directory inside the path, a regular file at
// its end), and what the path came to is told apart: found, absent, only
// entries of other kinds, or a directory on the way not found.
TEST_F(BoardPathReportTest, ReportsEveryMatchAndWhichServes) {
  SKIP_ON_WINDOWS("names there ignore letter case, and the board holds symbolic links");
  board_.directory("a/1.USR")
      .file("a/1.Usr", "")
      .file("a/1.uSR", "")
      .symlink("nowhere", "a/1.usr")
      .file("a/1.usX", "")
      .directory("b/X")
      .symlink("gone", "b/x")
      .fifo("b/p");
  Fixture::Snapshot before = board_.snapshot();
  const std::string a = "a in '' listed: a(directory) -> a";
  const std::string b = "B in '' listed: b(directory) -> b";
  const std::string spellings =
      " in 'a' listed: 1.USR(directory) 1.Usr(regular) 1.uSR(regular) 1.usr(missing)";
  struct Case {
    const char* path;
    BoardPath::Outcome outcome;
    const char* host_path;
    std::vector<std::string> steps;
  } cases[] = {
      {"a\\1.usr", BoardPath::Outcome::found, "a/1.Usr", {a, "1.usr" + spellings + " -> 1.Usr"}},
      {"a\\1.USR\\new",
       BoardPath::Outcome::absent,
       "a/1.USR/new",
       {a, "1.USR" + spellings + " -> 1.USR", "new in 'a/1.USR' listed: -> none"}},
      {"B\\x",
       BoardPath::Outcome::other_kinds_only,
       "",
       {b, "x in 'b' listed: X(directory) x(missing) -> none"}},
      {"B\\P", BoardPath::Outcome::other_kinds_only, "", {b, "P in 'b' listed: p(other) -> none"}},
      {"a\\missing",
       BoardPath::Outcome::absent,
       "a/missing",
       {a, "missing in 'a' listed: -> none"}},
      {"c\\1.usr", BoardPath::Outcome::unknown, "", {"c in '' listed: -> none"}},
      {"a\\1.usX\\y",
       BoardPath::Outcome::unknown,
       "",
       {a, "1.usX in 'a' listed: 1.usX(regular) -> none"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    BoardPath::Report report = BoardPath::report(TextValue(c.path));
    EXPECT_EQ(report.outcome, c.outcome);
    EXPECT_EQ(report.host_path, c.host_path);
    EXPECT_EQ(lines_of(report), c.steps);
    // The same rule as the opener's.
    EXPECT_EQ(BoardPath::names_file(TextValue(c.path)), c.outcome == BoardPath::Outcome::found);
  }
  EXPECT_TRUE(Unchanged(before, board_.snapshot())) << "a report changed the board";
}

// Checks in this process, which file modes bind, the report on a directory
// that cannot be listed: only the exact name serves there. Exits with status
// 0 when it holds, naming what differed on standard error otherwise.
[[noreturn]] void report_on_an_unlistable_directory() {
  if (!Host::give_up_overriding_modes()) {
    std::fprintf(stderr, "could not give up the privileges that override file modes\n");
    std::exit(2);
  }
  struct Case {
    const char* path;
    BoardPath::Outcome outcome;
    std::string last_step;
  } cases[] = {
      {"Locked\\f", BoardPath::Outcome::found, "f in 'locked' unlistable: -> f"},
      {"locked\\g", BoardPath::Outcome::unknown, "g in 'locked' unlistable: -> none"},
  };
  bool held = true;
  for (const Case& c : cases) {
    BoardPath::Report report = BoardPath::report(TextValue(c.path));
    std::string last = report.steps.empty() ? "" : line_of(report.steps.back());
    if (report.outcome != c.outcome || last != c.last_step || report.steps.size() != 2) {
      std::fprintf(stderr, "%s: %s\n", c.path, last.c_str());
      held = false;
    }
  }
  std::exit(held ? 0 : 1);
}

TEST_F(BoardPathReportDeathTest, AnUnlistableDirectoryServesOnlyTheExactName) {
  SKIP_ON_WINDOWS("the board sets POSIX file modes");
  board_.file("locked/f", "").file("locked/G", "").mode("locked", 0300);
  EXPECT_EXIT(report_on_an_unlistable_directory(), testing::ExitedWithCode(0), "^$");
  board_.mode("locked", 0700);
}

}  // namespace
