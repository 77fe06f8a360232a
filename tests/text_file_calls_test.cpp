// The host calls that each text-file operation makes, seen from below the
// platform layer: this executable is linked with read and lseek wrapped, so
// every call that the library makes passes through the recorder here, which
// can also fail a chosen call the way the host would.
#include <errno.h>
#include <gtest/gtest.h>
#include <sys/types.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "board_directory.h"
#include "text_file.h"

extern "C" {
// The linker's wrap option sends the library's calls of a name to its __wrap_ form and binds
// __real_ to the host's own function. C linkage keeps these names unmangled, so the linker can
// match them.
ssize_t __real_read(int handle, void* buffer, size_t count);
off_t __real_lseek(int handle, off_t offset, int whence);
off_t __real_lseek64(int handle, off_t offset, int whence);
ssize_t __wrap_read(int handle, void* buffer, size_t count);
off_t __wrap_lseek(int handle, off_t offset, int whence);
// With 64-bit file offsets glibc may turn a source call of lseek into lseek64, so both names are
// caught; seek_text records them alike and the expected calls hold for either.
off_t __wrap_lseek64(int handle, off_t offset, int whence);
}

namespace {

// What the calls of one operation were, as "read <count asked>" and
// "seek <delta> from here" (any other seek is written with its whence).
std::vector<std::string>* recorded = nullptr;
// The recorded call, counted from 1, that fails with EIO; 0 for none.
std::size_t failing_call = 0;

// Must run after the call has been recorded: the list's size is then that call's own number, so
// failing_call 2 fails the second call. Needs recorded to be non-null.
bool fails_now() {
  if (failing_call == 0 || recorded->size() != failing_call) return false;
  errno = EIO;
  return true;
}

// A move of -6 from the current position gives "seek -6 from here"; an absolute seek to 0 gives
// "seek 0 whence 0", so it cannot pass for a relative one.
std::string seek_text(off_t offset, int whence) {
  std::string text = "seek " + std::to_string(offset);
  return whence == SEEK_CUR ? text + " from here" : text + " whence " + std::to_string(whence);
}

}  // namespace

ssize_t __wrap_read(int handle, void* buffer, size_t count) {
  if (recorded != nullptr) {
    recorded->push_back("read " + std::to_string(count));
    // The host is not called on a chosen failure, so no bytes are consumed and the buffer is left
    // untouched.
    if (fails_now()) return -1;
  }
  // Outside a recording, calls go straight through, so gtest and the fixture work as usual.
  return __real_read(handle, buffer, count);
}

off_t __wrap_lseek(int handle, off_t offset, int whence) {
  if (recorded != nullptr) {
    recorded->push_back(seek_text(offset, whence));
    if (fails_now()) return -1;
  }
  return __real_lseek(handle, offset, whence);
}

off_t __wrap_lseek64(int handle, off_t offset, int whence) {
  if (recorded != nullptr) {
    recorded->push_back(seek_text(offset, whence));
    if (fails_now()) return -1;
  }
  return __real_lseek64(handle, offset, whence);
}

namespace {

using TextFileCalls = InBoardDirectory;

constexpr std::int16_t kFile = 1;

std::vector<std::string> reads(std::size_t count, std::size_t asked) {
  return std::vector<std::string>(count, "read " + std::to_string(asked));
}

std::vector<std::string> plus(std::vector<std::string> calls, const std::string& last) {
  calls.push_back(last);
  return calls;
}

// One operation, what it gives, and the host calls it must make.
struct Operation {
  bool line;          // next_line; otherwise at_end
  std::string gives;  // the line, or "true" / "false"
  std::vector<std::string> calls;
  // Zero by default, so rows that expect no failure leave it out.
  std::size_t failing_call = 0;
};

struct Case {
  const char* name;
  std::string content;
  std::vector<Operation> operations;
};

// Records just the one operation: opening, status checks and closing happen outside it. The answer
// goes to `gives`, which callers may read only after this returns.
std::vector<std::string> run(const Operation& operation, std::string& gives) {
  std::vector<std::string> calls;
  recorded = &calls;
  failing_call = operation.failing_call;
  if (operation.line) {
    gives = std::string(TextFile::next_line(kFile).view());
  } else {
    gives = TextFile::at_end(kFile) ? "true" : "false";
  }
  // The list is local, so the pointer must be cleared before returning; otherwise the next host
  // call would write into a destroyed vector.
  recorded = nullptr;
  failing_call = 0;
  return calls;
}

TEST_F(TextFileCalls, EachOperationMakesOnlyItsOwnCalls) {
  const std::string l254(254, 'a'), l255(255, 'b'), l1000(1000, 'c'), l40000(40000, 'd');
  // One byte is read to look ahead and then given back, so the next operation starts at the same
  // place. At the end there is nothing to give back, hence no seek below.
  const Operation not_at_end{false, "false", {"read 1", "seek -1 from here"}};
  const Operation at_end_now{false, "true", {"read 1"}};
  // Lines are read in pieces of 256, and the move back is the bytes read less those the line used.
  // In the first case the file has 10 bytes and "ab" with CR LF takes 4, so 6 go back; "cd" then
  // leaves 2. "ef" has no line end, so a second read must find the end. The 40002-byte file needs
  // 157 reads, though the value stops at 32767 bytes.
  Case cases[] = {
      {"short lines: one read each, the rest given back in one move",
       "ab\r\ncd\r\nef",
       {not_at_end,
        {true, "ab", {"read 256", "seek -6 from here"}},
        not_at_end,
        {true, "cd", {"read 256", "seek -2 from here"}},
        not_at_end,
        {true, "ef", {"read 256", "read 256"}},
        at_end_now}},
      {"a line that ends a piece exactly needs no move back",
       l254 + "\r\nz",
       {{true, l254, {"read 256"}}, {true, "z", {"read 256", "read 256"}}}},
      {"CR LF split between two pieces",
       l255 + "\r\nz\r\n",
       {{true, l255, {"read 256", "read 256", "seek -3 from here"}}, not_at_end}},
      {"1000-byte line: four pieces, one move back",
       l1000 + "\r\nz",
       {{true, l1000, plus(reads(4, 256), "seek -1 from here")}}},
      {"a line too long for a text value is read through to its end",
       l40000 + "\r\n",
       {{true, std::string(32767, 'd'), reads(157, 256)}, at_end_now}},
      {"end-of-file byte: everything from it on is given back",
       "ab\x1a"
       "cd\r\n",
       {{true, "ab", {"read 256", "seek -5 from here"}}, at_end_now}},
      {"empty file", "", {at_end_now, {true, "", {"read 256"}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    board_.file("list.txt", c.content);
    TextFile::open_for_reading("list.txt", kFile);
    ASSERT_EQ(RecordFile::file_error_status(), 0);
    // The operations share one open file, so each starts where the one before left the position;
    // their order is part of the case.
    for (std::size_t index = 0; index < c.operations.size(); ++index) {
      SCOPED_TRACE("operation " + std::to_string(index + 1));
      const Operation& operation = c.operations[index];
      std::string gives;
      EXPECT_EQ(run(operation, gives), operation.calls);
      EXPECT_EQ(gives, operation.gives);
    }
    TextFile::close({kFile});
  }
}

// Fails one host call per row and checks three things: no further call follows the failed one,
// what was already read is still returned, and the status keeps the first failure. In the
// second-read row, the 256 bytes of the first piece survive.
TEST_F(TextFileCalls, HostFailuresReachTheStatus) {
  const std::string l300(300, 'a');
  struct Failure {
    const char* name;
    std::string content;
    Operation operation;
    std::int16_t status;
  } failures[] = {
      {"at_end read", "ab\r\n", {false, "true", {"read 1"}, 1}, EIO},
      {"at_end move back", "ab\r\n", {false, "false", {"read 1", "seek -1 from here"}, 2}, EIO},
      {"first read of a line", "ab\r\n", {true, "", {"read 256"}, 1}, EIO},
      {"second read keeps the bytes taken",
       l300 + "\r\n",
       {true, l300.substr(0, 256), {"read 256", "read 256"}, 2},
       EIO},
      {"move back", "ab\r\ncd", {true, "ab", {"read 256", "seek -2 from here"}, 2}, EIO},
      {"move back after the end of the data was met: the first failure stays",
       "ab\x1a",
       {true, "ab", {"read 256", "seek -1 from here"}, 2},
       FileStatus::short_read},
  };
  for (const Failure& failure : failures) {
    SCOPED_TRACE(failure.name);
    board_.file("list.txt", failure.content);
    TextFile::open_for_reading("list.txt", kFile);
    // A clean status here means that a failure seen after the operation comes from the operation
    // itself.
    ASSERT_EQ(RecordFile::file_error_status(), 0);
    std::string gives;
    EXPECT_EQ(run(failure.operation, gives), failure.operation.calls);
    EXPECT_EQ(gives, failure.operation.gives);
    EXPECT_EQ(RecordFile::file_error_status(), failure.status);
    // The same file number is opened again for the next row, so it is released first.
    TextFile::close({kFile});
  }
}

}  // namespace
