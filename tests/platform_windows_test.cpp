// The Windows host's own listing and create, below the board-path rule.
// The Windows unit tests are linked with the host's FindNextFileA and
// FindFirstChangeNotificationA wrapped (tests/CMakeLists.txt), so that a
// name can change in the middle of a listing and the change notification
// can be refused, as a share that has none refuses it.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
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

struct Listing {
  Platform::DirectoryRead read;
  std::vector<std::string> names;
};

const char* told(Platform::DirectoryChange change) {
  switch (change) {
    case Platform::DirectoryChange::none:
      return "none";
    case Platform::DirectoryChange::seen:
      return "seen";
    case Platform::DirectoryChange::cannot_tell:
      return "cannot_tell";
  }
  return "?";
}

Listing list(const std::string& directory) {
  Listing listing;
  auto keep = [&listing](std::string_view name) { listing.names.emplace_back(name); };
  listing.read = Platform::read_directory(directory, keep);
  return listing;
}

// A name created, removed or renamed while the directory is listed, be it a
// file's or a directory's, is told as a change; a listing with no change
// proves itself unchanged, and one without a change notification cannot tell.
TEST_F(WindowsPlatformTest, AListingTellsEveryNameChangedDuringIt) {
  namespace fs = std::filesystem;
  using Change = Platform::DirectoryChange;
  struct Row {
    const char* name;
    std::function<void(Fixture::Board&)> change;  // none: nothing changes
    bool notification_refused;
    Change expected;
  } rows[] = {
      {"nothing changed", nullptr, false, Change::none},
      {"a file created", [](Fixture::Board& board) { board.file("dir/new.usr", ""); }, false,
       Change::seen},
      {"a file removed", [](Fixture::Board& board) { fs::remove(board.path("dir/B.USR")); }, false,
       Change::seen},
      {"a file renamed", [](Fixture::Board& board) { board.rename("dir/B.USR", "dir/D.USR"); },
       false, Change::seen},
      {"a directory created", [](Fixture::Board& board) { board.directory("dir/new"); }, false,
       Change::seen},
      {"a directory removed", [](Fixture::Board& board) { fs::remove(board.path("dir/sub")); },
       false, Change::seen},
      {"nothing changed, no notification", nullptr, true, Change::cannot_tell},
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
    Listing listing = list("dir");
    change_during_next_listing = nullptr;
    next_notification_refused = false;
    EXPECT_TRUE(listing.read.read);
    EXPECT_EQ(changed, row.change != nullptr) << "the change was not made during the listing";
    EXPECT_STREQ(told(listing.read.change), told(row.expected));
    if (!row.change) {
      std::sort(listing.names.begin(), listing.names.end());
      EXPECT_EQ(listing.names, made);
    }
  }
}

// The exclusive create of an existing name fails with exists_code, which the
// board-path rule takes for another program's create just before its own.
TEST_F(WindowsPlatformTest, CreateNewOfAnExistingFileFailsWithTheExistsCode) {
  board_.file("existing", "kept");
  Fixture::Snapshot before = board_.snapshot();
  Platform::Handle handle = Platform::create_new("existing");
  EXPECT_EQ(handle, Platform::exists_code());
  if (handle >= 0) Platform::close(handle);
  EXPECT_TRUE(Unchanged(before, board_.snapshot()));
}

}  // namespace
