#include "tool_run.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <thread>

#include "byte_assertions.h"
#include "case_record.h"
#include "file_witness.h"
#include "tool_paths.h"

namespace ToolRun {
namespace {

constexpr uid_t kUnprivilegedId = 65534;
// How much the slow reader of a non-blocking pipe takes at a time, and how
// long it rests in between.
constexpr std::size_t kSlowReadSize = 4096;
constexpr std::chrono::milliseconds kSlowReadPause{1};
constexpr std::chrono::milliseconds kFullPipePause{20};

using Clock = std::chrono::steady_clock;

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
  constexpr auto everyone = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec;
  fs::permissions(directory, everyone);
  fs::path copy = fs::path(directory) / fs::path(tool).filename();
  fs::copy_file(tool, copy);
  fs::permissions(copy, everyone);
  return copies.emplace(tool, copy.string()).first->second;
}

void set_limit(int resource, std::uint64_t soft, std::uint64_t hard) {
  rlimit limit = {static_cast<rlim_t>(soft), static_cast<rlim_t>(hard)};
  ::setrlimit(resource, &limit);
}

void set_limit(int resource, std::uint64_t value) { set_limit(resource, value, value); }

// A run that ends by a signal then leaves a core file, which the board check sees.
void allow_core_files() {
  rlimit core;
  ::getrlimit(RLIMIT_CORE, &core);
  core.rlim_cur = core.rlim_max;
  ::setrlimit(RLIMIT_CORE, &core);
}

// Standard output as the options ask for it, in the child; false when it
// cannot be arranged.
bool arrange_output(Output output, int pipe_end, int file) {
  switch (output) {
    case Output::closed:
      ::close(STDOUT_FILENO);
      return true;
    case Output::full_device: {
      int full = ::open("/dev/full", O_WRONLY);
      return full >= 0 && ::dup2(full, STDOUT_FILENO) >= 0;
    }
    case Output::regular_file:
      return ::dup2(file, STDOUT_FILENO) >= 0;
    default:
      return ::dup2(pipe_end, STDOUT_FILENO) >= 0;
  }
}

// Why a child did not reach the tool: sent over a pipe that exec closes.
struct StartFailure {
  int stage;  // 1 setting up, 2 dropping privileges, 3 exec
  int error;
};

[[noreturn]] void fail_start(int report, int stage) {
  StartFailure failure = {stage, errno};
  ssize_t ignored = ::write(report, &failure, sizeof failure);
  (void)ignored;
  ::_exit(127);
}

// Where strace writes its record of one run: a directory of its own, which
// an unprivileged tool's strace may write in too; removed with the object.
class WitnessLog {
 public:
  WitnessLog() {
    char directory[] = "/tmp/witness-XXXXXX";
    if (::mkdtemp(directory) == nullptr) return;
    directory_ = directory;
    ::chmod(directory, 0777);
  }
  ~WitnessLog() {
    if (directory_.empty()) return;
    ::unlink(path().c_str());
    ::rmdir(directory_.c_str());
  }
  WitnessLog(const WitnessLog&) = delete;
  WitnessLog& operator=(const WitnessLog&) = delete;
  bool made() const { return !directory_.empty(); }
  std::string path() const { return directory_ + "/calls"; }
  std::string content() const {
    int descriptor = ::open(path().c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) return "";
    std::string all = read_all(descriptor);
    ::close(descriptor);
    return all;
  }

 private:
  std::string directory_;
};

// The words that set the tool's limits when strace runs in front of it, so
// that strace itself, which writes the record, stays unlimited.
std::vector<std::string> limits_command(const Options& options) {
  std::vector<std::string> words;
  if (options.file_size_limit) {
    words.push_back("--fsize=" + std::to_string(*options.file_size_limit) + ":" +
                    std::to_string(*options.file_size_limit));
  }
  if (options.address_space_limit) {
    words.push_back("--as=" + std::to_string(*options.address_space_limit) + ":" +
                    std::to_string(*options.address_space_limit));
  }
  if (options.cpu_time_limit) {
    words.push_back("--cpu=" + std::to_string(*options.cpu_time_limit) + ":" +
                    std::to_string(*options.cpu_time_limit + 2));
  }
  if (words.empty()) return words;
  words.insert(words.begin(), BOARDTOOLS_PRLIMIT);
  words.push_back("--");
  return words;
}

bool uses_input_pipe(Input input) {
  return input == Input::pipe || input == Input::nonblocking_pipe;
}

bool captures_output(Output output) {
  return output == Output::captured || output == Output::pipe_closed_after_first_byte ||
         output == Output::nonblocking_pipe_read_slowly;
}

}  // namespace

Result run(std::string_view tool, const std::string& directory, std::string_view input,
           const Options& options) {
  CaseRecord::keep(tool, directory, input, options);
  // Before the pipes are made, so that what it starts holds none of them.
  if (options.at_start) options.at_start();
  Result result;
  if (options.output == Output::full_device && ::access("/dev/full", W_OK) != 0) {
    result.setup_failure = "/dev/full is missing on this machine";
    return result;
  }
  // A tool that exits before the test has written its input must not end
  // the test process.
  ::signal(SIGPIPE, SIG_IGN);

  bool drop_privileges = options.unprivileged && ::geteuid() == 0;
  std::string program = tool_path(tool);
  if (drop_privileges) program = runnable_by_everyone(program);
  Fixture::TemporaryFile input_file(uses_input_pipe(options.input) ? "" : input);
  Fixture::TemporaryFile output_file("");
  int input_pipe[2] = {-1, -1}, output_pipe[2], error_pipe[2], report_pipe[2];
  if ((uses_input_pipe(options.input) && ::pipe(input_pipe) != 0) || ::pipe(output_pipe) != 0 ||
      ::pipe(error_pipe) != 0 || ::pipe2(report_pipe, O_CLOEXEC) != 0) {
    result.setup_failure = "no pipes";
    return result;
  }
  if (options.input == Input::nonblocking_pipe) {
    ::fcntl(input_pipe[0], F_SETFL, ::fcntl(input_pipe[0], F_GETFL) | O_NONBLOCK);
  }
  if (options.output == Output::nonblocking_pipe_read_slowly) {
    ::fcntl(output_pipe[1], F_SETFL, ::fcntl(output_pipe[1], F_GETFL) | O_NONBLOCK);
  }
  if (options.output == Output::pipe_without_reader) {
    // Gone before the tool starts, so its first write meets no reader.
    ::close(output_pipe[0]);
    output_pipe[0] = -1;
  }

  std::vector<std::string> arguments = tool_command(program, options.arguments);
  arguments.insert(arguments.begin(), options.launcher.begin(), options.launcher.end());
  std::optional<WitnessLog> witness_log;
  bool limits_in_child = true;
  if (options.record_file_operations) {
    witness_log.emplace();
    std::vector<std::string> witness =
        FileWitness::command(witness_log->path(), options.injected_fault);
    if (!witness_log->made() || witness.empty()) {
      result.setup_failure = "strace, which records the run's file operations, is missing";
      return result;
    }
    std::vector<std::string> limits = limits_command(options);
    limits_in_child = limits.empty();
    witness.insert(witness.end(), limits.begin(), limits.end());
    arguments.insert(arguments.begin(), witness.begin(), witness.end());
  }
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);

  pid_t child = ::fork();
  if (child == 0) {
    // The tool must protect itself from these; it starts with their defaults.
    ::signal(SIGPIPE, SIG_DFL);
    ::signal(SIGXFSZ, SIG_DFL);
    ::signal(SIGXCPU, SIG_DFL);
    // A group of its own, so that a run that times out ends with strace.
    if (witness_log) ::setpgid(0, 0);
    if (::chdir(directory.c_str()) != 0) fail_start(report_pipe[1], 1);
    if (options.input == Input::closed) {
      ::close(STDIN_FILENO);
    } else if (::dup2(uses_input_pipe(options.input) ? input_pipe[0] : input_file.descriptor(),
                      STDIN_FILENO) < 0) {
      fail_start(report_pipe[1], 1);
    }
    if (!arrange_output(options.output, output_pipe[1], output_file.descriptor())) {
      fail_start(report_pipe[1], 1);
    }
    ::dup2(error_pipe[1], STDERR_FILENO);
    for (int descriptor :
         {input_file.descriptor(), output_file.descriptor(), input_pipe[0], input_pipe[1],
          output_pipe[0], output_pipe[1], error_pipe[0], error_pipe[1]}) {
      if (descriptor > STDERR_FILENO) ::close(descriptor);
    }
    if (drop_privileges) {
      if (::setgroups(0, nullptr) != 0 ||
          ::setresgid(kUnprivilegedId, kUnprivilegedId, kUnprivilegedId) != 0 ||
          ::setresuid(kUnprivilegedId, kUnprivilegedId, kUnprivilegedId) != 0) {
        fail_start(report_pipe[1], 2);
      }
    }
    if (options.file_size_limit && limits_in_child) {
      set_limit(RLIMIT_FSIZE, *options.file_size_limit);
    }
    if (options.address_space_limit) {
      allow_core_files();
      if (limits_in_child) set_limit(RLIMIT_AS, *options.address_space_limit);
    }
    if (options.cpu_time_limit) {
      allow_core_files();
      if (limits_in_child) {
        set_limit(RLIMIT_CPU, *options.cpu_time_limit, *options.cpu_time_limit + 2);
      }
    }
    ::execv(argv[0], argv.data());
    fail_start(report_pipe[1], 3);
  }
  if (witness_log) ::setpgid(child, child);
  ::close(report_pipe[1]);
  if (input_pipe[0] >= 0) ::close(input_pipe[0]);
  ::close(output_pipe[1]);
  ::close(error_pipe[1]);

  StartFailure failure{};
  bool started = ::read(report_pipe[0], &failure, sizeof failure) == 0;
  ::close(report_pipe[0]);
  if (!started) {
    result.not_started = true;
    if (failure.stage != 3) {
      result.setup_failure = "the child could not be set up (stage " +
                             std::to_string(failure.stage) + ", error " +
                             std::to_string(failure.error) + ")";
    }
  }

  int input_writer = input_pipe[1];
  auto send_input = [&] {
    if (input_writer < 0) return;
    std::size_t done = 0;
    while (done < input.size()) {
      ssize_t sent = ::write(input_writer, input.data() + done, input.size() - done);
      if (sent < 0 && errno == EINTR) continue;
      if (sent <= 0) break;
      done += static_cast<std::size_t>(sent);
    }
    ::close(input_writer);
    input_writer = -1;
  };
  bool step_pending = options.step.has_value();
  if (!step_pending) send_input();

  const auto deadline = Clock::now() + options.timeout;
  int output_reader = captures_output(options.output) ? output_pipe[0] : -1;
  if (!captures_output(options.output) && output_pipe[0] >= 0) ::close(output_pipe[0]);
  int error_reader = error_pipe[0];
  auto kill_child = [&] {
    result.timed_out = true;
    ::kill(witness_log ? -child : child, SIGKILL);
  };
  // The slow reader waits until the tool has filled the pipe, so that its
  // writes meet a full non-blocking pipe.
  bool slow_reader_started = options.output != Output::nonblocking_pipe_read_slowly;
  int held_before = -1;
  while ((output_reader >= 0 || error_reader >= 0) && !result.timed_out) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) {
      kill_child();
      break;
    }
    pollfd watched[2] = {{output_reader, POLLIN, 0}, {error_reader, POLLIN, 0}};
    int ready = ::poll(watched, 2, static_cast<int>(left.count()));
    if (ready < 0 && errno != EINTR) break;
    if (ready <= 0) continue;
    char buffer[65536];
    if (output_reader >= 0 && !slow_reader_started && (watched[0].revents & POLLHUP) == 0) {
      // Full: more than half the pipe's capacity held (small writes each
      // leave a page part empty) and no byte more after a pause.
      int held = 0;
      ::ioctl(output_reader, FIONREAD, &held);
      slow_reader_started = held == held_before && 2 * held >= ::fcntl(output_reader, F_GETPIPE_SZ);
      held_before = held;
      if (!slow_reader_started) {
        std::this_thread::sleep_for(kFullPipePause);
        watched[0].revents = 0;
      }
    }
    if (output_reader >= 0 && (watched[0].revents & (POLLIN | POLLHUP)) != 0) {
      std::size_t wanted = sizeof buffer;
      if (options.output == Output::pipe_closed_after_first_byte) wanted = 1;
      if (options.output == Output::nonblocking_pipe_read_slowly) wanted = kSlowReadSize;
      ssize_t got = ::read(output_reader, buffer, wanted);
      if (got > 0) result.output.append(buffer, static_cast<std::size_t>(got));
      if (got == 0 || (got > 0 && options.output == Output::pipe_closed_after_first_byte)) {
        ::close(output_reader);
        output_reader = -1;
      }
      if (options.output == Output::nonblocking_pipe_read_slowly) {
        std::this_thread::sleep_for(kSlowReadPause);
      }
    }
    if (error_reader >= 0 && (watched[1].revents & (POLLIN | POLLHUP)) != 0) {
      ssize_t got = ::read(error_reader, buffer, sizeof buffer);
      if (got > 0) result.errors.append(buffer, static_cast<std::size_t>(got));
      if (got == 0) {
        ::close(error_reader);
        error_reader = -1;
      }
    }
    if (step_pending && result.output.find(options.step->after_output) != std::string::npos) {
      step_pending = false;
      options.step->action();
      std::this_thread::sleep_for(options.step->delay);
      send_input();
    }
  }
  if (output_reader >= 0) ::close(output_reader);
  if (error_reader >= 0) ::close(error_reader);
  if (input_writer >= 0) ::close(input_writer);

  int status = 0;
  for (;;) {
    pid_t ended = ::waitpid(child, &status, WNOHANG);
    if (ended == child || (ended < 0 && errno != EINTR)) break;
    if (Clock::now() >= deadline && !result.timed_out) kill_child();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (options.at_end) options.at_end();
  if (WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  if (options.output == Output::regular_file) result.output = output_file.content();
  if (options.report_unread_input) result.unread_input = read_all(input_file.descriptor());
  if (witness_log) result.file_operations = witness_log->content();
  return result;
}

Result expect_run(std::string_view tool, Fixture::Board& board, std::string_view input,
                  const Expected& expected, Options options) {
  Fixture::Snapshot before = board.snapshot();
  if (options.step) {
    std::function<void()> action = options.step->action;
    options.step->action = [&board, &before, action] {
      action();
      before = board.snapshot();
    };
  }
  options.record_file_operations = true;
  Result result = run(tool, board.root(), input, options);
  EXPECT_EQ(result.setup_failure, "") << "the run could not be arranged";
  EXPECT_FALSE(result.not_started) << tool << " did not start";
  EXPECT_FALSE(result.timed_out) << tool << " did not end within " << options.timeout.count()
                                 << " ms";
  EXPECT_EQ(result.signal, 0) << tool << " ended by a signal";
  EXPECT_EQ(result.exit_status, expected.status);
  EXPECT_EQ(result.errors, "");
  EXPECT_TRUE(SameBytes(expected.output, result.output));
  EXPECT_TRUE(Unchanged(before, board.snapshot(), expected.created));
  if (!result.not_started && result.setup_failure.empty()) {
    EXPECT_TRUE(
        FileWitness::KeepsToTheRules(result.file_operations, tool, !expected.created.empty()));
  }
  return result;
}

void expect_rows(std::string_view tool, const std::vector<Row>& rows) {
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Fixture::Board board;
    for (const auto& [path, content] : row.files) board.file(path, content);
    row.make(board);
    expect_run(tool, board, row.input, row.expected, row.options);
  }
}

Options unprivileged(Options options) {
  options.unprivileged = true;
  return options;
}

std::vector<std::string> tool_command(const std::string& program,
                                      const std::vector<std::string>& arguments) {
  std::vector<std::string> command(kToolLauncher.begin(), kToolLauncher.end());
  command.push_back(program);
  command.insert(command.end(), arguments.begin(), arguments.end());
  return command;
}

std::string tool_path(std::string_view name) {
  for (const auto& [tool, path] : kToolPaths) {
    if (tool == name) return std::string(path);
  }
  ADD_FAILURE() << "no tool " << name << " in this build";
  return std::string(name);
}

}  // namespace ToolRun
