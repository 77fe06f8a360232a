#include "tool_run.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>

namespace ToolRun {
namespace {

constexpr uid_t kUnprivilegedId = 65534;

std::string read_all(int descriptor) {
  std::string all;
  char buffer[4096];
  for (;;) {
    ssize_t got = ::read(descriptor, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    all.append(buffer, static_cast<std::size_t>(got));
  }
  return all;
}

// An unlinked temporary file holding `content`, positioned at its start.
int temporary_file(std::string_view content) {
  char name[] = "/tmp/tool-input-XXXXXX";
  int descriptor = ::mkstemp(name);
  if (descriptor < 0) std::abort();
  ::unlink(name);
  if (::write(descriptor, content.data(), content.size()) != static_cast<ssize_t>(content.size())) {
    std::abort();
  }
  ::lseek(descriptor, 0, SEEK_SET);
  return descriptor;
}

std::string hex(std::string_view bytes, std::size_t from) {
  std::ostringstream out;
  std::size_t end = std::min(bytes.size(), from + 24);
  char cell[4];
  for (std::size_t i = from; i < end; ++i) {
    std::snprintf(cell, sizeof cell, "%02x ", static_cast<unsigned char>(bytes[i]));
    out << cell;
  }
  if (end < bytes.size()) out << "...";
  return out.str();
}

// A copy of `tool` that every user may run, whatever the modes of the
// directories above the build tree.
const std::string& runnable_by_everyone(const std::string& tool) {
  // Removed with the test process.
  static struct Copies : std::map<std::string, std::string> {
    ~Copies() {
      std::error_code ignored;
      for (const auto& entry : *this) {
        std::filesystem::remove_all(std::filesystem::path(entry.second).parent_path(), ignored);
      }
    }
  } copies;
  auto found = copies.find(tool);
  if (found != copies.end()) return found->second;
  char directory[] = "/tmp/tool-copy-XXXXXX";
  if (::mkdtemp(directory) == nullptr) std::abort();
  namespace fs = std::filesystem;
  fs::permissions(directory, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec);
  fs::path copy = fs::path(directory) / fs::path(tool).filename();
  fs::copy_file(tool, copy);
  fs::permissions(copy, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec);
  return copies.emplace(tool, copy.string()).first->second;
}

}  // namespace

Result run(const std::string& tool, const std::string& directory, std::string_view input,
           const Options& options) {
  bool drop_privileges = options.unprivileged && ::geteuid() == 0;
  const std::string& program = drop_privileges ? runnable_by_everyone(tool) : tool;
  int input_file = temporary_file(input);
  int output_pipe[2], error_pipe[2];
  if (::pipe(output_pipe) != 0 || ::pipe(error_pipe) != 0) std::abort();
  if (options.output == Output::pipe_without_reader) {
    // Gone before the tool starts, so its first write meets no reader.
    ::close(output_pipe[0]);
    output_pipe[0] = -1;
  }

  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& argument : options.arguments) {
    argv.push_back(const_cast<char*>(argument.c_str()));
  }
  argv.push_back(nullptr);

  pid_t child = ::fork();
  if (child == 0) {
    ::signal(SIGPIPE, SIG_DFL);
    if (::chdir(directory.c_str()) != 0) ::_exit(126);
    if (options.input == Input::closed) {
      ::close(STDIN_FILENO);
    } else {
      ::dup2(input_file, STDIN_FILENO);
    }
    switch (options.output) {
      case Output::closed:
        ::close(STDOUT_FILENO);
        break;
      case Output::full_device: {
        int full = ::open("/dev/full", O_WRONLY);
        ::dup2(full, STDOUT_FILENO);
        break;
      }
      default:
        ::dup2(output_pipe[1], STDOUT_FILENO);
    }
    ::dup2(error_pipe[1], STDERR_FILENO);
    for (int descriptor :
         {input_file, output_pipe[0], output_pipe[1], error_pipe[0], error_pipe[1]}) {
      if (descriptor > STDERR_FILENO) ::close(descriptor);
    }
    if (drop_privileges) {
      if (::setgroups(0, nullptr) != 0 ||
          ::setresgid(kUnprivilegedId, kUnprivilegedId, kUnprivilegedId) != 0 ||
          ::setresuid(kUnprivilegedId, kUnprivilegedId, kUnprivilegedId) != 0) {
        ::_exit(125);
      }
    }
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(output_pipe[1]);
  ::close(error_pipe[1]);

  Result result;
  if (options.output == Output::pipe_without_reader) {
  } else if (options.output == Output::pipe_closed_after_first_byte) {
    char first;
    if (::read(output_pipe[0], &first, 1) == 1) result.output.assign(1, first);
    ::close(output_pipe[0]);
  } else {
    result.output = read_all(output_pipe[0]);
    ::close(output_pipe[0]);
  }
  result.errors = read_all(error_pipe[0]);
  ::close(error_pipe[0]);

  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  if (options.report_unread_input) result.unread_input = read_all(input_file);
  ::close(input_file);
  return result;
}

testing::AssertionResult SameBytes(std::string_view expected, std::string_view actual) {
  if (expected == actual) return testing::AssertionSuccess();
  std::size_t at = 0;
  while (at < expected.size() && at < actual.size() && expected[at] == actual[at]) ++at;
  std::size_t from = at >= 8 ? at - 8 : 0;
  return testing::AssertionFailure()
         << "bytes differ at offset " << at << " (expected " << expected.size() << " bytes, got "
         << actual.size() << ")\n  expected from " << from << ": " << hex(expected, from)
         << "\n  actual   from " << from << ": " << hex(actual, from);
}

testing::AssertionResult Unchanged(const Fixture::Snapshot& before, const Fixture::Snapshot& after,
                                   std::initializer_list<std::string_view> created) {
  std::set<std::string> expected_new(created.begin(), created.end());
  for (const auto& [name, entry] : before) {
    auto found = after.find(name);
    if (found == after.end()) return testing::AssertionFailure() << name << " is gone";
    if (entry.kind == 'd') {
      if (found->second.kind != 'd' || found->second.mode != entry.mode) {
        return testing::AssertionFailure() << "directory " << name << " changed";
      }
    } else if (!(found->second == entry)) {
      return testing::AssertionFailure() << name << " changed (bytes, mode or modification time)";
    }
  }
  for (const auto& [name, entry] : after) {
    if (before.count(name) != 0) continue;
    if (expected_new.erase(name) == 0) return testing::AssertionFailure() << name << " was created";
    if (entry.kind != 'f' || !entry.content.empty()) {
      return testing::AssertionFailure() << name << " was created but is not an empty file";
    }
  }
  if (!expected_new.empty()) {
    return testing::AssertionFailure() << *expected_new.begin() << " was not created";
  }
  return testing::AssertionSuccess();
}

}  // namespace ToolRun

namespace ToolRun {
std::string tool_path(std::string_view name) {
  return std::string(BOARDTOOLS_BUILD_ROOT) + "/" + std::string(name) + "/" + std::string(name);
}
}  // namespace ToolRun
