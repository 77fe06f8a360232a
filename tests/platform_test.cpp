// The platform layer's own opens, below the board-path lookup, which already
// keeps FIFOs, devices and directories away from them: each such entry is
// refused at once, without blocking, and nothing is opened.
#include "platform.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "board_directory.h"
#include "byte_assertions.h"

namespace {

using PlatformDeathTest = InBoardDirectory;

// Long enough for any open that does not block.
constexpr unsigned kSecondsBeforeTheAlarm = 5;

// Tries both opens on each path and exits with status 0 when every one
// failed, naming on standard error each path that opened. An open that
// blocks meets the alarm, which ends the process by a signal.
[[noreturn]] void open_each(const std::vector<std::string>& paths) {
  ::alarm(kSecondsBeforeTheAlarm);
  bool any_opened = false;
  for (const std::string& path : paths) {
    auto open_existing = [](const std::string& host_path) {
      return Platform::open_for_reading(Bytes(host_path));
    };
    auto create = [](const std::string& host_path) {
      return Platform::create_new("", Platform::kNoDirectory, host_path);
    };
    for (auto open : {+open_existing, +create}) {
      if (open(path) >= 0) {
        std::fprintf(stderr, "%s opened\n", path.c_str());
        any_opened = true;
      }
    }
  }
  std::exit(any_opened ? 1 : 0);
}

TEST_F(PlatformDeathTest, OpensOfAFifoADeviceAndADirectoryFailAtOnce) {
  // A FIFO without a writer is what a blocking open would wait on forever.
  board_.fifo("fifo").directory("dir");
  EXPECT_EXIT(open_each({"fifo", "/dev/null", "/dev/zero", "dir", board_.path("fifo")}),
              testing::ExitedWithCode(0), "^$");
  // The same opens take a regular file.
  board_.file("file", "x");
  Platform::Handle handle = Platform::open_for_reading("file");
  EXPECT_GE(handle, 0);
  if (handle >= 0) Platform::close(handle);
}

}  // namespace

namespace {

using PlatformTest = InBoardDirectory;

// The exclusive create refuses any entry of its name, so it never writes
// into another program's file nor creates one where a dangling link points.
TEST_F(PlatformTest, CreateNewRefusesAnExistingFileAndADanglingLink) {
  board_.file("existing", "kept").symlink("nowhere", "dangling");
  Fixture::Snapshot before = board_.snapshot();
  for (const char* path : {"existing", "dangling"}) {
    SCOPED_TRACE(path);
    Platform::Handle handle = Platform::create_new("", Platform::kNoDirectory, path);
    EXPECT_EQ(handle, Platform::exists_code());
    if (handle >= 0) Platform::close(handle);
  }
  EXPECT_FALSE(board_.exists("nowhere"));
  EXPECT_TRUE(Unchanged(before, board_.snapshot()));
}

}  // namespace
