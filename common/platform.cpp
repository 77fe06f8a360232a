/*
 * Carries out file, directory and standard stream calls directly on POSIX descriptors. The opening
 * functions share one helper that retries interrupted calls and moves the result above the
 * standard streams. Opening, reading, seeking and closing report a failure as a negated errno
 * value. The only state kept here between calls is whether SIGPIPE is already ignored.
 */
#include "platform.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

namespace Platform {
namespace {

// The one place where a host error becomes our failure value.
int failure() { return -(errno != 0 ? errno : EIO); }

const char* host_name(const std::string& host_path) {
  return host_path.empty() ? "." : host_path.c_str();
}

// Refusals that concern writing, where a read-only open may still succeed. Other errors, such as a
// missing file, are not worth a second try.
bool write_refusal_only(int code) {
  return code == -EACCES || code == -EPERM || code == -EROFS || code == -ETXTBSY;
}

// A file never takes the descriptor of a closed standard stream, so what a
// tool writes to standard output, or reads as its answer, never reaches a
// data file.
Handle above_standard_streams(Handle handle) {
  if (handle > STDERR_FILENO) return handle;
  int moved = ::fcntl(handle, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  // failure() has to read errno before the close below can overwrite it.
  Handle result = moved < 0 ? failure() : moved;
  ::close(handle);
  return result;
}

Handle open_with(const std::string& host_path, int flags) {
  int handle;
  do {
    handle = ::open(host_name(host_path), flags | O_CLOEXEC | O_NOCTTY, 0666);
  } while (handle < 0 && errno == EINTR);
  return handle < 0 ? failure() : above_standard_streams(handle);
}

bool sigpipe_ignored = false;

}  // namespace

EntryKind entry_kind(const std::string& host_path) {
  struct stat status;
  // Any stat failure counts as missing, a dangling symbolic link included.
  if (::stat(host_name(host_path), &status) != 0) return EntryKind::missing;
  return S_ISDIR(status.st_mode) ? EntryKind::directory : EntryKind::other;
}

bool entry_present(const std::string& host_path) {
  struct stat status;
  // lstat does not follow links, so a dangling link is present here although entry_kind calls it
  // missing.
  return ::lstat(host_name(host_path), &status) == 0;
}

bool list_directory(const std::string& host_path, void (*visit)(const char* name, void* context),
                    void* context) {
  DIR* directory = ::opendir(host_name(host_path));
  if (directory == nullptr) return false;
  while (const dirent* entry = ::readdir(directory)) {
    const char* name = entry->d_name;
    // Skips exactly "." and ".."; other names with a leading dot are visited.
    if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
    visit(name, context);
  }
  ::closedir(directory);
  return true;
}

Handle open_existing_for_update(const std::string& host_path) {
  Handle handle = open_with(host_path, O_RDWR);
  if (handle >= 0 || !write_refusal_only(handle)) return handle;
  // A file we may read but not write is still shown; it is never written anyway.
  return open_with(host_path, O_RDONLY);
}

Handle create_new(const std::string& host_path) {
  return open_with(host_path, O_RDWR | O_CREAT | O_EXCL);
}

Handle open_for_reading(const std::string& host_path) {
  Handle handle = open_with(host_path, O_RDONLY);
  if (handle < 0) return handle;
  struct stat status;
  // The host lets a directory be opened read-only, so it has to be refused here.
  if (::fstat(handle, &status) == 0 && S_ISDIR(status.st_mode)) {
    ::close(handle);
    return -EISDIR;
  }
  return handle;
}

std::int64_t read_at(Handle handle, std::uint8_t* buffer, std::size_t count, std::int64_t offset) {
  std::size_t done = 0;
  while (done < count) {
    // Each pass asks for the rest: with count 128 and 100 bytes read, the next asks for 28 at
    // offset + 100.
    ssize_t got = ::pread(handle, buffer + done, count - done,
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
    got = ::read(handle, buffer, count);
  } while (got < 0 && errno == EINTR);
  return got < 0 ? failure() : got;
}

int seek_relative(Handle handle, std::int64_t delta) {
  // lseek gives the new position, which is reduced to 0 for success.
  return ::lseek(handle, static_cast<off_t>(delta), SEEK_CUR) < 0 ? failure() : 0;
}

int close(Handle handle) { return ::close(handle) != 0 ? failure() : 0; }

void write_output(const std::uint8_t* first, std::size_t first_count, const std::uint8_t* second,
                  std::size_t second_count) {
  // With SIGPIPE ignored, writing to a closed pipe returns an error instead of killing the
  // process.
  if (!sigpipe_ignored) {
    struct sigaction action = {};
    action.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &action, nullptr);
    sigpipe_ignored = true;
  }
  iovec pieces[2] = {{const_cast<std::uint8_t*>(first), first_count},
                     {const_cast<std::uint8_t*>(second), second_count}};
  int index = 0;
  while (index < 2) {
    if (pieces[index].iov_len == 0) {
      ++index;
      continue;
    }
    // writev serves only while both pieces have bytes left; otherwise one plain write is enough.
    ssize_t written = (index == 1 || pieces[1].iov_len == 0)
                          ? ::write(STDOUT_FILENO, pieces[index].iov_base, pieces[index].iov_len)
                          : ::writev(STDOUT_FILENO, pieces, 2);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    auto remaining = static_cast<std::size_t>(written);
    // Steps over finished pieces, then trims the partly written one. With pieces of 5 and 2 bytes
    // and 6 written, the first is done and the second has 1 byte left.
    while (index < 2 && remaining >= pieces[index].iov_len) {
      remaining -= pieces[index].iov_len;
      ++index;
    }
    if (index < 2) {
      pieces[index].iov_base = static_cast<std::uint8_t*>(pieces[index].iov_base) + remaining;
      pieces[index].iov_len -= remaining;
    }
  }
}

int read_input_byte() {
  unsigned char byte;
  for (;;) {
    ssize_t got = ::read(STDIN_FILENO, &byte, 1);
    // The byte is unsigned, so 0xFF comes back as 255 and cannot be mistaken for -1.
    if (got == 1) return byte;
    if (got < 0 && errno == EINTR) continue;
    return -1;
  }
}

// Only the low 8 bits are kept, so 256 becomes 0. _exit runs no exit handlers.
void exit_now(int status) { ::_exit(status & 0xFF); }

int missing_code() { return -ENOENT; }

}  // namespace Platform
