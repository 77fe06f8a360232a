#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "host.h"

namespace Host {

std::string make_temporary_directory(const std::string& prefix) {
  std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) std::abort();
  std::filesystem::permissions(pattern, std::filesystem::perms::all);
  return pattern;
}

bool entry_status(const std::string& path, EntryStatus& status) {
  struct stat host;
  if (::lstat(path.c_str(), &host) != 0) return false;
  status.kind = S_ISLNK(host.st_mode)   ? 'l'
                : S_ISDIR(host.st_mode) ? 'd'
                : S_ISREG(host.st_mode) ? 'f'
                                        : 'o';
  status.modified_ns =
      static_cast<std::int64_t>(host.st_mtim.tv_sec) * 1000000000 + host.st_mtim.tv_nsec;
  status.mode = host.st_mode;
  return true;
}

std::int64_t position(Platform::Handle handle) {
  return ::lseek(static_cast<int>(handle), 0, SEEK_CUR);
}

bool opened_for_reading_only(Platform::Handle handle) {
  return (::fcntl(static_cast<int>(handle), F_GETFL) & O_ACCMODE) == O_RDONLY;
}

}  // namespace Host
