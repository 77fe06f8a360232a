// The Windows host's own listing and create, below the board-path rule.
// The Windows unit tests are linked with the host's FindNextFileA and
// FindFirstChangeNotificationA wrapped (tests/CMakeLists.txt), so that a
// name can change in the middle of a listing and the change notification
// can be refused, as a share that has none refuses it.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "board_directory.h"
#include "byte_assertions.h"
#include "platform.h"

extern "C" {
BOOL WINAPI next_file(HANDLE search, LPWIN32_FIND_DATAA entry);
HANDLE WINAPI change_notification(LPCSTR path, BOOL subtree, DWORD filter);
// The host's own entries, and the ones the library's calls now go to.
extern decltype(&next_file) __real___imp_FindNextFileA;
extern decltype(&change_notification) __real___imp_FindFirstChangeNotificationA;
decltype(&next_file) __wrap___imp_FindNextFileA = next_file;
decltype(&change_notification) __wrap___imp_FindFirstChangeNotificationA = change_notification;
}

namespace {

// What the next listing meets: a change made once its first entry has been
// read, and whether its change notification is refused.
std::function<void()> change_during_next_listing;
bool next_notification_refused = false;

}  // namespace

BOOL WINAPI next_file(HANDLE search, LPWIN32_FIND_DATAA entry) {
  if (change_during_next_listing) {
    std::function<void()> change = std::move(change_during_next_listing);
    change_during_next_listing = nullptr;
    change();
  }
  return __real___imp_FindNextFileA(search, entry);
}

HANDLE WINAPI change_notification(LPCSTR path, BOOL subtree, DWORD filter) {
  if (next_notification_refused) {
    next_notification_refused = false;
    ::SetLastError(ERROR_INVALID_FUNCTION);
    return INVALID_HANDLE_VALUE;
  }
  return __real___imp_FindFirstChangeNotificationA(path, subtree, filter);
}

namespace {

using WindowsPlatformTest = InBoardDirectory;

const char* told(Platform::Watch watch) {
  switch (watch) {
    case Platform::Watch::not_set:
      return "not_set";
    case Platform::Watch::quiet:
      return "quiet";
    case Platform::Watch::saw_change:
      return "saw_change";
    case Platform::Watch::blind:
      return "blind";
    case Platform::Watch::refused:
      return "refused";
  }
  return "?";
}

Platform::DirectoryRead list(const std::string& directory) {
  Platform::DirectoryRead read =
      Platform::read_directory(Bytes(directory), Platform::ReadKind::watched);
  Platform::release_directory(read.directory);
  return read;
}

// A name created, removed or renamed while the directory is listed, be it a
// file's or a directory's, is told as a change; a listing with no change
// proves itself unchanged, and one without a change notification has no watch.
TEST_F(WindowsPlatformTest, AListingTellsEveryNameChangedDuringIt) {
  namespace fs = std::filesystem;
  using Change = Platform::Watch;
  struct Row {
    const char* name;
    std::function<void(Fixture::Board&)> change;  // none: nothing changes
    bool notification_refused;
    Change expected;
  } rows[] = {
      {"nothing changed", nullptr, false, Change::quiet},
      {"a file created", [](Fixture::Board& board) { board.file("dir/new.usr", ""); }, false,
       Change::saw_change},
      {"a file removed", [](Fixture::Board& board) { fs::remove(board.path("dir/B.USR")); }, false,
       Change::saw_change},
      {"a file renamed", [](Fixture::Board& board) { board.rename("dir/B.USR", "dir/D.USR"); },
       false, Change::saw_change},
      {"a directory created", [](Fixture::Board& board) { board.directory("dir/new"); }, false,
       Change::saw_change},
      {"a directory removed", [](Fixture::Board& board) { fs::remove(board.path("dir/sub")); },
       false, Change::saw_change},
      {"nothing changed, no notification", nullptr, true, Change::refused},
  };
  const std::vector<std::string> made = {"A.USR", "B.USR", "C.USR", "sub"};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    fs::remove_all(board_.path("dir"));
    board_.file("dir/A.USR", "a").file("dir/B.USR", "b").file("dir/C.USR", "c");
    board_.directory("dir/sub");
    bool changed = false;
    if (row.change) {
      change_during_next_listing = [this, &row, &changed] {
        row.change(board_);
        changed = true;
      };
    }
    next_notification_refused = row.notification_refused;
    Platform::DirectoryRead listing = list("dir");
    change_during_next_listing = nullptr;
    next_notification_refused = false;
    EXPECT_TRUE(listing.listed);
    EXPECT_EQ(changed, row.change != nullptr) << "the change was not made during the listing";
    EXPECT_STREQ(told(listing.watch), told(row.expected));
    if (!row.change) {
      std::vector<std::string> names(listing.names.begin(), listing.names.end());
      std::sort(names.begin(), names.end());
      EXPECT_EQ(names, made);
    }
  }
}

// The exclusive create of an existing name fails with exists_code, which the
// board-path rule takes for another program's create just before its own.
TEST_F(WindowsPlatformTest, CreateNewOfAnExistingFileFailsWithTheExistsCode) {
  board_.file("existing", "kept");
  Fixture::Snapshot before = board_.snapshot();
  Platform::Handle handle = Platform::create_new("", Platform::kNoDirectory, "existing");
  EXPECT_EQ(handle, Platform::exists_code());
  if (handle >= 0) Platform::close(handle);
  EXPECT_TRUE(Unchanged(before, board_.snapshot()));
}

// A file just created gives way only while it is still the empty file made:
// one another program has filled meanwhile stays, with what it wrote.
TEST_F(WindowsPlatformTest, TheCreatedFileIsRemovedOnlyWhileEmpty) {
  struct Row {
    const char* name;
    const char* written;  // by another program after the create; nullptr: nothing
  } rows[] = {
      {"left as it was made", nullptr},
      {"filled by another program", "filled"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Platform::Handle handle = Platform::create_new("", Platform::kNoDirectory, "1.usr");
    ASSERT_GE(handle, 0);
    if (row.written != nullptr) {
      // Opened as another program opens it, sharing it with the library's handle.
      HANDLE writer = ::CreateFileA("1.usr", GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
      ASSERT_NE(writer, INVALID_HANDLE_VALUE) << ::GetLastError();
      DWORD wrote = 0;
      EXPECT_TRUE(::WriteFile(writer, row.written, static_cast<DWORD>(std::strlen(row.written)),
                              &wrote, nullptr));
      ::CloseHandle(writer);
    }
    int removed = Platform::remove_created(handle, "", Platform::kNoDirectory, "1.usr");
    if (row.written == nullptr) {
      EXPECT_EQ(removed, 0);
      EXPECT_FALSE(board_.exists("1.usr"));
    } else {
      EXPECT_NE(removed, 0);
      ASSERT_TRUE(board_.exists("1.usr")) << "another program's file was removed";
      EXPECT_EQ(board_.read("1.usr"), row.written);
      std::filesystem::remove(board_.path("1.usr"));
    }
  }
}

}  // namespace
