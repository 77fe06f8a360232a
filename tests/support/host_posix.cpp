/*
 * Carries out the host calls with POSIX and Linux system calls. Setup calls that fail go through
 * fail, which puts the text of errno into the exception, so nothing that may change errno can come
 * between the failed call and it. Named files and TemporaryFile share write_all. A handle here is
 * a file descriptor widened to an integer, and is narrowed back before use.
 */
#include <fcntl.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "fixture.h"
#include "host.h"

namespace {

[[noreturn]] void fail(const std::string& what) {
  throw std::runtime_error("fixture: " + what + ": " + std::strerror(errno));
}

// write may take fewer bytes than asked, so the loop goes on from `done`. A call that a signal
// interrupts is repeated; a result of 0 counts as failure, or the loop might never end.
void write_all(int descriptor, std::string_view content, const std::string& what) {
  std::size_t done = 0;
  while (done < content.size()) {
    ssize_t written = ::write(descriptor, content.data() + done, content.size() - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) fail(what);
    done += static_cast<std::size_t>(written);
  }
}

}  // namespace

namespace Host {

std::filesystem::path path_of(std::string_view name) { return std::string(name); }

std::string name_of(const std::filesystem::path& path) { return path.generic_string(); }

bool holds_name(std::string_view) { return true; }

std::string make_temporary_directory(const std::string& prefix) {
  std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) fail("a temporary directory");
  // mkdtemp gives the directory mode 0700, and setting the mode afterwards is not subject to the
  // umask.
  std::filesystem::permissions(pattern, std::filesystem::perms::all);
  return pattern;
}

void write_file(const std::string& path, std::string_view content) {
  int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (descriptor < 0) fail("writing " + path);
  write_all(descriptor, content, "writing " + path);
  if (::close(descriptor) != 0) fail("writing " + path);
}

void make_fifo(const std::string& path) {
  if (::mkfifo(path.c_str(), 0666) != 0) fail("a FIFO " + path);
}

bool entry_status(const std::filesystem::path& path, EntryStatus& status) {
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

std::int64_t position(std::intptr_t handle) {
  return ::lseek(static_cast<int>(handle), 0, SEEK_CUR);
}

bool opened_for_reading_only(std::intptr_t handle) {
  // O_RDONLY is 0 on Linux, so the access bits are masked out and compared, not tested as a flag.
  // On a closed descriptor fcntl gives -1, the mask leaves 3, and the answer is false.
  return (::fcntl(static_cast<int>(handle), F_GETFL) & O_ACCMODE) == O_RDONLY;
}

void close(std::intptr_t handle) { ::close(static_cast<int>(handle)); }

bool runs_as_root() { return ::geteuid() == 0; }

bool give_up_overriding_modes() {
  // Version 3 of the call takes two data blocks, and all zeros drop the effective, permitted and
  // inheritable sets. The user ID stays, so runs_as_root still answers true for root afterwards.
  __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct none[_LINUX_CAPABILITY_U32S_3] = {};
  return ::syscall(SYS_capset, &header, none) == 0;
}

}  // namespace Host

namespace Fixture {

TemporaryFile::TemporaryFile(std::string_view content) {
  char name[] = "/tmp/fixture-XXXXXX";
  descriptor_ = ::mkstemp(name);
  if (descriptor_ < 0) fail("a temporary file");
  ::unlink(name);
  write_all(descriptor_, content, "a temporary file");
  // Writing left the position at the end of the content.
  if (::lseek(descriptor_, 0, SEEK_SET) != 0) fail("a temporary file");
}

TemporaryFile::~TemporaryFile() { ::close(descriptor_); }

std::string TemporaryFile::content() const {
  std::string all;
  char buffer[4096];
  off_t offset = 0;
  ssize_t got;
  // pread takes its own offset, so the position a tool reads from stays where it was.
  while ((got = ::pread(descriptor_, buffer, sizeof buffer, offset)) > 0) {
    all.append(buffer, static_cast<std::size_t>(got));
    offset += got;
  }
  return all;
}

}  // namespace Fixture
