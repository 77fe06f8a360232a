// The one interface between the library and the operating system. Every call
// into the host (files, directories, standard input and output, exit) goes
// through here; nothing above this file includes a system header. Each host
// has one implementation file behind this header, and the build picks it.
//
// Failures are values: a function that can fail returns a negative number,
// the negated host error code, and never touches errno-like global state that
// callers must read.
//
// A CPU-time limit ends the process at once with status 1, quietly, from the
// process's start: its signal never ends a run, also when a parent blocked
// it, and a finite hard limit, at which the host would kill the process
// outright, ends the run 100 ms of CPU time before it, counting the CPU time
// used before the start. What a profiling parent leaves to the process (its
// CPU-time timers still armed, the profiling signal blocked or pending) ends
// no run; a real-time timer is the caller's own timeout and stays.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace Platform {

// A handle of an open file, or a negative failure code. Wide enough for every
// host's handles. A file opened here never takes the place of a closed
// standard input, output or error.
using Handle = std::intptr_t;

// What a host path names after symbolic links are followed. Only `regular`
// files are data files; devices, pipes and sockets are `other`.
enum class EntryKind { missing, directory, regular, other };

// Kind of the entry at `host_path` after following symbolic links.
EntryKind entry_kind(const std::string& host_path);

// The host path of the entry `name` inside the directory `directory` ("" is
// the working directory).
std::string join_path(const std::string& directory, std::string_view name);

// A borrowed callable that takes one entry name; it must outlive the call it
// is passed to.
class NameVisitor {
 public:
  template <typename Callable,
            typename = std::enable_if_t<!std::is_same_v<std::decay_t<Callable>, NameVisitor>>>
  NameVisitor(Callable& callable)  // NOLINT: implicit on purpose, like a function reference
      : object_(&callable), call_([](void* object, std::string_view name) {
          (*static_cast<Callable*>(object))(name);
        }) {}
  void operator()(std::string_view name) const { call_(object_, name); }

 private:
  void* object_;
  void (*call_)(void*, std::string_view);
};

// What one read of a directory can tell about changes made to its entries
// while it was read.
enum class DirectoryChange {
  // Proved unchanged: a watch set before the read saw no change made through
  // this host, and the directory's identity and times are the same before and
  // after (for a change made by another host of a network file system); or,
  // with no watch, those times lie before a clock reading taken before the
  // read, far enough for the file system's stamp granularity.
  none,
  seen,         // it changed, or its path no longer names it
  cannot_tell,  // no watch, and its times are too recent to tell yet
};

struct DirectoryRead {
  bool read = false;  // false: it could not be opened, or a read failed part way
  DirectoryChange change = DirectoryChange::cannot_tell;
  // For cannot_tell: nanoseconds from now until the host clock has passed the
  // directory's times far enough that a read taken then can tell.
  std::int64_t tells_after = 0;
};

// Reads the directory `host_path` ("" is the working directory) once, from
// its first entry to its last, then calls `visit` for each name it held, "."
// and ".." excluded, in the host's order, and says what it can tell about
// changes made meanwhile. Nothing is visited when the read failed. The rule
// built on this is BoardPath's (board_path.h).
DirectoryRead read_directory(const std::string& host_path, NameVisitor visit);

// Waits `duration` nanoseconds (not more than a few seconds), then returns.
void pause(std::int64_t duration);

// Opens an existing regular file for reading only; write access is never
// asked for, so no other program's read lease is broken. Never creates
// anything and never blocks on a FIFO or device: a directory, device, pipe
// or socket is refused with a failure code and left closed. On a host with
// leases, while another program's lease bars the open (the host has asked
// the holder to let go), the open is tried again every 10 ms for up to 50 s,
// a little longer than the host's default lease-break time of 45 s, and then
// fails with the host's "would block".
Handle open_for_reading(const std::string& host_path);

// Creates `host_path` as a new empty regular file and opens it for reading
// only, as open_for_reading does. Fails, creating nothing, when any entry of
// that name exists, a dangling symbolic link included; then with
// exists_code().
Handle create_new(const std::string& host_path);

// Closes `handle`, a file that create_new just made at `host_path`, and
// removes that entry, but only while it is still the same empty regular file
// as the handle shows it (a file another program filled or put in its place
// stays). Returns 0 when it was removed, or a failure code.
int remove_created(Handle handle, const std::string& host_path);

// Reads up to `count` bytes at `offset` without moving the read position.
// Returns the number of bytes read (short only at the end of the file) or a
// failure code.
std::int64_t read_at(Handle handle, std::uint8_t* buffer, std::size_t count, std::int64_t offset);

// Reads up to `count` bytes at the read position and moves it behind them.
// One host read: returns what that read gave, 0 at the end, or a failure code.
std::int64_t read_some(Handle handle, std::uint8_t* buffer, std::size_t count);

// Moves the read position by `delta` bytes from where it stands. Returns 0 or
// a failure code.
int seek_relative(Handle handle, std::int64_t delta);

// Closes the handle. Returns 0 or a failure code; the handle is released
// either way and must not be used again.
int close(Handle handle);

// Hands all of `first` and then all of `second` to standard output, waiting
// while a non-blocking output is full and going on where a short write
// stopped. Returns false as soon as a write fails for good (closed, full,
// over a size limit, a reader that went away); the bytes from there on are
// not written. Neither a reader that went away nor a size limit ever ends the
// process.
[[nodiscard]] bool write_output(const std::uint8_t* first, std::size_t first_count,
                                const std::uint8_t* second = nullptr, std::size_t second_count = 0);

// Reads one byte of standard input, waiting while a non-blocking input is
// empty, and while a terminal in non-canonical mode has nothing yet (a read
// that gives no byte there is not the end); the terminal's settings are left
// as they are. Returns the byte, or -1 at the end of the input (end of input
// typed in canonical mode, a terminal hung up) or when it cannot be read.
// A console that hands over a typed line as a whole and keeps for the next
// reader what a read leaves (Windows) is read a line at a time, so that the
// rest of the line, its LF after the CR included, ends with the process.
int read_input_byte();

// Ends the process at once with `status`, closing nothing and flushing nothing.
[[noreturn]] void exit_now(int status);

// Where a tool's manual is on this host: a manual page ("NAME(1)"), or a
// text file beside the program ("NAME.txt" beside "NAME.exe").
enum class ManualForm { manual_page, text_file_beside_program };
ManualForm manual_form();

// Host code of the failure "no such file or directory", for path lookups that
// fail above the host.
int missing_code();

// Host code of the failure "that entry exists", as create_new gives it.
int exists_code();

// Host code of the failure "not a regular file", for an entry that exists but
// cannot hold data (a directory, device, pipe or socket).
int not_regular_code();

}  // namespace Platform
