// The one interface between the library and the operating system. Every call
// into the host (files, directories, standard input and output, exit) goes
// through here; nothing above this file includes a system header. Each host
// has one implementation file behind this header, and the build picks it.
//
// Failures are values: a function that can fail returns a negative number,
// the negated host error code, and never touches errno-like global state that
// callers must read.
//
// A CPU-time limit ends the process at once with the quiet failure status,
// from the process's start: its signal never ends a run, also when a parent blocked
// it, and a finite hard limit, at which the host would kill the process
// outright, ends the run 100 ms of CPU time before it, counting the CPU time
// used before the start. What a profiling parent leaves to the process (its
// CPU-time timers still armed, the profiling signal blocked or pending) ends
// no run; a real-time timer is the caller's own timeout and stays.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "bytes.h"

namespace Platform {

// The exit status of every run that ends early and without a word: a tool's
// test that fails, output that cannot be written, memory or CPU time that
// runs out.
inline constexpr int kQuietFailureStatus = 1;

// A handle of an open file, or a negative failure code. Wide enough for every
// host's handles. A file opened here never takes the place of a closed
// standard input, output or error.
using Handle = std::intptr_t;

// What a host path names after symbolic links are followed. Only `regular`
// files are data files; devices, pipes and sockets are `other`.
enum class EntryKind { missing, directory, regular, other };

// Kind of the entry at `host_path` after following symbolic links.
EntryKind entry_kind(const Bytes& host_path);

// What tells one file from another: its device and its number there. All
// zero where the host cannot tell.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t number = 0;
  bool operator==(const FileIdentity&) const = default;
};

// The kind of the entry at `host_path`, as entry_kind gives it, and the
// identity of the file it names.
struct EntryStatus {
  EntryKind kind = EntryKind::missing;
  FileIdentity identity;
};
EntryStatus entry_status(const Bytes& host_path);

// What an entry that is neither a regular file nor a directory is, after
// symbolic links are followed; `unknown` also where it cannot be told.
enum class SpecialKind { fifo, device, socket, unknown };
SpecialKind special_kind(const Bytes& host_path);

// The user number that owns the entry at `host_path` (links followed), and
// the one the process runs as; -1 where it cannot be told or the host has
// no such numbers.
std::int64_t owner_of(const Bytes& host_path);
std::int64_t running_user();

// What the file system of the directory `host_path` ("" is the working
// directory) is to a watch of its names: whether every change of it passes
// through this host, so that a watch is proof (read_directory's `blind`
// where not), and the FUSE subtype the host's mount table gives it ("sshfs"),
// empty for another type or where the table cannot be read. Reads nothing
// but the directory's own status and the mount table.
struct FileSystemFacts {
  bool examined = false;  // false: the directory could not be opened
  bool watch_is_proof = false;
  Bytes fuse_subtype;
};
FileSystemFacts file_system_of(const Bytes& host_path);

// The host path of the entry `name` inside the directory `directory` ("" is
// the working directory).
Bytes join_path(const Bytes& directory, std::string_view name);

// Makes the directory `host_path` the working directory. Returns 0 or a
// failure code; nothing is created or changed.
int change_directory(const Bytes& host_path);

// What identifies a directory and dates the latest change of its names, as
// its file system stamps them (nanoseconds since the epoch, to the file
// system's own granularity).
struct DirectoryStamps {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t changed = 0;   // status change time
  std::int64_t modified = 0;  // modification time
  bool operator==(const DirectoryStamps&) const = default;
};

// A directory held open after a watched read of it, so that a create lands in
// the directory that was read, whatever its path names by then.
using DirectoryHandle = std::intptr_t;
inline constexpr DirectoryHandle kNoDirectory = -1;

enum class ReadKind {
  plain,    // the names and the stamps before the read, nothing more
  watched,  // also a watch of the names, set before the read where it is proof
};

// What a watched read's watch of the directory's names saw.
enum class Watch {
  not_set,     // a plain read
  quiet,       // set before the read, and it saw no change made meanwhile
  saw_change,  // it saw one, or its queue overflowed
  blind,       // not set: the directory's file system can change without this
               // host seeing it (FUSE pass-through, network file systems,
               // a type not known to change only through this host)
  refused,     // not set: the host gave no watch (its per-user limits)
};

// One look at a directory's identity and stamps.
struct Examination {
  bool done = false;  // false: it could not be examined
  DirectoryStamps stamps;
  std::int64_t at = 0;  // the monotonic clock when it was made
};

struct DirectoryRead {
  bool listed = false;  // false: it could not be opened, or a read failed part way
  List<Bytes> names;    // "." and ".." left out, in the host's order
  Examination before;   // just before the names were read
  Examination after;    // watched reads: just after
  // Watched reads of a path: the path gave the same identity and stamps as
  // `after`; of a held directory: it was examined after the read.
  bool path_names_it = false;
  Watch watch = Watch::not_set;
  // Watched reads that went through: the directory read, held open until
  // release_directory.
  DirectoryHandle directory = kNoDirectory;
};

// Reads the directory `host_path` ("" is the working directory) once, from
// its first entry to its last, or, when `held` is a directory held by an
// earlier read, that directory, wherever it stands now (`host_path` then says
// where it stood). Gives facts only; the rule built on them is BoardPath's
// (board_path.h). A watched read makes at most one watch instance for the
// whole run, when first needed, and removes its watch again before it returns.
DirectoryRead read_directory(const Bytes& host_path, ReadKind kind,
                             DirectoryHandle held = kNoDirectory);

// Releases a directory held by a read; kNoDirectory is ignored.
void release_directory(DirectoryHandle directory);

// A clock that only moves forward, in nanoseconds, unrelated to any file time.
std::int64_t monotonic_clock();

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
Handle open_for_reading(const Bytes& host_path);
// As above, and gives the identity of the file opened.
Handle open_for_reading(const Bytes& host_path, FileIdentity& identity);

// Creates the entry `name` of a directory as a new empty regular file and
// opens it for reading only, as open_for_reading does: in the directory
// `held` when it is one a read holds, else in the directory `directory_path`.
// Fails, creating nothing, when any entry of that name exists, a dangling
// symbolic link included; then with exists_code().
Handle create_new(const Bytes& directory_path, DirectoryHandle held, std::string_view name);

// Closes `handle`, a file that create_new just made as `name` of the same
// directory, and removes that entry, but only while it is still the same
// empty regular file as the handle shows it (a file another program filled or
// put in its place stays). Returns 0 when it was removed, or a failure code.
int remove_created(Handle handle, const Bytes& directory_path, DirectoryHandle held,
                   std::string_view name);

// Reads up to `count` bytes at `offset` without moving the read position.
// Returns the number of bytes read (short only at the end of the file) or a
// failure code.
std::int64_t read_at(Handle handle, std::uint8_t* buffer, std::size_t count, std::int64_t offset);

// Reads up to `count` bytes at the read position and moves it behind them.
// One host read: returns what that read gave, 0 at the end, or a failure code.
std::int64_t read_some(Handle handle, std::uint8_t* buffer, std::size_t count);

// The size in bytes of the open file `handle`, or a failure code.
std::int64_t file_size(Handle handle);

// Where the next data of the open file `handle` lies from `offset` on: its
// first byte at or behind `offset` that is no hole (a hole reads as zero
// bytes and holds none on disk) and the end of that data, where the next
// hole or the end of the file begins. Past the last data both are the file's
// size. A host or file system that tells no holes shows the whole file as
// data: {offset, size}. `start` is a failure code when the host fails. Moves
// the read position; read_at reads without it.
struct DataExtent {
  std::int64_t start;
  std::int64_t end;
};
DataExtent data_extent(Handle handle, std::int64_t offset);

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

// Hands all of `bytes` to standard error. Returns false when a write fails
// for good; never ends the process.
bool write_error_output(const std::uint8_t* bytes, std::size_t count);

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

// Host code of the failure "access refused", as an open gives it.
int access_refused_code();

// The host's own words for the failure code `code` ("Permission denied").
Bytes failure_text(std::int64_t code);

}  // namespace Platform
