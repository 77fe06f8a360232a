#include "record_file.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "board_directory.h"
#include "byte_assertions.h"
#include "file_table.h"
#include "fixture.h"
#include "host.h"
#include "skips.h"
#include "text_file.h"
#include "tool_run.h"

using Fixture::Record;

namespace {

using RecordFileTest = InBoardDirectory;
using RecordFileDeathTest = InBoardDirectory;

template <std::size_t N>
std::string bytes(const std::array<std::uint8_t, N>& buffer) {
  return std::string(reinterpret_cast<const char*>(buffer.data()), N);
}

std::string numbered(std::size_t records, std::size_t length) {
  std::string all;
  for (std::size_t i = 0; i < records * length; ++i) all += static_cast<char>('a' + i / length);
  return all;
}

TEST_F(RecordFileTest, OpenChecksNumberSlotAndLength) {
  board_.file("data.bin", numbered(2, 4));
  struct Case {
    std::int16_t number, length;
    std::int16_t status;
  } refused[] = {
      {0, 4, FileStatus::bad_file_number},
      {16, 4, FileStatus::bad_file_number},
      {-1, 4, FileStatus::bad_file_number},
      {2, 0, FileStatus::invalid_request},
  };
  for (const Case& c : refused) {
    RecordFile::open("data.bin", c.number, c.length);
    EXPECT_EQ(RecordFile::file_error_status(), c.status) << c.number << "/" << c.length;
  }
  RecordFile::open("data.bin", 15, 4);
  EXPECT_EQ(RecordFile::file_error_status(), 0);
  RecordFile::open("data.bin", 15, 1);
  EXPECT_EQ(RecordFile::file_error_status(), FileStatus::file_already_open);
  // The first open stays, with its record length.
  std::array<std::uint8_t, 4> buffer{};
  RecordFile::read_record(15, 2, buffer);
  EXPECT_EQ(RecordFile::file_error_status(), 0);
  EXPECT_EQ(bytes(buffer), "bbbb");
}

TEST_F(RecordFileTest, RecordLengthMinusOneMeans128) {
  board_.file("data.bin", numbered(2, 128));
  RecordFile::open("data.bin", 1, -1);
  std::array<std::uint8_t, 1> buffer{};
  RecordFile::read_record(1, 2, buffer);
  EXPECT_EQ(bytes(buffer), "b");
}

TEST_F(RecordFileTest, ReadRecordPositionsByRecordNumber) {
  // Two and a half records of 256 bytes.
  board_.file("data.bin", numbered(2, 256) + std::string(128, 'c'));
  RecordFile::open("data.bin", 1, 256);
  std::array<std::uint8_t, 256> buffer{};

  RecordFile::read_record(1, 2, buffer);
  EXPECT_EQ(RecordFile::file_error_status(), 0);
  EXPECT_EQ(bytes(buffer), std::string(256, 'b'));

  // A read beyond the end leaves the buffer holding the record before.
  for (std::int32_t outside : {4, 0, -1, -32768, 16777217, INT32_MAX, INT32_MIN}) {
    RecordFile::read_record(1, outside, buffer);
    EXPECT_EQ(RecordFile::file_error_status(), FileStatus::short_read) << outside;
    EXPECT_EQ(bytes(buffer), std::string(256, 'b')) << outside;
  }

  // A record cut short replaces the front only.
  RecordFile::read_record(1, 3, buffer);
  EXPECT_EQ(RecordFile::file_error_status(), FileStatus::short_read);
  EXPECT_EQ(bytes(buffer), std::string(128, 'c') + std::string(128, 'b'));
}

// Records at 2 GiB, at 4 GiB and beyond, in a sparse file: each is read
// where it lies, on a 32-bit host too, where a 32-bit file position would
// wrap record 33554433 onto record 1 and refuse record 16777217.
TEST_F(RecordFileTest, RecordsBeyondFourGibibytesAreReadWhereTheyLie) {
  constexpr std::int16_t kBlock = 128;
  struct Case {
    std::int32_t number;
    char fill;
  } records[] = {
      {1, 'a'},        {16777217, 'm'},  // byte 2^31
      {33554433, 'z'},                   // byte 2^32
      {33554434, 'y'}, {50000000, 'q'},  // beyond 6 GB
  };
  for (const Case& record : records) {
    board_.file_at("1.TX", static_cast<std::uint64_t>(record.number - 1) * kBlock,
                   std::string(kBlock, record.fill));
  }
  RecordFile::open("1.TX", 2, kBlock);
  for (const Case& record : records) {
    std::array<std::uint8_t, kBlock> buffer{};
    RecordFile::read_record(2, record.number, buffer);
    EXPECT_EQ(RecordFile::file_error_status(), 0) << record.number;
    EXPECT_EQ(bytes(buffer), std::string(kBlock, record.fill)) << record.number;
  }
  // A hole reads as zero bytes; the record after the last is missing.
  std::array<std::uint8_t, kBlock> buffer{};
  RecordFile::read_record(2, 33554435, buffer);
  EXPECT_EQ(RecordFile::file_error_status(), 0);
  EXPECT_EQ(bytes(buffer), std::string(kBlock, '\0'));
  RecordFile::read_record(2, 50000001, buffer);
  EXPECT_EQ(RecordFile::file_error_status(), FileStatus::short_read);
}

TEST_F(RecordFileTest, StatusKeepsOnlyTheLatestOperation) {
  RecordFile::open("missing-directory\\x", 1, 10);
  EXPECT_NE(RecordFile::file_error_status(), 0);
  EXPECT_FALSE(RecordFile::file_exists("nothing"));
  EXPECT_EQ(RecordFile::file_error_status(), 0);

  std::array<std::uint8_t, 2> buffer{};
  RecordFile::read_record(3, 1, buffer);
  EXPECT_EQ(RecordFile::file_error_status(), FileStatus::bad_file_number);
  // Closing a number that is not open changes nothing, the status included.
  RecordFile::close({3, 0, 99});
  EXPECT_EQ(RecordFile::file_error_status(), FileStatus::bad_file_number);
}

TEST_F(RecordFileTest, CloseFreesTheNumber) {
  board_.file("a", "AAAA").file("b", "BBBB");
  RecordFile::open("a", 1, 4);
  RecordFile::open("b", 2, 4);
  RecordFile::close({1, 2});
  EXPECT_EQ(RecordFile::file_error_status(), 0);
  std::array<std::uint8_t, 4> buffer{};
  RecordFile::read_record(2, 1, buffer);
  EXPECT_EQ(RecordFile::file_error_status(), FileStatus::bad_file_number);
  EXPECT_EQ(bytes(buffer), std::string(4, '\0'));
  // Free again, so the numbers open anew.
  RecordFile::open("b", 1, 4);
  RecordFile::read_record(1, 1, buffer);
  EXPECT_EQ(bytes(buffer), "BBBB");
}

// What the file numbers 1 to 15 are after a close: "o" open, "-" free.
std::string open_numbers() {
  std::string state;
  std::array<std::uint8_t, 1> buffer{};
  for (std::int16_t number = 1; number <= 15; ++number) {
    RecordFile::read_record(number, 1, buffer);
    state += RecordFile::file_error_status() == FileStatus::bad_file_number ? '-' : 'o';
  }
  return state;
}

// Opens `numbers`, makes the close of `failing` (0: none) fail by closing its host
// handle behind the library's back, closes `list`, and reports whether
// the close failed, which numbers stay open, and whether the failing
// number's slot is free for a new open. Run in a child process, so the
// handle closed behind the back cannot be reused by anyone else.
[[noreturn]] void close_with_one_failure(std::initializer_list<std::int16_t> numbers,
                                         std::int16_t failing,
                                         std::initializer_list<std::int16_t> list) {
  for (std::int16_t number : numbers) RecordFile::open("data.bin", number, 1);
  if (failing != 0) Host::close(FileTable::slot(failing)->handle);
  RecordFile::close(list);
  bool failed = RecordFile::file_error_status() != 0;
  std::string state = open_numbers();
  RecordFile::open("data.bin", failing != 0 ? failing : *numbers.begin(), 1);
  bool reopened = RecordFile::file_error_status() == 0;
  std::fprintf(stderr, "%s %s %s", failed ? "failed" : "succeeded", state.c_str(),
               reopened ? "reopened" : "still-taken");
  std::exit(0);
}

// A list is closed from its last number to its first; the empty list goes
// from 15 down to 1. A failing close stops there, its slot freed (the host
// has released the descriptor), the numbers not reached left open.
TEST_F(RecordFileDeathTest, CloseGoesLastToFirstAndStopsAtAFailure) {
  board_.file("data.bin", "x");
  EXPECT_EXIT(close_with_one_failure({1, 2, 3}, 2, {1, 2, 3}), testing::ExitedWithCode(0),
              "^failed o-------------- reopened$");
  EXPECT_EXIT(close_with_one_failure({1, 2, 3}, 2, {3, 2, 1}), testing::ExitedWithCode(0),
              "^failed --o------------ reopened$");
  EXPECT_EXIT(close_with_one_failure({1, 5, 15}, 5, {}), testing::ExitedWithCode(0),
              "^failed o-------------- reopened$");
  EXPECT_EXIT(close_with_one_failure({3, 7, 9, 12}, 9, {}), testing::ExitedWithCode(0),
              "^failed --o---o-------- reopened$");
  // Without a failure every file goes, the unlisted ones only with the empty list.
  EXPECT_EXIT(close_with_one_failure({1, 2, 3}, 0, {1, 2}), testing::ExitedWithCode(0),
              "^succeeded --o------------ reopened$");
  EXPECT_EXIT(close_with_one_failure({1, 8, 15}, 0, {}), testing::ExitedWithCode(0),
              "^succeeded --------------- reopened$");
}

TEST_F(RecordFileTest, OpenCreatesAMissingFileOnlyInAnExistingDirectory) {
  board_.directory("messages").directory("other");
  RecordFile::open("messages\\1.usr", 1, 10);
  EXPECT_EQ(RecordFile::file_error_status(), 0);
  EXPECT_TRUE(board_.exists("messages/1.usr"));
  EXPECT_EQ(board_.read("messages/1.usr"), "");

  std::array<std::uint8_t, 10> buffer{};
  RecordFile::read_record(1, 1, buffer);
  EXPECT_EQ(RecordFile::file_error_status(), FileStatus::short_read);
  EXPECT_EQ(bytes(buffer), std::string(10, '\0'));

  Fixture::Snapshot before = board_.snapshot();
  struct Case {
    const char* path;
  } refused[] = {
      {"absent\\1.usr"}, {"other\\absent\\1.usr"}, {"messages"}, {"other\\"}, {"other\\a/b"}};
  for (const Case& c : refused) {
    RecordFile::open(TextValue(c.path), 2, 10);
    EXPECT_NE(RecordFile::file_error_status(), 0) << c.path;
    RecordFile::close({2});
  }
  EXPECT_TRUE(Unchanged(before, board_.snapshot()));
}

// An entry that matches but is no regular file fails with a status of its
// own, not the one of a missing file, under every open: the exact name or
// another spelling, a directory or a FIFO.
TEST_F(RecordFileTest, AnEntryOfAnotherKindFailsUnlikeAMissingFile) {
  SKIP_ON_WINDOWS("the board holds a FIFO");
  board_.directory("dir/sub").directory("dir/SUBDIR").fifo("dir/pipe");
  RecordFile::open_existing("dir\\missing", 1, 10);
  const std::int16_t missing = RecordFile::file_error_status();
  ASSERT_NE(missing, 0);
  Fixture::Snapshot before = board_.snapshot();
  struct Case {
    const char* path;
  } others[] = {{"dir\\sub"}, {"dir\\subdir"}, {"dir\\PIPE"}, {"dir\\pipe"}};
  for (const Case& c : others) {
    RecordFile::open(TextValue(c.path), 1, 10);
    std::int16_t by_open = RecordFile::file_error_status();
    RecordFile::open_existing(TextValue(c.path), 1, 10);
    std::int16_t by_open_existing = RecordFile::file_error_status();
    TextFile::open_for_reading(TextValue(c.path), 1);
    std::int16_t by_text_open = RecordFile::file_error_status();
    for (std::int16_t status : {by_open, by_open_existing, by_text_open}) {
      EXPECT_NE(status, 0) << c.path;
      EXPECT_NE(status, missing) << c.path;
    }
    RecordFile::close({1});
  }
  EXPECT_TRUE(Unchanged(before, board_.snapshot()));
}

// A component holding "/" names no entry: it reaches no file through the
// host's own separator, and nothing is created behind it.
TEST_F(RecordFileTest, AComponentHoldingASlashReachesNoHostEntry) {
  board_.file("a/b", "x").directory("a/empty").file("d/a/b", "y").directory("d/a/empty");
  Fixture::Snapshot before = board_.snapshot();
  struct Case {
    const char* path;
  } cases[] = {{"a/b"}, {"a/empty/new"}, {"d\\a/b"}, {"d\\a/empty/new"}, {"a/empty\\new"}};
  for (const Case& c : cases) {
    EXPECT_FALSE(RecordFile::file_exists(TextValue(c.path))) << c.path;
    RecordFile::open(TextValue(c.path), 1, 1);
    EXPECT_NE(RecordFile::file_error_status(), 0) << c.path;
    RecordFile::open_existing(TextValue(c.path), 1, 1);
    EXPECT_NE(RecordFile::file_error_status(), 0) << c.path;
    TextFile::open_for_reading(TextValue(c.path), 1);
    EXPECT_NE(RecordFile::file_error_status(), 0) << c.path;
    RecordFile::close({1});
  }
  EXPECT_TRUE(Unchanged(before, board_.snapshot()));
}

// Found or created, a record file is held for reading only: no record is
// ever written, so no write access is asked for.
TEST_F(RecordFileTest, FilesFoundOrCreatedOpenForReadingOnly) {
  board_.file("data.bin", "abcd").directory("messages");
  RecordFile::open("data.bin", 1, 4);
  RecordFile::open("messages\\1.usr", 2, 10);
  RecordFile::open_existing("DATA.BIN", 3, 4);
  ASSERT_TRUE(board_.exists("messages/1.usr"));
  for (std::int16_t number = 1; number <= 3; ++number) {
    ASSERT_TRUE(FileTable::slot(number)->in_use) << number;
    EXPECT_TRUE(Host::opened_for_reading_only(FileTable::slot(number)->handle)) << number;
  }
  std::array<std::uint8_t, 4> buffer{};
  RecordFile::read_record(3, 1, buffer);
  EXPECT_EQ(RecordFile::file_error_status(), 0);
  EXPECT_EQ(bytes(buffer), "abcd");
}

// A failed open leaves its number free: a read on it gives bad_file_number
// and reads nothing, and the number then opens a good file.
TEST_F(RecordFileTest, FailedOpenLeavesItsNumberFree) {
  board_.file("good", "GOOD").directory("dir").directory("messages");
  struct Case {
    const char* name;
    void (*open)(std::int16_t number);
  } failing[] = {
      {"record file, directory missing",
       [](std::int16_t number) { RecordFile::open("absent\\x", number, 4); }},
      {"record file, a directory in its place",
       [](std::int16_t number) { RecordFile::open("dir", number, 4); }},
      {"record file, record length 0",
       [](std::int16_t number) { RecordFile::open("good", number, 0); }},
      {"record file, missing and not to be created",
       [](std::int16_t number) { RecordFile::open_existing("messages\\x", number, 4); }},
      {"text file, missing",
       [](std::int16_t number) { TextFile::open_for_reading("missing", number); }},
      {"text file, a directory in its place",
       [](std::int16_t number) { TextFile::open_for_reading("dir", number); }},
  };
  constexpr std::int16_t kNumber = 7;
  for (const Case& c : failing) {
    SCOPED_TRACE(c.name);
    c.open(kNumber);
    EXPECT_NE(RecordFile::file_error_status(), 0);
    std::array<std::uint8_t, 4> buffer{};
    RecordFile::read_record(kNumber, 1, buffer);
    EXPECT_EQ(RecordFile::file_error_status(), FileStatus::bad_file_number);
    EXPECT_EQ(bytes(buffer), std::string(4, '\0'));
    RecordFile::open("good", kNumber, 4);
    ASSERT_EQ(RecordFile::file_error_status(), 0);
    RecordFile::read_record(kNumber, 1, buffer);
    EXPECT_EQ(bytes(buffer), "GOOD");
    RecordFile::close({kNumber});
  }
}

TEST_F(RecordFileTest, NothingIsCreatedThroughADanglingLink) {
  SKIP_ON_WINDOWS("the board holds a symbolic link");
  board_.directory("messages").symlink("nowhere", "messages/1.usr");
  Fixture::Snapshot before = board_.snapshot();
  EXPECT_FALSE(RecordFile::file_exists("messages\\1.usr"));
  RecordFile::open("messages\\1.usr", 1, 10);
  EXPECT_NE(RecordFile::file_error_status(), 0);
  EXPECT_FALSE(board_.exists("messages/nowhere"));
  EXPECT_TRUE(Unchanged(before, board_.snapshot()));
}

TEST_F(RecordFileTest, FileExistsIsTrueForFilesOnly) {
  SKIP_ON_WINDOWS("the board holds symbolic links");
  board_.file("dir/file", "x")
      .directory("dir/sub")
      .symlink("file", "dir/link")
      .symlink("sub", "dir/sublink");
  struct Case {
    const char* path;
    bool exists;
  } cases[] = {
      {"dir\\file", true},     {"DIR\\FILE", true}, {"dir\\link", true},     {"dir\\sub", false},
      {"dir\\sublink", false}, {"dir", false},      {"dir\\missing", false}, {"file\\dir", false},
      {"dir/file", false},     {"", false},         {"dir\\file\\", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(RecordFile::file_exists(TextValue(c.path)), c.exists) << c.path;
}

}  // namespace
