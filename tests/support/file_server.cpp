#include "file_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sched.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/mount.h>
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

constexpr const char* kSshd = "/usr/sbin/sshd";
// How long a daemon may take to start listening or to mount, and to end.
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

bool write_file(const std::string& path, const std::string& content) {
  std::ofstream file(path, std::ios::trunc);
  file << content;
  return static_cast<bool>(file.flush());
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

// How the child of spawn() starts.
enum class Namespace { shared, own_with_fresh_run };

// Starts `words` as a child process, its standard output and error going to
// `log`, its standard input empty. It is sent SIGTERM should this process
// die first. With its own mount namespace, mounts made here later do not
// reach it, its unmounts reach it, and its /run is a fresh tmpfs holding
// /run/sshd. -1 when no process could be made.
pid_t spawn(const std::vector<std::string>& words, const std::string& log, Namespace space) {
  std::vector<char*> argv;
  for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  pid_t parent = ::getpid();
  pid_t child = ::fork();
  if (child != 0) return child;
  if (::prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || ::getppid() != parent) ::_exit(126);
  int output = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  int input = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (output < 0 || input < 0 || ::dup2(input, STDIN_FILENO) < 0 ||
      ::dup2(output, STDOUT_FILENO) < 0 || ::dup2(output, STDERR_FILENO) < 0) {
    ::_exit(126);
  }
  if (space == Namespace::own_with_fresh_run &&
      (::unshare(CLONE_NEWNS) != 0 ||
       ::mount("none", "/", nullptr, MS_REC | MS_SLAVE, nullptr) != 0 ||
       ::mount("tmpfs", "/run", "tmpfs", MS_NOSUID | MS_NODEV, "mode=0755") != 0 ||
       ::mkdir("/run/sshd", 0755) != 0)) {
    ::dprintf(STDERR_FILENO, "no mount namespace of its own: %s\n", std::strerror(errno));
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

// A TCP port of 127.0.0.1 that nothing listens on now; 0 if none is found.
int free_port() {
  int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener < 0) return 0;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  int port = 0;
  if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port = ntohs(address.sin_port);
  }
  ::close(listener);
  return port;
}

bool accepts_connections(int port) {
  int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (client < 0) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  bool connected = ::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(client);
  return connected;
}

// True while `path` is the root of another file system than its parent's.
bool mounted_at(const std::string& path) {
  struct stat at, above;
  return ::stat(path.c_str(), &at) == 0 && ::stat((path + "/..").c_str(), &above) == 0 &&
         at.st_dev != above.st_dev;
}

}  // namespace

const char* name(Kind kind) {
  switch (kind) {
    case Kind::bindfs_over_ext4_whole_seconds:
      return "bindfs over ext4 of whole seconds";
    case Kind::sshfs:
      return "sshfs to 127.0.0.1";
    case Kind::sshfs_without_directory_cache:
      return "sshfs to 127.0.0.1, dir_cache=no";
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
    programs = {"sshfs", "ssh", "ssh-keygen"};
    if (::access(kSshd, X_OK) != 0) return kSshd;
  }
  for (const std::string& program : programs) {
    if (on_path(program).empty()) return program;
  }
  return {};
}

SshServer::SshServer(const std::string& directory) {
  const std::string host_key = directory + "/host_key";
  const std::string user_key = directory + "/user_key";
  for (const std::string& key : {host_key, user_key}) {
    failure_ = shell("ssh-keygen -q -t ed25519 -N '' -f " + in_quotes(key));
    if (!failure_.empty()) return;
  }
  const std::string configuration = directory + "/sshd_config";
  const std::string log = directory + "/sshd.log";
  client_configuration_ = directory + "/ssh_config";
  // Another program may take the port between its choice and sshd's bind.
  for (int attempt = 0; attempt < 3; ++attempt) {
    int port = free_port();
    if (port == 0) {
      failure_ = "no free port on 127.0.0.1";
      return;
    }
    std::string address = "127.0.0.1:" + std::to_string(port);
    if (!write_file(directory + "/authorized_keys", read_file(user_key + ".pub")) ||
        !write_file(configuration, "ListenAddress " + address + "\nHostKey " + host_key +
                                       "\nAuthorizedKeysFile " + directory +
                                       "/authorized_keys\n"
                                       "PermitRootLogin prohibit-password\n"
                                       "PasswordAuthentication no\n"
                                       "KbdInteractiveAuthentication no\n"
                                       "UsePAM no\n"
                                       // The scratch directory lies below /tmp.
                                       "StrictModes no\n"
                                       "PidFile none\n"
                                       "Subsystem sftp internal-sftp\n") ||
        !write_file(directory + "/known_hosts",
                    "[127.0.0.1]:" + std::to_string(port) + " " + read_file(host_key + ".pub")) ||
        !write_file(client_configuration_,
                    "Host *\n  Port " + std::to_string(port) + "\n  IdentityFile " + user_key +
                        "\n  IdentitiesOnly yes\n  UserKnownHostsFile " + directory +
                        "/known_hosts\n  GlobalKnownHostsFile /dev/null\n"
                        "  StrictHostKeyChecking yes\n  BatchMode yes\n")) {
      failure_ = "cannot write the configuration in " + directory;
      return;
    }
    pid_ = spawn({kSshd, "-D", "-e", "-f", configuration}, log, Namespace::own_with_fresh_run);
    if (pid_ < 0) {
      failure_ = "cannot start sshd";
      return;
    }
    for (auto until = Clock::now() + kStartTime; Clock::now() < until;) {
      if (accepts_connections(port)) {
        failure_.clear();
        return;
      }
      if (ended(pid_)) break;
      std::this_thread::sleep_for(kPoll);
    }
    end(pid_);
    pid_ = -1;
    failure_ = "sshd did not listen on " + address + ": " + read_file(log);
  }
}

SshServer::~SshServer() { end(pid_); }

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
    const std::string keys = directory_ + "/sshd";
    std::filesystem::create_directory(underneath_);
    std::filesystem::create_directory(keys);
    server_.emplace(keys);
    failure_ = server_->failure();
    if (!failure_.empty()) return;
    daemon = {on_path("sshfs"), "-f", "-F", server_->client_configuration(), "-o", "allow_other"};
    if (kind == Kind::sshfs_without_directory_cache) {
      daemon.insert(daemon.end(), {"-o", "dir_cache=no"});
    }
    daemon.insert(daemon.end(), {"root@127.0.0.1:" + underneath_, root_});
  }
  if (::chmod(underneath_.c_str(), 0777) != 0) {
    failure_ = "cannot open " + underneath_ + " to every user";
    return;
  }
  const std::string log = directory_ + "/daemon.log";
  daemon_ = spawn(daemon, log, Namespace::shared);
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
}

Mount::~Mount() {
  // The daemon ends once its file system is unmounted; one that died leaves
  // it mounted, its every call failing.
  if (mounted_ && !shell("umount " + in_quotes(root_)).empty()) {
    shell("umount -l " + in_quotes(root_));
  }
  end(daemon_);
  server_.reset();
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
  child_ = ::fork();
  if (child_ != 0) return;
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  for (;;) {
    ::rename(name_.c_str(), other_.c_str());
    ::rename(other_.c_str(), name_.c_str());
  }
}

bool RenameLoop::stop() {
  if (child_ <= 0) return true;
  ::kill(child_, SIGKILL);
  while (::waitpid(child_, nullptr, 0) < 0 && errno == EINTR) {
  }
  child_ = -1;
  // Killed between its two renames, it left the file under the other name.
  ::rename(other_.c_str(), name_.c_str());
  return ::access(name_.c_str(), F_OK) == 0;
}

}  // namespace FileServer
