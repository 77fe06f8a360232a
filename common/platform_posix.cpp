#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <sys/time.h>
#include <sys/uio.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platform.h"

// Records beyond 2 GiB and directories whose listing hands out 64-bit
// offsets (XFS, NFS, qemu-user) need a 64-bit off_t on 32-bit hosts too.
static_assert(sizeof(off_t) == 8, "build with _FILE_OFFSET_BITS=64");
// A file or directory dated after 2038-01-19 cannot be examined with a
// 32-bit time_t: stat fails with EOVERFLOW, and the file would count as missing.
static_assert(sizeof(time_t) == 8, "build with _TIME_BITS=64");

namespace Platform {
namespace {

// The one place where a host error becomes our failure value.
int failure() { return -(errno != 0 ? errno : EIO); }

const char* host_name(const Bytes& host_path) {
  return host_path.empty() ? "." : host_path.c_str();
}

EntryKind kind_of(mode_t mode) {
  if (S_ISREG(mode)) return EntryKind::regular;
  return S_ISDIR(mode) ? EntryKind::directory : EntryKind::other;
}

// A file never takes the descriptor of a closed standard stream, so what a
// tool writes to standard output, or reads as its answer, never reaches a
// data file.
Handle above_standard_streams(int descriptor) {
  if (descriptor > STDERR_FILENO) return descriptor;
  int moved = ::fcntl(descriptor, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  Handle result = moved < 0 ? failure() : moved;
  ::close(descriptor);
  return result;
}

// Times and durations are nanoseconds throughout, as Platform::pause takes them.
constexpr std::int64_t kNanosecondsPerSecond = 1'000'000'000;

std::int64_t nanoseconds(const timespec& time) {
  return static_cast<std::int64_t>(time.tv_sec) * kNanosecondsPerSecond + time.tv_nsec;
}

// The longest an open waits for another program to give up its lease on a
// file: a little above the kernel's default lease-break time (45 s), after
// which the kernel takes the lease away itself.
constexpr std::int64_t kLongestLeaseWait = 50 * kNanosecondsPerSecond;
constexpr std::int64_t kLeaseRetry = 10'000'000;

// The descriptor of a non-blocking open. Another program's lease fails such
// an open with EWOULDBLOCK once the kernel has asked the holder to let go;
// while a regular file stands there, the open is tried again, as a blocking
// open would wait. Each try is non-blocking, so a FIFO or device swapped in
// meanwhile never blocks it.
int open_waiting_for_leases(int at, const Bytes& host_path, int flags) {
  const std::int64_t give_up = monotonic_clock() + kLongestLeaseWait;
  for (;;) {
    int descriptor =
        ::openat(at, host_name(host_path), flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
    if (descriptor >= 0) return descriptor;
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK || monotonic_clock() >= give_up) return -1;
    struct stat status;
    if (::fstatat(at, host_name(host_path), &status, 0) != 0 || !S_ISREG(status.st_mode)) {
      errno = EWOULDBLOCK;
      return -1;
    }
    pause(kLeaseRetry);
  }
}

// Opens without blocking (a FIFO without a writer, a device), then keeps the
// descriptor only for a regular file, in blocking mode from then on. A
// relative `host_path` starts at the directory `at`.
Handle open_regular(const Bytes& host_path, int flags, int at = AT_FDCWD,
                    FileIdentity* identity = nullptr) {
  int descriptor = open_waiting_for_leases(at, host_path, flags);
  if (descriptor < 0) return failure();
  struct stat status;
  Handle result = descriptor;
  bool examined = ::fstat(descriptor, &status) == 0;
  if (examined && identity != nullptr) {
    *identity = {static_cast<std::uint64_t>(status.st_dev),
                 static_cast<std::uint64_t>(status.st_ino)};
  }
  if (examined && !S_ISREG(status.st_mode)) {
    result = S_ISDIR(status.st_mode) ? -EISDIR : not_regular_code();
  } else if (!examined ||
             ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK) != 0) {
    result = failure();
  }
  if (result < 0) {
    ::close(descriptor);
    return result;
  }
  return above_standard_streams(descriptor);
}

DirectoryStamps stamps_of(const struct stat& status) {
  return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino),
          nanoseconds(status.st_ctim), nanoseconds(status.st_mtim)};
}

// The file systems whose every change passes through this kernel, so that a
// watch set here sees it: the local disk file systems and tmpfs, overlay
// (whose layers must not be changed beneath it while it is mounted), and FUSE
// on a local block device (fuseblk: exfat-fuse, ntfs-3g), whose one daemon
// makes every change. FUSE over anything else (sshfs, bindfs) has a device
// number of major 0, as network and other virtual file systems have.
constexpr unsigned long kSeenThroughThisKernel[] = {
    0xEF53,      // ext2, ext3, ext4
    0x58465342,  // xfs
    0x9123683E,  // btrfs
    0x01021994,  // tmpfs
    0xF2F52010,  // f2fs
    0x4d44,      // vfat, msdos
    0x2011BAB0,  // exfat
    0x7366746e,  // ntfs3
    0x5346544e,  // ntfs
    0x794c7630,  // overlay
};
constexpr unsigned long kFuse = 0x65735546;

// True for a file system of type `type` whose directory has the device
// number `device`.
bool seen_through_this_kernel(unsigned long type, dev_t device) {
  if (type == kFuse) return major(device) != 0;
  return std::find(std::begin(kSeenThroughThisKernel), std::end(kSeenThroughThisKernel), type) !=
         std::end(kSeenThroughThisKernel);
}

bool watch_sees_every_change(int directory) {
  struct statfs system;
  struct stat status;
  return ::fstatfs(directory, &system) == 0 && ::fstat(directory, &status) == 0 &&
         seen_through_this_kernel(static_cast<unsigned long>(system.f_type), status.st_dev);
}

// Every change of a directory's names, and of the directory itself going.
constexpr std::uint32_t kNameChanges = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                       IN_MOVE_SELF | IN_DELETE_SELF | IN_ONLYDIR;

// The run's one watch instance, made when first needed; -1 while none could
// be had, and then asked for again at the next watched read.
int watch_instance = -1;

int the_watch_instance() {
  if (watch_instance < 0) watch_instance = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  return watch_instance;
}

// True when an event of watch `watch` has arrived, or the queue overflowed.
// Events of watches removed earlier (the IN_IGNORED that each removal
// queues) are passed over.
bool saw_change(int instance, int watch) {
  alignas(inotify_event) char events[4096];
  for (;;) {
    ssize_t got = ::read(instance, events, sizeof events);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return !(errno == EAGAIN || errno == EWOULDBLOCK);
    if (got == 0) return true;
    for (ssize_t at = 0; at < got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(events + at);
      if (event->wd == watch || (event->mask & IN_Q_OVERFLOW) != 0) return true;
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
}

// Reads the names of `directory` from its first entry to its last into
// `names`. Returns 0, or the error that ended it.
int read_names(DIR* directory, List<Bytes>& names) {
  constexpr std::size_t kUsualEntries = 32;
  names.reserve(kUsualEntries);
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(directory);
    if (entry == nullptr) return errno;
    const char* name = entry->d_name;
    if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
    names.emplace_back(name);
  }
}

// Examined by fstatat, as a path is, so that the two stamps compare exactly:
// fstat may give coarser ones (qemu-user's s390x drops its nanoseconds).
void examine(int directory, Examination& examination) {
  struct stat status;
  examination.done = ::fstatat(directory, "", &status, AT_EMPTY_PATH) == 0;
  examination.at = monotonic_clock();
  if (examination.done) examination.stamps = stamps_of(status);
}

int open_directory(const Bytes& host_path, DirectoryHandle held) {
  int descriptor;
  do {
    descriptor = held >= 0
                     ? ::openat(static_cast<int>(held), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                     : ::open(host_name(host_path), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } while (descriptor < 0 && errno == EINTR);
  return descriptor;
}

// Waits until `descriptor` is ready for `events`; false when it never can be,
// or when it reports one of `ending` (a terminal hung up).
bool wait_for(int descriptor, short events, short ending = POLLNVAL) {
  pollfd watched = {descriptor, events, 0};
  for (;;) {
    int ready = ::poll(&watched, 1, -1);
    if (ready > 0) return (watched.revents & ending) == 0;
    if (ready < 0 && errno != EINTR) return false;
  }
}

[[noreturn]] void end_quietly(int /*signal*/) { ::_exit(kQuietFailureStatus); }

// How long before a finite hard CPU-time limit the run ends by itself. At
// that limit the kernel sends SIGKILL, with no SIGXCPU before it when the
// soft limit is the same (as `ulimit -t`, `prlimit --cpu=N` and systemd's
// LimitCPU= set them); the kernel checks the limit on its clock ticks.
constexpr std::int64_t kBeforeHardCpuLimit = 100'000;  // microseconds
constexpr std::int64_t kMicrosecondsPerSecond = 1'000'000;
// A hard limit beyond this is never reached by a run.
constexpr rlim_t kLongestCpuLimit = 1'000'000'000;  // seconds

// The process's CPU time as the kernel holds it against the limit and as the
// profiling timer counts it: user and system time sampled on the kernel's
// ticks, which on a busy machine may stray a fifth from the exact time that
// getrusage gives. A process's CPU-time clocks are numbered
// (~pid << 3) | kind, pid 0 being the caller and kind 0 this one.
constexpr clockid_t kProfilingClock = ~clockid_t{0} << 3;

// Ends the run at once when the CPU time used is already at or past a finite
// soft CPU-time limit (a launcher in front of the process used it), and arms
// the process's profiling timer to end the run quietly a little before a
// finite hard limit, counting the CPU time used before the process started.
void end_at_cpu_limits() {
  rlimit limit;
  // The soft limit is never above the hard one.
  if (::getrlimit(RLIMIT_CPU, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return;
  timespec used;
  if (::clock_gettime(kProfilingClock, &used) != 0) return;
  if (limit.rlim_cur <= kLongestCpuLimit && used.tv_sec >= static_cast<time_t>(limit.rlim_cur)) {
    exit_now(kQuietFailureStatus);
  }
  if (limit.rlim_max == RLIM_INFINITY || limit.rlim_max > kLongestCpuLimit) return;
  std::int64_t left =
      static_cast<std::int64_t>(limit.rlim_max) * kMicrosecondsPerSecond - kBeforeHardCpuLimit -
      static_cast<std::int64_t>(used.tv_sec) * kMicrosecondsPerSecond - used.tv_nsec / 1000;
  // A zero time would disarm the timer; the least one ends the run at once.
  left = std::max<std::int64_t>(left, 1);
  struct sigaction action = {};
  action.sa_handler = end_quietly;
  ::sigaction(SIGPROF, &action, nullptr);
  itimerval timer = {};
  timer.it_value.tv_sec = static_cast<time_t>(left / kMicrosecondsPerSecond);
  timer.it_value.tv_usec = static_cast<suseconds_t>(left % kMicrosecondsPerSecond);
  ::setitimer(ITIMER_PROF, &timer, nullptr);
}

// Set before main, so that they hold from the first step of every run: a
// reader that went away, or a file-size limit, turns a write into a failure
// the caller sees, and a CPU-time limit ends the run at once with status 1,
// writing nothing more; none of them ends the process by a signal (which
// could leave a core file among the board's files). SIGXCPU and SIGPROF are
// unblocked, as a parent may have blocked them, and a finite hard limit,
// which the kernel enforces with SIGKILL, is forestalled. The CPU-time
// timers a profiling parent left armed (they survive exec) are disarmed, and
// a SIGPROF or SIGXCPU a parent left pending (blocked, it came before exec)
// is dropped: only a limit of this process's own, reached or still to come,
// ends the run. The real-time timer is the caller's own timeout and stays.
struct QuietSignals {
  QuietSignals() {
    struct sigaction action = {};
    action.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &action, nullptr);
    ::sigaction(SIGXFSZ, &action, nullptr);
    const itimerval disarmed = {};
    ::setitimer(ITIMER_PROF, &disarmed, nullptr);
    ::setitimer(ITIMER_VIRTUAL, &disarmed, nullptr);
    // Ignoring a signal discards it where it is pending.
    ::sigaction(SIGPROF, &action, nullptr);
    ::sigaction(SIGXCPU, &action, nullptr);
    action.sa_handler = end_quietly;
    ::sigaction(SIGXCPU, &action, nullptr);
    end_at_cpu_limits();
    sigset_t cpu_limit;
    ::sigemptyset(&cpu_limit);
    ::sigaddset(&cpu_limit, SIGXCPU);
    ::sigaddset(&cpu_limit, SIGPROF);
    ::sigprocmask(SIG_UNBLOCK, &cpu_limit, nullptr);
  }
} quiet_signals;

// True when standard input is a terminal in non-canonical mode, where a read
// that gives no byte (VMIN 0) means that nothing has been typed yet.
bool input_is_raw_terminal() {
  termios modes;
  return ::tcgetattr(STDIN_FILENO, &modes) == 0 && (modes.c_lflag & ICANON) == 0;
}

}  // namespace

EntryKind entry_kind(const Bytes& host_path) { return entry_status(host_path).kind; }

EntryStatus entry_status(const Bytes& host_path) {
  struct stat status;
  if (::stat(host_name(host_path), &status) != 0) return {};
  return {kind_of(status.st_mode),
          {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)}};
}

SpecialKind special_kind(const Bytes& host_path) {
  struct stat status;
  if (::stat(host_name(host_path), &status) != 0) return SpecialKind::unknown;
  if (S_ISFIFO(status.st_mode)) return SpecialKind::fifo;
  if (S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode)) return SpecialKind::device;
  if (S_ISSOCK(status.st_mode)) return SpecialKind::socket;
  return SpecialKind::unknown;
}

std::int64_t owner_of(const Bytes& host_path) {
  struct stat status;
  if (::stat(host_name(host_path), &status) != 0) return -1;
  return status.st_uid;
}

std::int64_t running_user() { return ::geteuid(); }

namespace {

// The FUSE subtype that /proc/self/mountinfo gives the mount of device
// `device` ("fuse.sshfs" gives "sshfs"), or empty.
Bytes fuse_subtype_of(dev_t device) {
  int table = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
  if (table < 0) return {};
  Bytes text;
  char piece[4096];
  for (;;) {
    ssize_t got = ::read(table, piece, sizeof piece);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    text.append(piece, static_cast<std::size_t>(got));
  }
  ::close(table);
  // A line: mount id, parent id, major:minor, root, mount point, options,
  // optional fields, "-", type, source, super options.
  // Appended piece by piece: GCC 12 at -O3 warns falsely of overlap in a
  // chain of operator+ that begins with a literal.
  Bytes wanted(" ");
  wanted += decimal_text(major(device));
  wanted += ':';
  wanted += decimal_text(minor(device));
  wanted += ' ';
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.view().find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line(text.data() + at, end - at);
    at = end + 1;
    std::size_t parent = line.find(' ');
    std::size_t number = parent == std::string_view::npos ? parent : line.find(' ', parent + 1);
    if (number == std::string_view::npos || slice(line, number, wanted.size()) != wanted.view()) {
      continue;
    }
    std::size_t separator = line.find(" - ");
    if (separator == std::string_view::npos) continue;
    std::string_view type = slice(line, separator + 3);
    type = slice(type, 0, type.find(' '));
    constexpr std::string_view kFusePrefix = "fuse.";
    if (type.starts_with(kFusePrefix)) {
      return Bytes(slice(type, kFusePrefix.size()));
    }
    return {};
  }
  return {};
}

}  // namespace

FileSystemFacts file_system_of(const Bytes& host_path) {
  FileSystemFacts facts;
  struct stat status;
  struct statfs system;
  // By path, not opened: the directory's listings stay the board path's.
  if (::stat(host_name(host_path), &status) != 0 || ::statfs(host_name(host_path), &system) != 0) {
    return facts;
  }
  auto type = static_cast<unsigned long>(system.f_type);
  facts.examined = true;
  facts.watch_is_proof = seen_through_this_kernel(type, status.st_dev);
  if (type == kFuse) facts.fuse_subtype = fuse_subtype_of(status.st_dev);
  return facts;
}

Bytes join_path(const Bytes& directory, std::string_view name) {
  Bytes result = directory;
  if (!result.empty()) result += '/';
  result += name;
  return result;
}

int change_directory(const Bytes& host_path) {
  return ::chdir(host_name(host_path)) != 0 ? failure() : 0;
}

namespace {

// Sets the watch of a watched read on the directory open as `descriptor`, where
// one is proof. Returns the watch, or -1 with `watch` saying why there is none.
int set_watch(int descriptor, const Bytes& watched, Watch& watch) {
  watch = Watch::blind;
  if (!watch_sees_every_change(descriptor)) return -1;
  watch = Watch::refused;
  int instance = the_watch_instance();
  int set = instance < 0 ? -1 : ::inotify_add_watch(instance, watched.c_str(), kNameChanges);
  if (set >= 0) watch = Watch::quiet;
  return set;
}

// Lists the directory open as `descriptor` into `names`, through a descriptor
// of its own when `keep` (closing the listing then leaves `descriptor` open).
// Returns 0, or the error that ended it.
int list(int descriptor, bool keep, List<Bytes>& names) {
  int listed = keep ? ::fcntl(descriptor, F_DUPFD_CLOEXEC, 0) : descriptor;
  DIR* directory = listed < 0 ? nullptr : ::fdopendir(listed);
  if (directory == nullptr) {
    // Memory that runs out ends the run, as it does for every allocation; it
    // must not pass for a directory that cannot be read.
    if (listed >= 0 && errno == ENOMEM) exit_now(kQuietFailureStatus);
    if (listed >= 0) ::close(listed);
    return EIO;
  }
  int ended_by = read_names(directory, names);
  ::closedir(directory);
  return ended_by;
}

}  // namespace

DirectoryRead read_directory(const Bytes& host_path, ReadKind kind, DirectoryHandle held) {
  int descriptor = open_directory(host_path, held);
  if (descriptor < 0) return {};
  bool watched = kind == ReadKind::watched;
  DirectoryRead result;
  // A directory read by its path is watched by its path once it is open: the
  // same identity there after the read shows that the path named the opened
  // directory all along. A held one is watched wherever it stands now.
  int watch = -1;
  if (watched) {
    watch = set_watch(
        descriptor, held >= 0 ? "/proc/self/fd/" + decimal_text(descriptor) : host_name(host_path),
        result.watch);
  }
  examine(descriptor, result.before);
  int ended_by = list(descriptor, watched, result.names);
  if (watched) {
    examine(descriptor, result.after);
    struct stat named;
    // An interrupted listing may have missed names: not the directory read.
    result.path_names_it = ended_by == 0 && result.after.done &&
                           (held >= 0 || (::stat(host_name(host_path), &named) == 0 &&
                                          stamps_of(named) == result.after.stamps));
    if (watch >= 0) {
      if (saw_change(watch_instance, watch)) result.watch = Watch::saw_change;
      ::inotify_rm_watch(watch_instance, watch);
    }
  }
  if (ended_by != 0 && ended_by != EINTR) {
    if (watched) ::close(descriptor);
    return {};
  }
  result.listed = true;
  if (watched) result.directory = descriptor;
  return result;
}

void release_directory(DirectoryHandle directory) {
  if (directory >= 0) ::close(static_cast<int>(directory));
}

std::int64_t monotonic_clock() {
  timespec now = {};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return nanoseconds(now);
}

void pause(std::int64_t duration) {
  timespec wanted = {static_cast<time_t>(duration / kNanosecondsPerSecond),
                     static_cast<long>(duration % kNanosecondsPerSecond)};
  while (::nanosleep(&wanted, &wanted) != 0 && errno == EINTR) {
  }
}

Handle create_new(const Bytes& directory_path, DirectoryHandle held, std::string_view name) {
  constexpr int kExclusive = O_RDONLY | O_CREAT | O_EXCL;
  if (held < 0) return open_regular(join_path(directory_path, name), kExclusive);
  return open_regular(Bytes(name), kExclusive, static_cast<int>(held));
}

int remove_created(Handle handle, const Bytes& directory_path, DirectoryHandle held,
                   std::string_view name) {
  struct stat opened;
  struct stat named;
  int descriptor = static_cast<int>(handle);
  int directory = held >= 0 ? static_cast<int>(held) : AT_FDCWD;
  Bytes entry = held >= 0 ? Bytes(name) : join_path(directory_path, name);
  bool still_it = ::fstat(descriptor, &opened) == 0 &&
                  ::fstatat(directory, entry.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
                  opened.st_dev == named.st_dev && opened.st_ino == named.st_ino &&
                  S_ISREG(named.st_mode) && opened.st_size == 0;
  // Closed before the removal: a FUSE file system (sshfs) keeps a file
  // removed while open under a hidden name, which the removal by path after
  // the close may then miss.
  ::close(descriptor);
  if (!still_it) return -EEXIST;
  return ::unlinkat(directory, entry.c_str(), 0) != 0 ? failure() : 0;
}

Handle open_for_reading(const Bytes& host_path) { return open_regular(host_path, O_RDONLY); }

Handle open_for_reading(const Bytes& host_path, FileIdentity& identity) {
  return open_regular(host_path, O_RDONLY, AT_FDCWD, &identity);
}

std::int64_t read_at(Handle handle, std::uint8_t* buffer, std::size_t count, std::int64_t offset) {
  std::size_t done = 0;
  while (done < count) {
    ssize_t got = ::pread(static_cast<int>(handle), buffer + done, count - done,
                          static_cast<off_t>(offset) + static_cast<off_t>(done));
    if (got < 0) {
      if (errno == EINTR) continue;
      return failure();
    }
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return static_cast<std::int64_t>(done);
}

std::int64_t read_some(Handle handle, std::uint8_t* buffer, std::size_t count) {
  ssize_t got;
  do {
    got = ::read(static_cast<int>(handle), buffer, count);
  } while (got < 0 && errno == EINTR);
  return got < 0 ? failure() : got;
}

std::int64_t file_size(Handle handle) {
  struct stat status;
  if (::fstat(static_cast<int>(handle), &status) != 0) return failure();
  return status.st_size;
}

DataExtent data_extent(Handle handle, std::int64_t offset) {
  int descriptor = static_cast<int>(handle);
  off_t start = ::lseek(descriptor, static_cast<off_t>(offset), SEEK_DATA);
  if (start < 0) {
    // ENXIO: no data at or behind `offset`; EINVAL: no holes told here.
    int error = errno;
    std::int64_t size = file_size(handle);
    if (size < 0) return {size, size};
    if (error == ENXIO) return {size, size};
    if (error == EINVAL) return {offset, size};
    return {-error, 0};
  }
  off_t end = ::lseek(descriptor, start, SEEK_HOLE);
  if (end < 0) return {failure(), 0};
  return {start, end};
}

int seek_relative(Handle handle, std::int64_t delta) {
  return ::lseek(static_cast<int>(handle), static_cast<off_t>(delta), SEEK_CUR) < 0 ? failure() : 0;
}

// Linux releases the descriptor even when close reports a failure, so it is
// never retried.
int close(Handle handle) { return ::close(static_cast<int>(handle)) != 0 ? failure() : 0; }

bool write_output(const std::uint8_t* first, std::size_t first_count, const std::uint8_t* second,
                  std::size_t second_count) {
  iovec pieces[2] = {{const_cast<std::uint8_t*>(first), first_count},
                     {const_cast<std::uint8_t*>(second), second_count}};
  int index = 0;
  while (index < 2) {
    if (pieces[index].iov_len == 0) {
      ++index;
      continue;
    }
    ssize_t written = (index == 1 || pieces[1].iov_len == 0)
                          ? ::write(STDOUT_FILENO, pieces[index].iov_base, pieces[index].iov_len)
                          : ::writev(STDOUT_FILENO, pieces, 2);
    if (written < 0) {
      if (errno == EINTR) continue;
      if ((errno == EAGAIN || errno == EWOULDBLOCK) && wait_for(STDOUT_FILENO, POLLOUT)) continue;
      return false;
    }
    if (written == 0) return false;
    auto remaining = static_cast<std::size_t>(written);
    while (index < 2 && remaining >= pieces[index].iov_len) {
      remaining -= pieces[index].iov_len;
      ++index;
    }
    if (index < 2) {
      pieces[index].iov_base = static_cast<std::uint8_t*>(pieces[index].iov_base) + remaining;
      pieces[index].iov_len -= remaining;
    }
  }
  return true;
}

bool write_error_output(const std::uint8_t* bytes, std::size_t count) {
  while (count > 0) {
    ssize_t written = ::write(STDERR_FILENO, bytes, count);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes += written;
    count -= static_cast<std::size_t>(written);
  }
  return true;
}

int read_input_byte() {
  unsigned char byte;
  for (;;) {
    ssize_t got = ::read(STDIN_FILENO, &byte, 1);
    if (got == 1) return byte;
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && wait_for(STDIN_FILENO, POLLIN)) {
      continue;
    }
    // Nothing typed yet on a raw terminal is waited for; a terminal hung up
    // ends the input.
    if (got == 0 && input_is_raw_terminal() &&
        wait_for(STDIN_FILENO, POLLIN, POLLHUP | POLLERR | POLLNVAL)) {
      continue;
    }
    return -1;
  }
}

void exit_now(int status) { ::_exit(status & 0xFF); }

ManualForm manual_form() { return ManualForm::manual_page; }

int missing_code() { return -ENOENT; }

int exists_code() { return -EEXIST; }

int not_regular_code() { return -ENODEV; }

int access_refused_code() { return -EACCES; }

Bytes failure_text(std::int64_t code) {
  char buffer[256];
  // The GNU strerror_r, which may hand back a static text instead of filling
  // the buffer.
  return ::strerror_r(static_cast<int>(-code), buffer, sizeof buffer);
}

}  // namespace Platform
