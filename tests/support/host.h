// Test support: the host calls of the board-fixture library and of the unit
// tests, with one implementation per host (host_posix.cpp, host_windows.cpp)
// that also holds that host's Fixture::TemporaryFile, so that everything
// else in the fixture library builds on every host. Failures throw, as
// everywhere in the fixture library.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace Host {

// Makes a new empty directory, open to every user, under the system's
// temporary directory, its name starting with `prefix`.
std::string make_temporary_directory(const std::string& prefix);

// The file name `name`, bytes as the host's narrow file calls take them (the
// library's), as a path; and a path's name back as those bytes, '/' between
// its components. Windows reads the bytes in the code page of its narrow
// file calls; a name that code page cannot hold throws.
std::filesystem::path path_of(std::string_view name);
std::string name_of(const std::filesystem::path& path);

// True when a file name may hold the bytes `name` as they are: always on
// POSIX; on Windows when the code page of its narrow file calls maps them to
// characters and back to the same bytes, and a file of that name can be made
// and is listed under it.
bool holds_name(std::string_view name);

// Writes `content` to the file `path`, made or emptied first.
void write_file(const std::string& path, std::string_view content);

// Makes a FIFO at `path`; fails on a host without them.
void make_fifo(const std::string& path);

// What the entry `path` itself is (a symbolic link is not followed).
struct EntryStatus {
  char kind;  // 'f' regular file, 'd' directory, 'l' symbolic link, 'o' anything else
  std::int64_t modified_ns;
  unsigned mode;  // the host's mode or attribute bits
};
// False when there is no such entry.
bool entry_status(const std::filesystem::path& path, EntryStatus& status);

// The read position of a file the library opened, by its Platform::Handle.
std::int64_t position(std::intptr_t handle);

// True when the library opened the file, by its Platform::Handle, for
// reading only.
bool opened_for_reading_only(std::intptr_t handle);

// Closes a file the library opened, by its Platform::Handle, behind the
// library's back.
void close(std::intptr_t handle);

// True when the tests run as root (the superuser), never on Windows.
bool runs_as_root();

// Gives up, for the rest of this process, every privilege that overrides file
// modes (root's too), so that a directory without read permission cannot be
// listed. For a child process of a test. False when the host cannot.
bool give_up_overriding_modes();

}  // namespace Host
