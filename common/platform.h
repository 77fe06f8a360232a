// The one interface between the library and the operating system. Every call
// into the host (files, directories, standard input and output, exit) goes
// through here; nothing above this file includes a system header.
//
// Failures are values: a function that can fail returns a negative number,
// the negated host error code, and never touches errno-like global state that
// callers must read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace Platform {

// A handle of an open file, or a negative failure code. A file opened here
// never takes the place of a closed standard input, output or error.
using Handle = int;

// What a host path names after symbolic links are followed.
enum class EntryKind { missing, directory, other };

// Kind of the entry at `host_path` after following symbolic links.
EntryKind entry_kind(const std::string& host_path);

// True when a directory entry of that name exists in its directory, even a
// symbolic link that leads nowhere.
bool entry_present(const std::string& host_path);

// Calls `visit(name, context)` for each name in the directory `host_path`
// ("" is the working directory), "." and ".." excluded. Returns false when
// the directory cannot be listed.
bool list_directory(const std::string& host_path, void (*visit)(const char* name, void* context),
                    void* context);

// Opens an existing file for reading and writing; when the host refuses write
// access to it, opens it for reading only. Never creates anything.
Handle open_existing_for_update(const std::string& host_path);

// Creates `host_path` as a new empty ordinary file and opens it for reading
// and writing. Fails, creating nothing, when any entry of that name exists,
// a dangling symbolic link included.
Handle create_new(const std::string& host_path);

// Opens an existing file for reading only; a directory is refused.
Handle open_for_reading(const std::string& host_path);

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

// Closes the handle. Returns 0 or a failure code.
int close(Handle handle);

// Hands all of `first` and then all of `second` to standard output. A write
// the host refuses is dropped silently, and a reader that went away never
// ends the process.
void write_output(const std::uint8_t* first, std::size_t first_count,
                  const std::uint8_t* second = nullptr, std::size_t second_count = 0);

// Reads one byte of standard input. Returns the byte, or -1 at the end of the
// input or when it cannot be read.
int read_input_byte();

// Ends the process at once with `status`, closing nothing and flushing nothing.
[[noreturn]] void exit_now(int status);

// Host code of the failure "no such file or directory", for path lookups that
// fail above the host.
int missing_code();

}  // namespace Platform
