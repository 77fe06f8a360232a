#include "file_server.h"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>
#include <thread>
#include <vector>

#include "tool_run.h"

namespace FileServer {
namespace {

using MountedImage::shell;

using Clock = std::chrono::steady_clock;

// The SFTP server of an SSH server's sftp subsystem, run on its own.
constexpr const char* kSftpServer = "/usr/lib/openssh/sftp-server";
// How long a daemon may take to mount, and to end.
constexpr std::chrono::seconds kStartTime{10};
constexpr std::chrono::seconds kEndTime{5};
constexpr std::chrono::milliseconds kPoll{10};

std::string in_quotes(std::string_view path) { return "'" + std::string(path) + "'"; }

std::string read_file(const std::string& path) {
  std::ifstream file(path);
  std::stringstream all;
  all << file.rdbuf();
  return all.str();
}

// The first of `names` that stands on PATH, or empty.
std::string on_path(std::string_view name) {
  const char* path = std::getenv("PATH");
  std::stringstream directories(path != nullptr ? path : "/usr/bin:/bin");
  for (std::string directory; std::getline(directories, directory, ':');) {
    std::string candidate = directory + "/" + std::string(name);
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

// Starts `words` as a child process, its standard error going to `log`. Its
// standard input and output are `channel` when that is a descriptor, or
// else empty and `log`. It is sent SIGTERM should this process die first.
// -1 when no process could be made.
pid_t spawn(const std::vector<std::string>& words, const std::string& log, int channel = -1) {
  std::vector<char*> argv;
  for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  pid_t parent = ::getpid();
  pid_t child = ::fork();
  if (child != 0) return child;
  if (::prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || ::getppid() != parent) ::_exit(126);
  int output = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  int input = channel >= 0 ? channel : ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (output < 0 || input < 0 || ::dup2(input, STDIN_FILENO) < 0 ||
      ::dup2(channel >= 0 ? channel : output, STDOUT_FILENO) < 0 ||
      ::dup2(output, STDERR_FILENO) < 0) {
    ::_exit(126);
  }
  ToolRun::replace_process(argv);
  ::dprintf(STDERR_FILENO, "cannot run %s: %s\n", argv[0], std::strerror(errno));
  ::_exit(127);
}

// True once `child` has ended (and is reaped).
bool ended(pid_t child) {
  int status;
  pid_t got;
  while ((got = ::waitpid(child, &status, WNOHANG)) < 0 && errno == EINTR) {
  }
  return got != 0;
}

// Ends `child` by its process id: SIGTERM, then SIGKILL if it has not gone
// within kEndTime; reaps it.
void end(pid_t child) {
  if (child <= 0) return;
  ::kill(child, SIGTERM);
  for (auto until = Clock::now() + kEndTime; Clock::now() < until;) {
    if (ended(child)) return;
    std::this_thread::sleep_for(kPoll);
  }
  ::kill(child, SIGKILL);
  while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
  }
}

// True while `path` is the root of another file system than its parent's.
bool mounted_at(const std::string& path) {
  struct stat at, above;
  return ::stat(path.c_str(), &at) == 0 && ::stat((path + "/..").c_str(), &above) == 0 &&
         at.st_dev != above.st_dev;
}

// Forks a child that repeats `step` until it is killed, or its parent dies.
template <typename Step>
pid_t repeat_in_child(Step step) {
  pid_t child = ::fork();
  if (child != 0) return child;
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  for (;;) step();
}

// Kills and reaps a child of repeat_in_child; false when there was none.
bool stop_child(pid_t& child) {
  if (child <= 0) return false;
  ::kill(child, SIGKILL);
  while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
  }
  child = -1;
  return true;
}

}  // namespace

const char* name(Kind kind) {
  switch (kind) {
    case Kind::bindfs_over_ext4_whole_seconds:
      return "bindfs over ext4 of whole seconds";
    case Kind::sshfs:
      return "sshfs to an sftp-server";
    case Kind::sshfs_without_directory_cache:
      return "sshfs to an sftp-server, dir_cache=no";
  }
  return "?";
}

void PrintTo(Kind kind, std::ostream* out) { *out << name(kind); }

std::string what_is_missing(Kind kind) {
  if (::access("/dev/fuse", R_OK | W_OK) != 0) return "/dev/fuse";
  std::vector<std::string> programs;
  if (kind == Kind::bindfs_over_ext4_whole_seconds) {
    programs = {"bindfs", "mkfs.ext4"};
  } else {
    programs = {"sshfs"};
    if (::access(kSftpServer, X_OK) != 0) return kSftpServer;
  }
  for (const std::string& program : programs) {
    if (on_path(program).empty()) return program;
  }
  return {};
}

Mount::Mount(Kind kind) {
  char directory[] = "/tmp/file-server-XXXXXX";
  if (::mkdtemp(directory) == nullptr) {
    failure_ = "no directory for the file server";
    return;
  }
  directory_ = directory;
  root_ = directory_ + "/view";
  std::filesystem::create_directory(root_);
  std::vector<std::string> daemon;
  if (kind == Kind::bindfs_over_ext4_whole_seconds) {
    image_.emplace(MountedImage::Kind::ext4_whole_seconds);
    failure_ = image_->failure();
    if (!failure_.empty()) return;
    underneath_ = image_->root();
    // bindfs run by root lets every user in (allow_other).
    daemon = {on_path("bindfs"), "-f", underneath_, root_};
  } else {
    underneath_ = directory_ + "/served";
    std::filesystem::create_directory(underneath_);
    // sshfs -o passive speaks SFTP on its standard input and output, here
    // one end of a socket pair whose other end is the server's.
    daemon = {on_path("sshfs"), "-f", "-o", "passive", "-o", "allow_other"};
    if (kind == Kind::sshfs_without_directory_cache) {
      daemon.insert(daemon.end(), {"-o", "dir_cache=no"});
    }
    daemon.insert(daemon.end(), {"localhost:" + underneath_, root_});
  }
  if (::chmod(underneath_.c_str(), 0777) != 0) {
    failure_ = "cannot open " + underneath_ + " to every user";
    return;
  }
  const std::string log = directory_ + "/daemon.log";
  int channel[2] = {-1, -1};
  if (kind != Kind::bindfs_over_ext4_whole_seconds) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, channel) != 0) {
      failure_ = std::string("no socket pair for sshfs: ") + std::strerror(errno);
      return;
    }
    server_ = spawn({kSftpServer, "-e"}, directory_ + "/sftp-server.log", channel[0]);
  }
  if (channel[0] < 0 || server_ > 0) daemon_ = spawn(daemon, log, channel[1]);
  // Each end now belongs to its process alone, so that each sees the other
  // go.
  for (int side : channel) {
    if (side >= 0) ::close(side);
  }
  for (auto until = Clock::now() + kStartTime; Clock::now() < until;) {
    if (mounted_at(root_)) {
      mounted_ = true;
      return;
    }
    if (daemon_ < 0 || ended(daemon_)) {
      daemon_ = -1;
      break;
    }
    std::this_thread::sleep_for(kPoll);
  }
  failure_ = daemon.front() + " did not mount " + root_ + ": " + read_file(log);
  if (server_ > 0)
    failure_ += "; " + std::string(kSftpServer) + ": " + read_file(directory_ + "/sftp-server.log");
}

Mount::~Mount() {
  // The daemon ends once its file system is unmounted; one that died leaves
  // it mounted, its every call failing.
  if (mounted_ && !shell("umount " + in_quotes(root_)).empty()) {
    shell("umount -l " + in_quotes(root_));
  }
  end(daemon_);
  end(server_);
  image_.reset();
  if (!directory_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
  }
}

RenameLoop::RenameLoop(const std::string& directory, const std::string& name,
                       const std::string& other)
    : name_(directory + "/" + name), other_(directory + "/" + other) {}

void RenameLoop::start() {
  child_ = repeat_in_child([&] {
    ::rename(name_.c_str(), other_.c_str());
    ::rename(other_.c_str(), name_.c_str());
  });
}

bool RenameLoop::stop() {
  if (!stop_child(child_)) return true;
  // Killed between its two renames, it left the file under the other name.
  ::rename(other_.c_str(), name_.c_str());
  return ::access(name_.c_str(), F_OK) == 0;
}

ExchangeLoop::ExchangeLoop(const std::string& one, const std::string& other,
                           const std::string& marker)
    : one_(one), other_(other), marker_(marker) {}

void ExchangeLoop::start() {
  child_ = repeat_in_child(
      [&] { ::renameat2(AT_FDCWD, one_.c_str(), AT_FDCWD, other_.c_str(), RENAME_EXCHANGE); });
}

bool ExchangeLoop::stop() {
  if (!stop_child(child_)) return true;
  // Killed after an odd number of exchanges, it left each under the other's name.
  if (::access((one_ + "/" + marker_).c_str(), F_OK) == 0) {
    ::renameat2(AT_FDCWD, one_.c_str(), AT_FDCWD, other_.c_str(), RENAME_EXCHANGE);
  }
  return ::access((other_ + "/" + marker_).c_str(), F_OK) == 0;
}

}  // namespace FileServer
