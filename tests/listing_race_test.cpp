// A data file renamed to another letter case while the library lists its
// directory, at the one moment that fools a listing: the cursor has passed the
// place of the new name and not yet reached the old one, so neither is seen.
// This executable is linked with readdir and closedir wrapped: the wrapper
// reads the directory a few entries at a time straight from the kernel, so the
// kernel's cursor stands just behind the entries handed out, and it makes the
// rename right behind the new name's place in the kernel's order (ext4 lists
// by name hash, so there the kernel itself then hands out neither spelling;
// elsewhere the wrapper keeps both back for the rest of that listing). open
// and openat are wrapped too, to make another spelling appear just before a
// file is created, and inotify_add_watch, to take the host's watch of a
// directory away; inotify_init1, to refuse the watch instance and count how
// often one is asked for; fstatfs, to report another file-system type; stat
// and fstat, to report a change time of whole seconds; and clock_gettime, to
// step the real-time clock back.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "board_directory.h"
#include "board_path.h"
#include "byte_assertions.h"
#include "mounted_image.h"
#include "record_file.h"
#include "skips.h"

extern "C" {
dirent* __wrap_readdir(DIR* directory);
dirent* __wrap_readdir64(DIR* directory);
int __real_closedir(DIR* directory);
int __wrap_closedir(DIR* directory);
int __real_open(const char* path, int flags, ...);
int __wrap_open(const char* path, int flags, ...);
int __real_open64(const char* path, int flags, ...);
int __wrap_open64(const char* path, int flags, ...);
int __real_openat(int directory, const char* path, int flags, ...);
int __wrap_openat(int directory, const char* path, int flags, ...);
int __real_openat64(int directory, const char* path, int flags, ...);
int __wrap_openat64(int directory, const char* path, int flags, ...);
int __real_inotify_add_watch(int instance, const char* path, std::uint32_t mask);
int __wrap_inotify_add_watch(int instance, const char* path, std::uint32_t mask);
ssize_t __real_read(int descriptor, void* buffer, std::size_t count);
ssize_t __wrap_read(int descriptor, void* buffer, std::size_t count);
int __real_inotify_init1(int flags);
int __wrap_inotify_init1(int flags);
int __real_fstatfs(int descriptor, struct statfs* system);
int __wrap_fstatfs(int descriptor, struct statfs* system);
int __real_fstatfs64(int descriptor, struct statfs* system);
int __wrap_fstatfs64(int descriptor, struct statfs* system);
}

// The stat and clock calls go by other names where a 32-bit time_t is widened
// to 64 bits.
#if __TIMESIZE == 32 && defined(__USE_TIME_BITS64)
#define STAT_CALL(wrapped) wrapped##___stat64_time64
#define FSTAT_CALL(wrapped) wrapped##___fstat64_time64
#define FSTATAT_CALL(wrapped) wrapped##___fstatat64_time64
#define CLOCK_CALL(wrapped) wrapped##___clock_gettime64
#else
#define STAT_CALL(wrapped) wrapped##_stat64
#define FSTAT_CALL(wrapped) wrapped##_fstat64
#define FSTATAT_CALL(wrapped) wrapped##_fstatat64
#define CLOCK_CALL(wrapped) wrapped##_clock_gettime
#endif
extern "C" {
int STAT_CALL(__real)(const char* path, struct stat* status);
int STAT_CALL(__wrap)(const char* path, struct stat* status);
int FSTAT_CALL(__real)(int descriptor, struct stat* status);
int FSTAT_CALL(__wrap)(int descriptor, struct stat* status);
int FSTATAT_CALL(__real)(int at, const char* path, struct stat* status, int flags);
int FSTATAT_CALL(__wrap)(int at, const char* path, struct stat* status, int flags);
int CLOCK_CALL(__real)(clockid_t clock, timespec* now);
int CLOCK_CALL(__wrap)(clockid_t clock, timespec* now);
}

namespace {

// A few entries at a time, so the kernel never reads far ahead of the listing.
constexpr std::size_t kKernelReadSize = 512;

struct KernelListing {
  DIR* directory = nullptr;
  alignas(8) std::array<char, kKernelReadSize> bytes{};
  long count = 0;  // bytes of the latest kernel read
  long at = 0;     // where the next entry of it begins
  dirent entry{};
};
// One for each directory open, so that a walk that opens one inside another
// (the board's removal) loses nothing of the outer one.
std::map<DIR*, KernelListing> listings;

// Which listing is under way: counted up at each closedir.
int listing_number = 0;

// Called with each name before it is handed out; false keeps it back. And
// with each path just before it is opened to be created.
std::function<bool(const char*)> on_entry = [](const char*) { return true; };
std::function<void(const char*)> on_create = [](const char*) {};
// Whether the host gives a watch of a directory's names.
bool watches_refused = false;
// Called with the path of each watch just before it is set, and just after.
std::function<void(const char*)> on_watch = [](const char*) {};
std::function<void(const char*)> on_watched = [](const char*) {};
// How many watch instances were asked for, and how many of the next asks
// are refused.
int instances_asked = 0;
int instances_to_refuse = 0;
// The file-system type every fstatfs reports, when not 0.
unsigned long reported_type = 0;
// The watch instance, once one was made; its next read then gives a queue
// overflow when `overflow_next` is set.
int watch_instance = -1;
bool overflow_next = false;
// Whether stat, fstat and fstatat report a directory's change time in whole seconds.
bool whole_second_change_times = false;
// Seconds the real-time clock is set back by.
time_t realtime_set_back = 0;

// The entry the kernel gives next for `directory`, read through getdents64.
dirent* next_entry(DIR* directory) {
  KernelListing& listing = listings[directory];
  listing.directory = directory;
  for (;;) {
    if (listing.at >= listing.count) {
      listing.count =
          ::syscall(SYS_getdents64, ::dirfd(directory), listing.bytes.data(), listing.bytes.size());
      listing.at = 0;
      if (listing.count <= 0) {
        if (listing.count == 0) errno = 0;
        listing.count = 0;
        return nullptr;
      }
    }
    // The layout of linux_dirent64: inode, offset, record length, type, name.
    const char* raw = listing.bytes.data() + listing.at;
    unsigned short length;
    std::memcpy(&length, raw + 16, sizeof length);
    const char* name = raw + 19;
    listing.at += length;
    listing.entry = dirent{};
    std::strncpy(listing.entry.d_name, name, sizeof listing.entry.d_name - 1);
    if (on_entry(listing.entry.d_name)) return &listing.entry;
  }
}

}  // namespace

dirent* __wrap_readdir(DIR* directory) { return next_entry(directory); }
dirent* __wrap_readdir64(DIR* directory) { return next_entry(directory); }
int __wrap_closedir(DIR* directory) {
  listings.erase(directory);
  ++listing_number;
  return __real_closedir(directory);
}

// The caller passes a mode only to a call that may create a file; reading
// one otherwise reads what was never passed.
static bool passes_a_mode(int flags) {
  return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
}

int __wrap_open(const char* path, int flags, ...) {
  mode_t mode = 0;
  if (passes_a_mode(flags)) {
    va_list rest;
    va_start(rest, flags);
    mode = static_cast<mode_t>(va_arg(rest, unsigned));
    va_end(rest);
  }
  if ((flags & O_CREAT) != 0) on_create(path);
  return __real_open(path, flags, mode);
}
int __wrap_open64(const char* path, int flags, ...) {
  mode_t mode = 0;
  if (passes_a_mode(flags)) {
    va_list rest;
    va_start(rest, flags);
    mode = static_cast<mode_t>(va_arg(rest, unsigned));
    va_end(rest);
  }
  if ((flags & O_CREAT) != 0) on_create(path);
  return __real_open64(path, flags, mode);
}

int __wrap_openat(int directory, const char* path, int flags, ...) {
  mode_t mode = 0;
  if (passes_a_mode(flags)) {
    va_list rest;
    va_start(rest, flags);
    mode = static_cast<mode_t>(va_arg(rest, unsigned));
    va_end(rest);
  }
  if ((flags & O_CREAT) != 0) on_create(path);
  return __real_openat(directory, path, flags, mode);
}
int __wrap_openat64(int directory, const char* path, int flags, ...) {
  mode_t mode = 0;
  if (passes_a_mode(flags)) {
    va_list rest;
    va_start(rest, flags);
    mode = static_cast<mode_t>(va_arg(rest, unsigned));
    va_end(rest);
  }
  if ((flags & O_CREAT) != 0) on_create(path);
  return __real_openat64(directory, path, flags, mode);
}

// The run's one instance is made once; a refused watch is refused at its add.
int __wrap_inotify_add_watch(int instance, const char* path, std::uint32_t mask) {
  watch_instance = instance;
  on_watch(path);
  int watch = -1;
  if (watches_refused) {
    errno = ENOSPC;  // as when the per-user limit of watches is used up
  } else {
    watch = __real_inotify_add_watch(instance, path, mask);
  }
  int failure = errno;
  on_watched(path);
  errno = failure;
  return watch;
}

int __wrap_inotify_init1(int flags) {
  ++instances_asked;
  if (instances_to_refuse == 0) return __real_inotify_init1(flags);
  --instances_to_refuse;
  errno = EMFILE;  // as when the per-user limit of instances is used up
  return -1;
}

// f_type leads the structure in each of its layouts.
int __wrap_fstatfs(int descriptor, struct statfs* system) {
  int result = __real_fstatfs(descriptor, system);
  if (result == 0 && reported_type != 0)
    system->f_type = static_cast<decltype(system->f_type)>(reported_type);
  return result;
}
int __wrap_fstatfs64(int descriptor, struct statfs* system) {
  int result = __real_fstatfs64(descriptor, system);
  if (result == 0 && reported_type != 0)
    system->f_type = static_cast<decltype(system->f_type)>(reported_type);
  return result;
}

namespace {
int with_change_time(int result, struct stat* status) {
  if (result == 0 && whole_second_change_times && S_ISDIR(status->st_mode)) {
    status->st_ctim.tv_nsec = 0;
  }
  return result;
}
}  // namespace

int STAT_CALL(__wrap)(const char* path, struct stat* status) {
  return with_change_time(STAT_CALL(__real)(path, status), status);
}
int FSTAT_CALL(__wrap)(int descriptor, struct stat* status) {
  return with_change_time(FSTAT_CALL(__real)(descriptor, status), status);
}
int FSTATAT_CALL(__wrap)(int at, const char* path, struct stat* status, int flags) {
  return with_change_time(FSTATAT_CALL(__real)(at, path, status, flags), status);
}

int CLOCK_CALL(__wrap)(clockid_t clock, timespec* now) {
  int result = CLOCK_CALL(__real)(clock, now);
  if (result == 0 && clock == CLOCK_REALTIME) now->tv_sec -= realtime_set_back;
  return result;
}

// A queue that overflowed gives this one event, of no watch.
ssize_t __wrap_read(int descriptor, void* buffer, std::size_t count) {
  if (!overflow_next || descriptor != watch_instance || count < sizeof(inotify_event)) {
    return __real_read(descriptor, buffer, count);
  }
  overflow_next = false;
  inotify_event overflow{};
  overflow.wd = -1;
  overflow.mask = IN_Q_OVERFLOW;
  std::memcpy(buffer, &overflow, sizeof overflow);
  return sizeof overflow;
}

namespace {

using ListingRaceTest = InBoardDirectory;

// With the host's watch, and with none (the proof from the times alone).
constexpr bool kWatchRefused[] = {false, true};

// Every spelling of `name` in upper and lower case letters.
std::vector<std::string> case_spellings(const std::string& name) {
  std::vector<std::string> spellings = {""};
  for (char byte : name) {
    std::vector<std::string> longer;
    for (const std::string& start : spellings) {
      auto letter = static_cast<unsigned char>(byte);
      longer.push_back(start + static_cast<char>(std::tolower(letter)));
      if (std::isalpha(letter)) longer.push_back(start + static_cast<char>(std::toupper(letter)));
    }
    spellings = longer;
  }
  return spellings;
}

// The names of `directory` in the order the kernel gives them.
std::vector<std::string> kernel_order(const std::string& directory) {
  std::vector<std::string> names;
  DIR* opened = ::opendir(directory.c_str());
  if (opened == nullptr) return names;
  while (const dirent* entry = next_entry(opened)) names.emplace_back(entry->d_name);
  __wrap_closedir(opened);
  return names;
}

// Each row once with the host's watch and once without.
template <typename Row, std::size_t count>
std::vector<std::pair<const Row&, bool>> rows_by_watch(const Row (&rows)[count]) {
  std::vector<std::pair<const Row&, bool>> pairs;
  for (const Row& row : rows) {
    for (bool refused : kWatchRefused) pairs.emplace_back(row, refused);
  }
  return pairs;
}

constexpr int kFillers = 3000;
// How far apart, in entries, the two spellings must be, so the kernel's read
// that hands out the new name's place cannot have reached the old one yet.
constexpr std::size_t kEntriesPerKernelRead = kKernelReadSize / 24;

// The opens of markshow and postview, each on a board whose file is stored
// under another spelling among thousands of other entries.
void rename_behind_the_cursor(Fixture::Board& board) {
  struct Row {
    const char* tool_path;  // as the tool spells it
    std::string directory;  // on the board
    std::string name;       // the tool's spelling of the file name
    std::int16_t record_length;
    std::string content;
  } rows[] = {
      {"messages\\1.usr", "messages", "1.usr", 10, Fixture::read_mark(4242, 'Y', 'N').data()},
      {"MESSAGES\\1.TX", "messages", "1.TX", 128, Fixture::text_block("First block").data()},
  };
  for (const auto& [row, refused] : rows_by_watch(rows)) {
    SCOPED_TRACE(std::string(row.tool_path) + (refused ? ", no watch" : ", watched"));
    BoardPath::forget_listings();  // each row a run of its own
    watches_refused = refused;
    for (int filler = 0; filler < kFillers; ++filler) {
      board.file(row.directory + "/f" + std::to_string(filler), "");
    }
    // Every other spelling once, to learn where each stands in the kernel's order.
    std::vector<std::string> spellings;
    for (const std::string& spelling : case_spellings(row.name)) {
      if (spelling == row.name) continue;
      spellings.push_back(spelling);
      board.file(row.directory + "/" + spelling, "");
    }
    std::map<std::string, std::size_t> place;
    std::vector<std::string> order = kernel_order(row.directory);
    for (std::size_t index = 0; index < order.size(); ++index) place[order[index]] = index;
    // The pair furthest apart with the new name first: the old name is the
    // file's spelling on the board, the new one the spelling it is renamed to.
    std::string old_name, new_name;
    for (const std::string& first : spellings) {
      for (const std::string& second : spellings) {
        if (place[first] < place[second] &&
            (new_name.empty() ||
             place[second] - place[first] > place[old_name] - place[new_name])) {
          new_name = first;
          old_name = second;
        }
      }
    }
    ASSERT_GT(place[old_name] - place[new_name], 2 * kEntriesPerKernelRead)
        << "the spellings of " << row.name << " stand too close in this directory's order";
    const std::string trigger = order[place[new_name] + 1];
    for (const std::string& spelling : spellings) {
      if (spelling != old_name) std::remove(board.path(row.directory + "/" + spelling).c_str());
    }
    board.file(row.directory + "/" + old_name, row.content);
    const std::string old_path = row.directory + "/" + old_name;
    const std::string new_path = row.directory + "/" + new_name;

    Fixture::Snapshot before = board.snapshot();
    // Where a file system's order is not by name hash, a renamed entry may
    // move ahead of the cursor instead; the rest of that listing keeps both
    // spellings back, so it misses the file as a listing on ext4 does.
    int renames = 0;
    int renamed_in = -1;
    on_entry = [&](const char* name) {
      if (renames == 0 && trigger == name) {
        board.rename(old_path, new_path);
        ++renames;
        renamed_in = listing_number;
      }
      return !(listing_number == renamed_in && (old_name == name || new_name == name));
    };
    // A create tried would be given way again, so only the try shows that a
    // listing that missed the file was taken as complete.
    int creates = 0;
    on_create = [&](const char*) { ++creates; };
    RecordFile::open(TextValue(row.tool_path), 1, row.record_length);
    std::int16_t status = RecordFile::file_error_status();
    on_entry = [](const char*) { return true; };
    on_create = [](const char*) {};
    ASSERT_EQ(renames, 1) << "the listing never reached " << trigger;
    EXPECT_EQ(creates, 0) << "a create was tried";

    // The board as the rename left it, and nothing else: no file was created.
    before[new_path] = before[old_path];
    before.erase(old_path);
    Fixture::Snapshot after = board.snapshot();
    EXPECT_TRUE(Unchanged(before, after));
    // The listing taken again finds the file under its new name.
    EXPECT_EQ(status, 0);
    std::vector<std::uint8_t> buffer(row.content.size());
    RecordFile::read_record(1, 1, buffer);
    EXPECT_EQ(std::string(buffer.begin(), buffer.end()), row.content);
    RecordFile::close({1});
    watches_refused = false;
    std::remove(board.path(new_path).c_str());
    for (int filler = 0; filler < kFillers; ++filler) {
      std::remove(board.path(row.directory + "/f" + std::to_string(filler)).c_str());
    }
  }
}

// The run has one watch instance: one refused is asked for again at the next
// watched read, and one granted serves every read after it. First in this
// file, so that a run of the whole program meets the instance not yet made.
using ListingRaceWatchInstance = InBoardDirectory;
TEST_F(ListingRaceWatchInstance, RefusedOnceThenMadeOnceForTheRun) {
  if (instances_asked != 0) GTEST_SKIP() << "the run's watch instance was made before this case";
  board_.directory("messages");
  instances_to_refuse = 1;
  int watches = 0;
  on_watch = [&](const char*) { ++watches; };
  RecordFile::open("messages\\1.usr", 1, 10);
  EXPECT_EQ(RecordFile::file_error_status(), 0);
  EXPECT_EQ(instances_asked, 2) << "refused, then asked for again";
  EXPECT_GE(watches, 1) << "no read had its watch after the refusal";
  int watches_before = watches;
  RecordFile::open("messages\\2.usr", 2, 10);
  EXPECT_EQ(RecordFile::file_error_status(), 0);
  on_watch = [](const char*) {};
  instances_to_refuse = 0;
  // The proving read and the read after the create, on the one instance.
  EXPECT_GE(watches - watches_before, 2);
  EXPECT_EQ(instances_asked, 2) << "a new instance for a later read";
  EXPECT_TRUE(board_.exists("messages/1.usr"));
  EXPECT_TRUE(board_.exists("messages/2.usr"));
}

TEST_F(ListingRaceTest, RenameBehindTheCursorCreatesNothing) { rename_behind_the_cursor(board_); }

// The working directory while it lives; the one before comes back however
// the test ends, so that no later test starts inside an unmounted image.
class InDirectory {
 public:
  explicit InDirectory(const std::string& path) : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(path);
  }
  ~InDirectory() {
    std::error_code failure;
    std::filesystem::current_path(previous_, failure);
  }
  InDirectory(const InDirectory&) = delete;
  InDirectory& operator=(const InDirectory&) = delete;

 private:
  std::filesystem::path previous_;
};

// On a file system of whole seconds, the rename and the listing fall in one
// second, so the directory's times cannot show it: only the watch does.
TEST(ListingRaceOnWholeSeconds, RenameBehindTheCursorCreatesNothing) {
  SKIP_UNLESS_MOUNTABLE();
  MountedImage::Mount mount(MountedImage::Kind::ext4_whole_seconds);
  ASSERT_EQ(mount.failure(), "");
  Fixture::Board board(mount.root() + "/board");
  InDirectory in_board(board.root());
  rename_behind_the_cursor(board);
  RecordFile::close({});
}

// On a file system of whole seconds a change made during the read that is
// to prove 1.usr missing leaves the directory's stamps as they were: only the
// watch sees it, whichever kind of change it is, and the read is taken again
// before the file is created.
TEST(ListingRaceOnWholeSeconds, EachKindOfChangeDuringTheProvingReadIsSeen) {
  SKIP_WHEN_UNPRIVILEGED("only root may mount the file-system images");
  MountedImage::Mount mount(MountedImage::Kind::ext4_whole_seconds);
  ASSERT_EQ(mount.failure(), "");
  Fixture::Board board(mount.root() + "/board");
  InDirectory in_board(board.root());
  struct Row {
    const char* name;
    std::function<void()> change;
  } rows[] = {
      {"a name created", [&] { board.file("messages/new", ""); }},
      {"a name removed", [&] { std::remove(board.path("messages/old").c_str()); }},
      {"a name moved out", [&] { board.rename("messages/old", "elsewhere/old"); }},
      {"a name moved in", [&] { board.rename("elsewhere/arriving", "messages/arriving"); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    BoardPath::forget_listings();  // each row a run of its own
    // Well inside one second, so that the stamps the board is made with and
    // those after the change agree.
    timespec now;
    ::clock_gettime(CLOCK_REALTIME, &now);
    if (now.tv_nsec > 500'000'000)
      ::usleep(static_cast<useconds_t>((1'050'000'000 - now.tv_nsec) / 1000));
    board.directory("messages").file("messages/other", "").file("messages/old", "");
    board.file("elsewhere/arriving", "");
    int reads_of_messages = 0;
    int counted_in = -1;
    on_entry = [&](const char* name) {
      if (std::strcmp(name, "other") == 0 && counted_in != listing_number) {
        counted_in = listing_number;
        if (++reads_of_messages == 2) row.change();
      }
      return true;
    };
    RecordFile::open("messages\\1.usr", 1, 10);
    std::int16_t status = RecordFile::file_error_status();
    on_entry = [](const char*) { return true; };
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(board.exists("messages/1.usr"));
    // Read with no watch, under the watch that saw the change, under one that
    // saw none, and once more after the create.
    EXPECT_EQ(reads_of_messages, 4) << "the change during the second read was not seen";
    RecordFile::close({1});
    std::filesystem::remove_all(board.path("messages"));
    std::filesystem::remove_all(board.path("elsewhere"));
  }
}

// Waits until the real-time clock stands at least `from` nanoseconds into a
// second, and less than `to`.
void wait_into_second(long from, long to) {
  for (;;) {
    timespec now;
    ::clock_gettime(CLOCK_REALTIME, &now);
    if (now.tv_nsec >= from && now.tv_nsec < to) return;
    long wait = now.tv_nsec < from ? from - now.tv_nsec : 1'000'000'000 - now.tv_nsec + from;
    ::usleep(static_cast<useconds_t>(wait / 1000));
  }
}

// With no watch, on a file system of whole seconds, a file moved in during
// the proving read within the second of the stamps leaves them as they were;
// only the rule of the proof keeps such a read from counting: it must begin
// two seconds after the stamps it holds were first seen, and those must be
// the stamps it shows. A read begun at once and slowed past two seconds, and
// a read begun two seconds after the first sight of stamps that changed 1.9
// seconds after it, prove nothing: the next read finds the file, and no
// create is tried.
TEST(ListingRaceOnWholeSeconds, AReadThatCannotProveByTheStampsCreatesNothing) {
  SKIP_UNLESS_MOUNTABLE();
  MountedImage::Mount mount(MountedImage::Kind::ext4_whole_seconds);
  ASSERT_EQ(mount.failure(), "");
  Fixture::Board board(mount.root() + "/board");
  InDirectory in_board(board.root());
  const std::string content = Fixture::read_mark(31, 'W', 'S').data();
  using std::chrono::milliseconds;
  struct Row {
    const char* name;
    bool slowed;  // else the stamps change 1.9 s after the first sight
  } rows[] = {
      {"a read begun at once, ended past two seconds", true},
      {"a read of stamps changed 1.9 s after the first sight", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    watches_refused = true;
    // Early in a second, so that the slowed read's move falls in the second
    // the board is made in; the change 1.9 s on falls in the second of the
    // read two seconds on.
    wait_into_second(row.slowed ? 0 : 300'000'000, row.slowed ? 300'000'000 : 500'000'000);
    board.directory("messages").file("messages/other", "").file("elsewhere/1.USR", content);
    std::atomic<bool> changed = false;
    auto started = std::chrono::steady_clock::now();
    std::thread changer;
    if (!row.slowed) {
      // A directory made by a call that no wrapper here sees.
      const std::string churn = board.path("messages/churn");
      changer = std::thread([&changed, started, churn] {
        std::this_thread::sleep_until(started + milliseconds(1900));
        changed = ::mkdir(churn.c_str(), 0755) == 0;
      });
    }
    int reads_of_messages = 0;
    int counted_in = -1;
    int moved_in = -1;
    on_entry = [&](const char* name) {
      bool of_messages = std::strcmp(name, "other") == 0 || std::strcmp(name, "churn") == 0;
      if (of_messages && counted_in != listing_number) {
        counted_in = listing_number;
        ++reads_of_messages;
        bool now = moved_in < 0 && (row.slowed ? reads_of_messages == 2 : changed.load());
        if (now) {
          board.rename("elsewhere/1.USR", "messages/1.USR");
          moved_in = listing_number;
          if (row.slowed) std::this_thread::sleep_for(milliseconds(2100));
        }
      }
      return !(listing_number == moved_in && std::strcmp(name, "1.USR") == 0);
    };
    int creates = 0;
    on_create = [&](const char* path) {
      creates += std::string_view(path).ends_with("1.usr") ? 1 : 0;
    };
    RecordFile::open("messages\\1.usr", 1, 10);
    std::int16_t status = RecordFile::file_error_status();
    if (changer.joinable()) changer.join();
    on_entry = [](const char*) { return true; };
    on_create = [](const char*) {};
    watches_refused = false;
    ASSERT_GE(moved_in, 0) << "1.USR was never moved in";
    EXPECT_EQ(creates, 0) << "a read that missed 1.USR was taken as proof";
    EXPECT_FALSE(board.exists("messages/1.usr"));
    ASSERT_EQ(status, 0);
    std::array<std::uint8_t, 10> buffer{};
    RecordFile::read_record(1, 1, buffer);
    EXPECT_EQ(std::string(buffer.begin(), buffer.end()), content);
    RecordFile::close({1});
    std::filesystem::remove_all(board.path("messages"));
    std::filesystem::remove_all(board.path("elsewhere"));
  }
}

// With no watch, on file systems of whole seconds, another directory with
// the same stamps put at the path during the proving read, whether another
// inode on the same device (bound there) or the same inode number on another
// device (the root of another image), is not the directory read: the read
// begun once the stamps' granularity has passed proves nothing, the next read
// lists the directory now at the path and finds its 1.USR, and nothing is
// created in the one read first.
TEST_F(ListingRaceTest, AnotherDirectoryWithTheSameStampsAtThePathIsNoProof) {
  SKIP_UNLESS_MOUNTABLE();
  MountedImage::Mount listed(MountedImage::Kind::ext4_whole_seconds);
  ASSERT_EQ(listed.failure(), "");
  MountedImage::Mount other(MountedImage::Kind::ext4_whole_seconds);
  ASSERT_EQ(other.failure(), "");
  // Both image roots are inode 2.
  board_.symlink(listed.root(), "messages");
  const std::string content = Fixture::read_mark(61, 'S', 'D').data();
  struct Row {
    const char* name;
    std::string put;  // the directory put at the path
  } rows[] = {
      {"another inode on the same device", listed.root() + "/put"},
      {"the same inode number on another device", other.root()},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    BoardPath::forget_listings();  // each row a run of its own
    std::filesystem::create_directory(row.put);
    Fixture::Board(row.put).file("1.USR", content);
    // Both directories' stamps set in one second (tried again on a busy host).
    struct stat first = {};
    struct stat second = {};
    for (int tries = 0; tries < 3; ++tries) {
      wait_into_second(0, 500'000'000);
      timespec now;
      ::clock_gettime(CLOCK_REALTIME, &now);
      const timespec stamps[2] = {{now.tv_sec - 10, 0}, {now.tv_sec - 10, 0}};
      ASSERT_EQ(::utimensat(AT_FDCWD, listed.root().c_str(), stamps, 0), 0);
      ASSERT_EQ(::utimensat(AT_FDCWD, row.put.c_str(), stamps, 0), 0);
      ASSERT_EQ(::stat(listed.root().c_str(), &first), 0);
      ASSERT_EQ(::stat(row.put.c_str(), &second), 0);
      if (first.st_ctim.tv_sec == second.st_ctim.tv_sec) break;
    }
    ASSERT_EQ(first.st_ctim.tv_sec, second.st_ctim.tv_sec) << "the stamps were set in two seconds";

    watches_refused = true;
    // Put there during the first read of it begun two seconds after the first.
    std::chrono::steady_clock::time_point first_read;
    int counted_in = -1;
    bool bound = false;
    std::string failure;
    on_entry = [&](const char* name) {
      if (std::strcmp(name, "lost+found") != 0 || counted_in == listing_number || bound) {
        return true;
      }
      counted_in = listing_number;
      auto at = std::chrono::steady_clock::now();
      if (first_read == std::chrono::steady_clock::time_point()) first_read = at;
      if (at - first_read >= std::chrono::milliseconds(1900)) {
        failure = MountedImage::shell("mount --bind '" + row.put + "' '" + listed.root() + "'");
        bound = failure.empty();
      }
      return true;
    };
    int creates = 0;
    on_create = [&](const char* path) {
      creates += std::string_view(path).ends_with("1.usr") ? 1 : 0;
    };
    RecordFile::open("messages\\1.usr", 1, 10);
    std::int16_t status = RecordFile::file_error_status();
    on_entry = [](const char*) { return true; };
    on_create = [](const char*) {};
    watches_refused = false;
    std::array<std::uint8_t, 10> buffer{};
    RecordFile::read_record(1, 1, buffer);
    RecordFile::close({1});
    if (bound) {
      std::string undone = MountedImage::shell("umount '" + listed.root() + "'");
      EXPECT_EQ(undone, "");
    }
    ASSERT_TRUE(bound) << "not put at the path during the proving read: " << failure;
    EXPECT_EQ(creates, 0) << "a read of the directory no longer at the path was taken as proof";
    EXPECT_FALSE(std::filesystem::exists(listed.root() + "/1.usr"));
    EXPECT_EQ(status, 0);
    EXPECT_EQ(std::string(buffer.begin(), buffer.end()), content);
    std::filesystem::remove_all(listed.root() + "/put");
    std::filesystem::remove(listed.root() + "/1.usr");
    std::filesystem::remove(other.root() + "/1.USR");
  }
}

// Another program makes the file under another spelling after the listing
// that found it missing, just before the library creates it: the empty file
// just made goes again, and the other spelling is opened, or, when that is
// not a regular file, the open fails.
TEST_F(ListingRaceTest, ASpellingThatAppearsAtTheCreateTakesItsPlace) {
  const std::string content = Fixture::read_mark(77, 'U', 'C').data();
  struct Row {
    const char* name;
    std::function<void()> appear;
    bool opens;
  } rows[] = {
      {"a file", [&] { board_.file("messages/1.USR", content); }, true},
      {"a directory", [&] { board_.directory("messages/1.USR"); }, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    BoardPath::forget_listings();  // each row a run of its own
    board_.directory("messages");
    bool appeared = false;
    on_create = [&](const char*) {
      if (appeared) return;  // the board's own writes are opened here too
      appeared = true;
      row.appear();
    };
    RecordFile::open("messages\\1.usr", 1, 10);
    std::int16_t status = RecordFile::file_error_status();
    on_create = [](const char*) {};
    ASSERT_TRUE(appeared) << "nothing was created";
    EXPECT_FALSE(board_.exists("messages/1.usr"));
    EXPECT_TRUE(board_.exists("messages/1.USR"));
    if (row.opens) {
      ASSERT_EQ(status, 0);
      std::array<std::uint8_t, 10> buffer{};
      RecordFile::read_record(1, 1, buffer);
      EXPECT_EQ(std::string(buffer.begin(), buffer.end()), content);
    } else {
      EXPECT_NE(status, 0);
    }
    RecordFile::close({1});
    std::filesystem::remove_all(board_.path("messages"));
  }
}

// Another program exchanges messages/, where 1.usr is missing, with a
// directory that holds 1.USR, after the listing that proved it missing and
// just before the create: the file is made in the directory that was
// listed, wherever it stands by then, never beside 1.USR.
TEST_F(ListingRaceTest, ADirectoryExchangedBeforeTheCreateGetsNoSecondSpelling) {
  const std::string content = Fixture::read_mark(77, 'U', 'C').data();
  board_.directory("messages").file("swapped/1.USR", content);
  bool exchanged = false;
  on_create = [&](const char*) {
    if (exchanged) return;
    exchanged = true;
    ASSERT_EQ(::syscall(SYS_renameat2, AT_FDCWD, "messages", AT_FDCWD, "swapped", RENAME_EXCHANGE),
              0)
        << std::strerror(errno);
  };
  RecordFile::open("messages\\1.usr", 1, 10);
  std::int16_t status = RecordFile::file_error_status();
  on_create = [](const char*) {};
  ASSERT_TRUE(exchanged) << "nothing was created";
  // messages/ is now the directory of 1.USR; the one listed stands at swapped/.
  EXPECT_TRUE(board_.exists("messages/1.USR"));
  EXPECT_FALSE(board_.exists("messages/1.usr")) << "created beside 1.USR";
  EXPECT_EQ(board_.read("swapped/1.usr"), "");
  ASSERT_EQ(status, 0);
  std::array<std::uint8_t, 10> buffer{};
  RecordFile::read_record(1, 1, buffer);
  EXPECT_EQ(std::string(buffer.begin(), buffer.end()), std::string(10, '\0'));
}

// messages/, where 1.usr is missing, is exchanged with an empty directory
// just before the create, and the other spelling 1.USR appears in the
// directory that was listed: at the create, or moved in once the watch of the
// read after the create is set. That read, of the directory that was listed,
// sees it, and the file just created there gives way: only 1.USR is left in
// it, and nothing is made in the directory now at the path.
TEST_F(ListingRaceTest, AfterAnExchangeTheCreatedFileGivesWayWhereItWasMade) {
  const std::string content = Fixture::read_mark(77, 'U', 'C').data();
  struct Row {
    const char* name;
    bool at_the_create;  // else moved in during the read after the create
  } rows[] = {
      {"1.USR made at the create", true},
      {"1.USR moved in during the read after the create", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    board_.directory("messages").directory("swapped");
    board_.file("incoming", content);
    bool exchanged = false;
    on_create = [&](const char*) {
      if (exchanged) return;
      exchanged = true;
      if (row.at_the_create) board_.rename("incoming", "messages/1.USR");
      ASSERT_EQ(
          ::syscall(SYS_renameat2, AT_FDCWD, "messages", AT_FDCWD, "swapped", RENAME_EXCHANGE), 0)
          << std::strerror(errno);
    };
    // The listed directory stands at swapped/ once exchanged.
    int moved_in = -1;
    on_watched = [&](const char*) {
      if (!exchanged || row.at_the_create || moved_in >= 0) return;
      board_.rename("incoming", "swapped/1.USR");
      moved_in = listing_number;
    };
    // Behind the cursor of the read it was moved in during.
    on_entry = [&](const char* name) {
      return !(listing_number == moved_in && std::strcmp(name, "1.USR") == 0);
    };
    RecordFile::open("messages\\1.usr", 1, 10);
    on_create = [](const char*) {};
    on_watched = [](const char*) {};
    on_entry = [](const char*) { return true; };
    ASSERT_TRUE(exchanged) << "nothing was created";
    RecordFile::close({1});
    std::vector<std::string> listed;
    for (const auto& entry : std::filesystem::directory_iterator(board_.path("swapped"))) {
      listed.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(listed, std::vector<std::string>{"1.USR"});
    EXPECT_EQ(board_.read("swapped/1.USR"), content);
    EXPECT_TRUE(std::filesystem::is_empty(board_.path("messages")))
        << "made in the directory now at the path";
    std::filesystem::remove_all(board_.path("messages"));
    std::filesystem::remove_all(board_.path("swapped"));
  }
}

// Another program that changes the directory during some reads of it: a
// listing is proved complete only by a read during which nothing changed, at
// most the fourth, and only then is the missing file created; a file that one
// read shows serves at once.
TEST_F(ListingRaceTest, ADirectoryThatChangesDuringItsReads) {
  const std::string content = Fixture::read_mark(4242, 'Y', 'N').data();
  struct Row {
    const char* name;
    int changing_reads;  // the first reads of messages/ during which it changes
    int shown_in;        // the only read that shows 1.USR (0: none has it)
    int reads;           // of messages/, expected
    bool created;
  } rows[] = {
      {"no file, a change during every read", 99, 0, 4, false},
      {"no file, a change during the first three reads", 3, 0, 4, true},
      {"the file shown by the second read only", 99, 2, 2, false},
  };
  for (const auto& [row, refused] : rows_by_watch(rows)) {
    SCOPED_TRACE(std::string(row.name) + (refused ? ", no watch" : ", watched"));
    BoardPath::forget_listings();  // each row a run of its own
    watches_refused = refused;
    board_.directory("messages").file("messages/other", "");
    // Under another spelling, so that the exact name cannot stand in for it.
    if (row.shown_in != 0) board_.file("messages/1.USR", content);
    int reads_of_messages = 0;
    int counted_in = -1;
    on_entry = [&](const char* name) {
      bool of_messages = std::strcmp(name, "other") == 0 || std::strcmp(name, "1.USR") == 0;
      if (of_messages && counted_in != listing_number) {
        counted_in = listing_number;
        ++reads_of_messages;
        if (reads_of_messages <= row.changing_reads) {
          board_.file("messages/churn", "");
          std::remove(board_.path("messages/churn").c_str());
        }
      }
      return !(std::strcmp(name, "1.USR") == 0 && reads_of_messages != row.shown_in);
    };
    RecordFile::open("messages\\1.usr", 1, 10);
    std::int16_t status = RecordFile::file_error_status();
    on_entry = [](const char*) { return true; };
    watches_refused = false;
    // Listed once more after a create, to see whether another spelling appeared.
    EXPECT_EQ(reads_of_messages, row.reads + (row.created ? 1 : 0));
    if (row.shown_in != 0 || row.created) {
      ASSERT_EQ(status, 0);
      std::array<std::uint8_t, 10> buffer{};
      RecordFile::read_record(1, 1, buffer);
      EXPECT_EQ(std::string(buffer.begin(), buffer.end()),
                row.created ? std::string(10, '\0') : content);
    } else {
      EXPECT_NE(status, 0);
    }
    EXPECT_EQ(board_.exists("messages/1.usr"), row.created);
    RecordFile::close({1});
    std::filesystem::remove_all(board_.path("messages"));
  }
}

// A directory that changes during every read, each read showing another of
// the entries that match (directories, so that none serves): the report
// lists every match any read showed, once each, in byte order of names.
TEST_F(ListingRaceTest, AnUnsettledListingReportsTheMatchesOfEveryRead) {
  board_.directory("messages/1.USR").directory("messages/1.Usr").directory("messages/1.usr");
  const std::vector<std::string> shown_by_read = {"1.usr", "1.USR", "1.Usr", "1.usr"};
  int reads_of_messages = 0;
  int counted_in = -1;
  on_entry = [&](const char* name) {
    std::string_view entry(name);
    if (entry.size() != 5 || !entry.starts_with("1.")) return true;
    if (counted_in != listing_number) {
      counted_in = listing_number;
      ++reads_of_messages;
      board_.file("messages/churn", "");
      std::remove(board_.path("messages/churn").c_str());
    }
    std::size_t read = static_cast<std::size_t>(reads_of_messages) - 1;
    return read < shown_by_read.size() && entry == shown_by_read[read];
  };
  BoardPath::Report report = BoardPath::report(TextValue("messages\\1.usr"));
  on_entry = [](const char*) { return true; };
  EXPECT_EQ(reads_of_messages, 4);
  ASSERT_EQ(report.steps.size(), 2U);
  const BoardPath::Step& step = report.steps[1];
  EXPECT_EQ(step.listing, BoardPath::Listing::unsettled);
  std::vector<std::string> names;
  for (const BoardPath::Match& match : step.matches) {
    names.emplace_back(match.name);
    EXPECT_EQ(match.kind, Platform::EntryKind::directory) << match.name;
  }
  EXPECT_EQ(names, (std::vector<std::string>{"1.USR", "1.Usr", "1.usr"}));
}

// Watch faults that the listing's names and stamps cannot show: a queue that
// overflowed during the proving read (its events lost), and the directory's
// path made to name another directory between its open and the watch (the
// watch then lands there, and a change in the directory read goes unseen),
// also when the path names the directory read again by the time it is
// examined: the other directory, watched, moved away, or a file at the path
// while the watch was set. No such read is taken as proof: a
// second proving read is made before the create.
TEST_F(ListingRaceTest, AWatchThatCannotVouchForTheReadIsNoProof) {
  struct Row {
    const char* name;
    std::function<void()> before_watch;         // just before the proving read's watch
    std::function<void()> after_watch = [] {};  // just after it
  } rows[] = {
      {"the queue overflowed", [] { overflow_next = true; }},
      {"the path moved to another directory",
       [&] {
         board_.rename("messages", "listed");
         board_.directory("messages");
       }},
      {"another directory at the path while watched, then moved away",
       [&] {
         board_.rename("messages", "listed");
         board_.directory("messages");
       },
       [&] {
         board_.rename("messages", "watched");
         board_.rename("listed", "messages");
       }},
      // A second link of the file, kept until the row ends, so that taking
      // it from the path changes only its link count, which a watch of names
      // does not report.
      {"a file at the path while the watch was set",
       [&] {
         board_.rename("messages", "listed");
         board_.file("linked", "");
         std::filesystem::create_hard_link(board_.path("linked"), board_.path("messages"));
       },
       [&] {
         std::filesystem::remove(board_.path("messages"));
         board_.rename("listed", "messages");
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    BoardPath::forget_listings();  // each row a run of its own
    board_.directory("messages").file("messages/1.USR", "");
    int watches = 0;
    on_watch = [&](const char*) {
      if (++watches == 1) row.before_watch();
    };
    on_watched = [&](const char*) {
      if (watches == 1) row.after_watch();
    };
    // 1.USR hidden from every read of the directory first opened as
    // messages/, as a rename behind the cursor would hide it.
    on_entry = [](const char* name) { return std::strcmp(name, "1.USR") != 0; };
    RecordFile::open("messages\\1.usr", 1, 10);
    on_entry = [](const char*) { return true; };
    on_watch = [](const char*) {};
    on_watched = [](const char*) {};
    overflow_next = false;
    EXPECT_GE(watches, 3) << "the first proving read was taken as proof";
    RecordFile::close({1});
    std::filesystem::remove_all(board_.path("messages"));
    std::filesystem::remove_all(board_.path("listed"));
    std::filesystem::remove_all(board_.path("watched"));
    std::filesystem::remove(board_.path("linked"));
  }
}

// With no watch, another host's change during the proving read whose
// modification time it then set back shows only in the directory's change
// time: the read is taken again, and the file made meanwhile is found.
TEST_F(ListingRaceTest, AChangeWithItsModificationTimeSetBackIsSeen) {
  const std::string content = Fixture::read_mark(9, 'C', 'T').data();
  board_.directory("messages").file("messages/other", "");
  watches_refused = true;
  int reads_of_messages = 0;
  int counted_in = -1;
  on_entry = [&](const char* name) -> bool {
    if (std::strcmp(name, "other") == 0 && counted_in != listing_number) {
      counted_in = listing_number;
      if (++reads_of_messages == 2) {
        struct stat before;
        EXPECT_EQ(::stat(board_.path("messages").c_str(), &before), 0);
        board_.file("messages/1.USR", content);
        const timespec times[2] = {before.st_atim, before.st_mtim};
        EXPECT_EQ(::utimensat(AT_FDCWD, board_.path("messages").c_str(), times, 0), 0);
      }
    }
    // Behind the cursor of the read during which it was made.
    return !(std::strcmp(name, "1.USR") == 0 && reads_of_messages == 2);
  };
  RecordFile::open("messages\\1.usr", 1, 10);
  std::int16_t status = RecordFile::file_error_status();
  on_entry = [](const char*) { return true; };
  watches_refused = false;
  EXPECT_FALSE(board_.exists("messages/1.usr")) << "created beside 1.USR";
  ASSERT_EQ(status, 0);
  std::array<std::uint8_t, 10> buffer{};
  RecordFile::read_record(1, 1, buffer);
  EXPECT_EQ(std::string(buffer.begin(), buffer.end()), content);
}

// A directory the first read saw as 1.USR is gone by the proving read, which
// shows no match: what the first read saw is no longer there, and the file
// is created.
TEST_F(ListingRaceTest, AMatchGoneByTheProvingReadIsNotCounted) {
  board_.directory("messages/1.USR");
  on_entry = [&](const char* name) {
    if (std::strcmp(name, "1.USR") == 0) std::filesystem::remove(board_.path("messages/1.USR"));
    return true;
  };
  RecordFile::open("messages\\1.usr", 1, 10);
  on_entry = [](const char*) { return true; };
  EXPECT_EQ(RecordFile::file_error_status(), 0);
  EXPECT_TRUE(board_.exists("messages/1.usr"));
}

// Another program makes both spellings just before the create: the tool's own
// spelling, found at the create, is opened as the board's file, and both
// stay.
TEST_F(ListingRaceTest, BothSpellingsMadeAtTheCreateStay) {
  board_.directory("messages");
  const std::string content = Fixture::read_mark(5, 'A', 'B').data();
  bool appeared = false;
  on_create = [&](const char*) {
    if (appeared) return;
    appeared = true;
    board_.file("messages/1.usr", content).file("messages/1.USR", "");
  };
  RecordFile::open("messages\\1.usr", 1, 10);
  std::int16_t status = RecordFile::file_error_status();
  on_create = [](const char*) {};
  ASSERT_TRUE(appeared) << "nothing was created";
  ASSERT_EQ(status, 0);
  std::array<std::uint8_t, 10> buffer{};
  RecordFile::read_record(1, 1, buffer);
  EXPECT_EQ(std::string(buffer.begin(), buffer.end()), content);
  EXPECT_EQ(board_.read("messages/1.usr"), content);
  EXPECT_TRUE(board_.exists("messages/1.USR"));
}

// With no watch, a read proves a name absent only once the directory's
// stamps have stood for their granularity since they were first seen: whole
// seconds count as two, stamps of 10 ms (exFAT) as 10 ms, and the coarser of
// the two stamps counts (a change time of whole seconds beside a modification
// time of 10 ms, as a file server may keep them). A file hidden from
// the first read (stored under another spelling) is found by the next one at
// once, with no create tried; with no file, the create comes after one wait
// of that granularity, and no longer.
TEST_F(ListingRaceTest, WholeSecondTimesAndAFileHiddenFromTheFirstRead) {
  const std::string content = Fixture::read_mark(4242, 'Y', 'N').data();
  using std::chrono::milliseconds;
  struct Row {
    bool file;
    long stamp_fraction;       // nanoseconds of the directory's modification time
    milliseconds least, most;  // the run's time when no file is there
    bool whole_second_change_time = false;
  } rows[] = {
      {true, 0, {}, {}},
      {false, 0, milliseconds(1900), milliseconds(3500)},
      {false, 120'000'000, milliseconds(9), milliseconds(1500)},
      {false, 120'000'000, milliseconds(1900), milliseconds(3500), true},
  };
  for (const Row& row : rows) {
    bool file = row.file;
    SCOPED_TRACE(testing::Message()
                 << (file ? "the file hidden from the first read" : "no file") << ", stamps at "
                 << row.stamp_fraction << " ns"
                 << (row.whole_second_change_time ? ", whole-second change time" : ""));
    BoardPath::forget_listings();  // each row a run of its own
    watches_refused = true;
    whole_second_change_times = row.whole_second_change_time;
    board_.directory("messages");
    if (file) board_.file("messages/1.USR", content);
    timespec now;
    ::clock_gettime(CLOCK_REALTIME, &now);
    const timespec stamps[2] = {{now.tv_sec - 1, row.stamp_fraction},
                                {now.tv_sec - 1, row.stamp_fraction}};
    ASSERT_EQ(::utimensat(AT_FDCWD, board_.path("messages").c_str(), stamps, 0), 0);
    bool hidden = false;
    on_entry = [&](const char* name) {
      if (!file || std::strcmp(name, "1.USR") != 0 || hidden) return true;
      hidden = true;
      return false;
    };
    int creates = 0;
    on_create = [&](const char* path) {
      creates += std::string_view(path).ends_with("1.usr") ? 1 : 0;
    };
    auto started = std::chrono::steady_clock::now();
    RecordFile::open("messages\\1.usr", 1, 10);
    auto took = std::chrono::steady_clock::now() - started;
    std::int16_t status = RecordFile::file_error_status();
    if (!file) {
      EXPECT_GE(took, row.least) << "created before the stamps' granularity had passed";
      EXPECT_LT(took, row.most) << "waited more than once";
    }
    on_entry = [](const char*) { return true; };
    on_create = [](const char*) {};
    watches_refused = false;
    whole_second_change_times = false;
    ASSERT_EQ(status, 0);
    EXPECT_EQ(hidden, file) << "the file was not hidden";
    EXPECT_EQ(creates, file ? 0 : 1) << "the first read was taken as complete";
    std::array<std::uint8_t, 10> buffer{};
    RecordFile::read_record(1, 1, buffer);
    EXPECT_EQ(std::string(buffer.begin(), buffer.end()), file ? content : std::string(10, '\0'));
    RecordFile::close({1});
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(board_.path("messages"))) {
      names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{file ? "1.USR" : "1.usr"});
    std::filesystem::remove_all(board_.path("messages"));
  }
}

// With no watch, the wait for the stamps' granularity is timed on a clock
// that no setting of the time moves: the real-time clock set back an hour
// during the first read of a directory delays the create by nothing. The run
// is made in a child process, ended if it takes longer than its bound.
TEST_F(ListingRaceTest, TheClockSetBackDelaysNoCreate) {
  using std::chrono::seconds;
  board_.directory("messages").file("messages/other", "");
  constexpr auto kBound = seconds(20);
  auto started = std::chrono::steady_clock::now();
  pid_t child = ::fork();
  ASSERT_GE(child, 0) << std::strerror(errno);
  if (child == 0) {
    watches_refused = true;
    on_entry = [](const char* name) {
      if (std::strcmp(name, "other") == 0) realtime_set_back = 3600;
      return true;
    };
    RecordFile::open("messages\\1.usr", 1, 10);
    ::_exit(RecordFile::file_error_status() == 0 && realtime_set_back != 0 ? 0 : 1);
  }
  int status = 0;
  pid_t ended = 0;
  while ((ended = ::waitpid(child, &status, WNOHANG)) == 0 &&
         std::chrono::steady_clock::now() - started < kBound) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (ended == 0) {
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
  }
  auto took = std::chrono::steady_clock::now() - started;
  ASSERT_EQ(ended, child) << "the run had not ended after " << kBound.count() << " s";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  EXPECT_LT(took, seconds(5));
  EXPECT_TRUE(board_.exists("messages/1.usr"));
}

// Each file-system type whose every change passes through this host's
// kernel makes the watch proof: a missing file is created after one watched
// read, with no wait for the stamps, even where they are whole seconds. On a
// type not known to be one (a network file system) the watch is no proof,
// and the create waits for the stamps' granularity.
TEST_F(ListingRaceTest, EachLocalFileSystemTypeMakesTheWatchProof) {
  using std::chrono::milliseconds;
  struct Row {
    const char* name;
    unsigned long type;  // as fstatfs reports it
    bool watch_is_proof;
  } rows[] = {
      {"ext4", 0xEF53, true},        {"xfs", 0x58465342, true},   {"btrfs", 0x9123683E, true},
      {"tmpfs", 0x01021994, true},   {"f2fs", 0xF2F52010, true},  {"vfat", 0x4d44, true},
      {"exfat", 0x2011BAB0, true},   {"ntfs3", 0x7366746e, true}, {"ntfs", 0x5346544e, true},
      {"overlay", 0x794c7630, true}, {"nfs", 0x6969, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    board_.directory("messages").file("messages/other", "");
    timespec now;
    ::clock_gettime(CLOCK_REALTIME, &now);
    const timespec stamps[2] = {{now.tv_sec - 1, 0}, {now.tv_sec - 1, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, board_.path("messages").c_str(), stamps, 0), 0);
    int watches = 0;
    int watches_before_create = -1;
    on_watch = [&](const char*) { ++watches; };
    auto started = std::chrono::steady_clock::now();
    auto created = started;
    on_create = [&](const char*) {
      if (watches_before_create >= 0) return;
      watches_before_create = watches;
      created = std::chrono::steady_clock::now();
    };
    reported_type = row.type;
    RecordFile::open("messages\\1.usr", 1, 10);
    reported_type = 0;
    on_watch = [](const char*) {};
    on_create = [](const char*) {};
    EXPECT_EQ(RecordFile::file_error_status(), 0);
    ASSERT_GE(watches_before_create, 0) << "nothing was created";
    if (row.watch_is_proof) {
      EXPECT_EQ(watches_before_create, 1);
      EXPECT_LT(created - started, milliseconds(1900)) << "waited for the stamps";
    } else {
      EXPECT_EQ(watches_before_create, 0) << "a watch was set where it is no proof";
      EXPECT_GE(created - started, milliseconds(1900)) << "created before the stamps' granularity";
    }
    RecordFile::close({1});
    std::filesystem::remove_all(board_.path("messages"));
  }
}

// Another spelling appears at the create, and while the directory is listed
// again the file just created is changed: filled by another program, or
// another file moved into its place. The created name then is another
// program's file and stays as that program left it; the other spelling is
// opened.
TEST_F(ListingRaceTest, TheCreatedFileChangedDuringTheRecheckStays) {
  const std::string content = Fixture::read_mark(77, 'U', 'C').data();
  struct Row {
    const char* name;
    std::function<void()> change;
    std::string left;  // what messages/1.usr holds afterwards
  } rows[] = {
      {"its size", [&] { board_.file("messages/1.usr", "filled"); }, "filled"},
      {"its inode",
       [&] {
         board_.file("messages/moved", "");
         board_.rename("messages/moved", "messages/1.usr");
       },
       ""},
      {"a symbolic link to it in its place",
       [&] {
         board_.rename("messages/1.usr", "messages/moved");
         board_.symlink("moved", "messages/1.usr");
       },
       ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    BoardPath::forget_listings();  // each row a run of its own
    board_.directory("messages");
    bool appeared = false;
    bool changed = false;
    on_create = [&](const char*) {
      if (appeared) return;  // the board's own writes are opened here too
      appeared = true;
      board_.file("messages/1.USR", content);
    };
    on_entry = [&](const char*) {
      if (appeared && !changed && board_.exists("messages/1.usr")) {
        changed = true;
        row.change();
      }
      return true;
    };
    RecordFile::open("messages\\1.usr", 1, 10);
    std::int16_t status = RecordFile::file_error_status();
    on_create = [](const char*) {};
    on_entry = [](const char*) { return true; };
    ASSERT_TRUE(changed) << "the directory was not listed after the create";
    ASSERT_EQ(status, 0);
    std::array<std::uint8_t, 10> buffer{};
    RecordFile::read_record(1, 1, buffer);
    EXPECT_EQ(std::string(buffer.begin(), buffer.end()), content);
    RecordFile::close({1});
    ASSERT_TRUE(board_.exists("messages/1.usr")) << "another program's file was removed";
    EXPECT_EQ(board_.read("messages/1.usr"), row.left);
    std::filesystem::remove_all(board_.path("messages"));
  }
}

// With no watch to be had, a missing file is created only after the floor of
// the stamps' granularity has passed since the directory was first seen,
// though its stamps show nanoseconds.
TEST_F(ListingRaceTest, NoWatchWaitsOutTheGranularityFloor) {
  board_.directory("messages");
  watches_refused = true;
  auto started = std::chrono::steady_clock::now();
  RecordFile::open("messages\\1.usr", 1, 10);
  auto took = std::chrono::steady_clock::now() - started;
  watches_refused = false;
  EXPECT_EQ(RecordFile::file_error_status(), 0);
  EXPECT_TRUE(board_.exists("messages/1.usr"));
  EXPECT_GE(took, std::chrono::nanoseconds(BoardPath::kLeastGranularityWithoutWatch));
  RecordFile::close({1});
}

}  // namespace
