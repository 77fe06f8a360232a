// Test support: the few host calls the test support and the unit tests make
// themselves, with one implementation per host (host_posix.cpp,
// host_windows.cpp), so that everything else in the support is portable.
#pragma once

#include <cstdint>
#include <string>

#include "platform.h"

namespace Host {

// Makes a new empty directory, open to every user, under the system's
// temporary directory, its name starting with `prefix`. Aborts on failure.
std::string make_temporary_directory(const std::string& prefix);

// What the entry `path` itself is (a symbolic link is not followed).
struct EntryStatus {
  char kind;  // 'f' file, 'd' directory, 'l' symbolic link, 'o' anything else
  std::int64_t modified_ns;
  unsigned mode;  // the host's mode or attribute bits
};
// False when there is no such entry.
bool entry_status(const std::string& path, EntryStatus& status);

// The read position of a file the library opened.
std::int64_t position(Platform::Handle handle);

// True when the library opened the file for reading only.
bool opened_for_reading_only(Platform::Handle handle);

}  // namespace Host
