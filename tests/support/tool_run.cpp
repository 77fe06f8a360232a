#include "tool_run.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <thread>

#include "byte_assertions.h"
#include "case_record.h"
#include "file_witness.h"
#include "tool_paths.h"

namespace ToolRun {
namespace {

// How much the slow reader of a non-blocking pipe takes at a time, and how
// long it rests in between.
constexpr std::size_t kSlowReadSize = 4096;
constexpr std::chrono::milliseconds kSlowReadPause{1};
// The time between two looks at how much a pipe holds; an unchanged count across it is part of the
// test for a full pipe.
constexpr std::chrono::milliseconds kFullPipePause{20};

using Clock = std::chrono::steady_clock;

// A copy of `tool` that every user may run, whatever the modes of the
// directories above the build tree.
const std::string& runnable_by_everyone(const std::string& tool) {
  // Removed with the test process.
  static struct Copies : std::map<std::string, std::string> {
    // Each value is the path of a copy inside a directory made for it alone, so removing the
    // parent directory removes both. Errors are dropped, since a destructor at the end of the
    // process has nobody to report them to.
    ~Copies() {
      std::error_code ignored;
      for (const auto& entry : *this) {
        std::filesystem::remove_all(std::filesystem::path(entry.second).parent_path(), ignored);
      }
    }
  } copies;
  // A tool is copied once in a test process; later runs share the copy.
  auto found = copies.find(tool);
  if (found != copies.end()) return found->second;
  char directory[] = "/tmp/tool-copy-XXXXXX";
  if (::mkdtemp(directory) == nullptr) std::abort();
  namespace fs = std::filesystem;
  constexpr auto everyone = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec;
  // mkdtemp makes a directory that its owner alone can enter, so the directory needs the wider
  // modes as much as the copy does.
  fs::permissions(directory, everyone);
  fs::path copy = fs::path(directory) / fs::path(tool).filename();
  fs::copy_file(tool, copy);
  fs::permissions(copy, everyone);
  return copies.emplace(tool, copy.string()).first->second;
}

// A run that ends by a signal then leaves a core file, which the board check sees.
void allow_core_files() {
  rlimit core;
  ::getrlimit(RLIMIT_CORE, &core);
  // A process may raise its soft limit up to the hard one without privileges, so this also works
  // after the user has been changed. A hard limit of 0 still allows no core file.
  core.rlim_cur = core.rlim_max;
  ::setrlimit(RLIMIT_CORE, &core);
}

// Standard output as the options ask for it, in the child; false when it
// cannot be arranged.
bool arrange_output(Output output, int pipe_end, int file) {
  switch (output) {
    case Output::closed:
      ::close(STDOUT_FILENO);
      // Descriptor 1 is then free, and a file the tool opens can be given that number.
      return true;
    case Output::full_device: {
      int full = ::open("/dev/full", O_WRONLY);
      return full >= 0 && ::dup2(full, STDOUT_FILENO) >= 0;
    }
    case Output::regular_file:
      return ::dup2(file, STDOUT_FILENO) >= 0;
    // The variants that use a pipe differ in how the test treats its reading end, so the child's
    // side is the same for them.
    default:
      return ::dup2(pipe_end, STDOUT_FILENO) >= 0;
  }
}

// Why a child did not reach the tool: sent over a pipe that exec closes.
enum class Stage { setting_up, dropping_privileges, exec };
struct StartFailure {
  Stage stage;
  int error;
};

[[noreturn]] void fail_start(int report, Stage stage) {
  StartFailure failure = {stage, errno};
  ssize_t ignored = ::write(report, &failure, sizeof failure);
  (void)ignored;
  ::_exit(127);
}

// The prlimit words that set the tool's limits, so that a witness in front
// of them, which writes the record, stays unlimited.
std::vector<std::string> limit_words(const Options& options) {
  std::vector<std::string> words;
  auto limit = [&](const char* option, std::uint64_t soft, std::uint64_t hard) {
    words.push_back(std::string(option) + std::to_string(soft) + ":" + std::to_string(hard));
  };
  if (options.limits.file_size_limit) {
    limit("--fsize=", *options.limits.file_size_limit, *options.limits.file_size_limit);
  }
  if (options.limits.address_space_limit) {
    limit("--as=", *options.limits.address_space_limit, *options.limits.address_space_limit);
  }
  if (options.limits.cpu_time_limit) {
    limit("--cpu=", options.limits.cpu_time_limit->soft, options.limits.cpu_time_limit->hard);
  }
  if (words.empty()) return words;
  words.insert(words.begin(), BOARDTOOLS_PRLIMIT);
  words.push_back("--");
  return words;
}

// For the other kinds, standard input is a temporary file or is closed, and input_writer stays -1.
bool uses_input_pipe(Input input) {
  return input == Input::pipe || input == Input::nonblocking_pipe;
}

// The kinds whose pipe the test reads during the run. For the others exchange closes the reading
// end at once, and result.output stays empty unless it is filled from the regular file afterwards.
bool captures_output(Output output) {
  return output == Output::captured || output == Output::pipe_closed_after_first_byte ||
         output == Output::nonblocking_pipe_read_slowly;
}

// The descriptors of one run's standard streams, on the test's side and the
// tool's; -1 where a stream has none.
struct Streams {
  int input_reader = -1, input_writer = -1;
  int output_reader = -1, output_writer = -1;
  int error_reader = -1, error_writer = -1;
  int report_reader = -1, report_writer = -1;  // the child's start failure
};

void close_open(std::initializer_list<int*> descriptors) {
  for (int* descriptor : descriptors) {
    if (*descriptor >= 0) ::close(*descriptor);
    *descriptor = -1;
  }
}

// Makes the pipes the options ask for; false when the host gives none.
bool make_streams(const Options& options, Streams& streams) {
  bool at_terminal = options.streams.terminal >= 0;
  int input[2] = {-1, -1}, output[2] = {-1, -1}, error[2], report[2];
  if ((!at_terminal && uses_input_pipe(options.streams.input) && ::pipe(input) != 0) ||
      (!at_terminal && ::pipe(output) != 0) || ::pipe(error) != 0 ||
      ::pipe2(report, O_CLOEXEC) != 0) {
    return false;
  }
  streams = {input[0], input[1], output[0], output[1], error[0], error[1], report[0], report[1]};
  if (options.streams.input == Input::nonblocking_pipe) {
    ::fcntl(input[0], F_SETFL, ::fcntl(input[0], F_GETFL) | O_NONBLOCK);
  }
  if (options.streams.output == Output::nonblocking_pipe_read_slowly) {
    ::fcntl(output[1], F_SETFL, ::fcntl(output[1], F_GETFL) | O_NONBLOCK);
  }
  if (!at_terminal && options.streams.output == Output::pipe_without_reader) {
    // Gone before the tool starts, so its first write meets no reader.
    ::close(output[0]);
    streams.output_reader = -1;
  }
  return true;
}

// Where the work of use_cpu_time goes, so that it is done.
volatile std::uint64_t work_done;

// The process's CPU time as the kernel holds it against RLIMIT_CPU: user
// and system time sampled on its ticks, which on a busy machine may stray a
// fifth from the exact time. A process's CPU-time clocks are numbered
// (~pid << 3) | kind, pid 0 being the caller and kind 0 this one.
constexpr clockid_t kProfilingClock = ~clockid_t{0} << 3;

// Spends CPU time, mostly user time rather than system time, until
// the process has used `used` in all as its CPU-time limit counts it.
void use_cpu_time(std::chrono::microseconds used) {
  for (;;) {
    timespec spent;
    if (::clock_gettime(kProfilingClock, &spent) != 0 ||
        std::chrono::seconds(spent.tv_sec) + std::chrono::nanoseconds(spent.tv_nsec) >= used) {
      return;
    }
    std::uint64_t mixed = 0;
    for (std::uint64_t step = 0; step < 100'000; ++step) mixed = mixed * 31 + step;
    work_done = mixed;
  }
}

timeval as_timeval(std::chrono::microseconds duration) {
  return {static_cast<time_t>(duration.count() / 1'000'000),
          static_cast<suseconds_t>(duration.count() % 1'000'000)};
}

// In the child: the CPU time used, the profiling signal and the timers as
// the options ask for them of the tool's parent.
void leave_what_a_parent_leaves(const Options& options) {
  use_cpu_time(options.parent.cpu_time_used_before_start);
  if (options.parent.profiling_signal != Options::ProfilingSignal::unblocked) {
    sigset_t profiling;
    ::sigemptyset(&profiling);
    ::sigaddset(&profiling, SIGPROF);
    ::sigprocmask(SIG_BLOCK, &profiling, nullptr);
  }
  if (options.parent.profiling_signal == Options::ProfilingSignal::blocked_and_pending) {
    ::kill(::getpid(), SIGPROF);
  }
  if (options.parent.inherited_cpu_timers) {
    const itimerval timer = {as_timeval(options.parent.inherited_cpu_timers->period),
                             as_timeval(options.parent.inherited_cpu_timers->first)};
    ::setitimer(ITIMER_PROF, &timer, nullptr);
    ::setitimer(ITIMER_VIRTUAL, &timer, nullptr);
  }
  if (options.parent.real_time_timer) {
    const itimerval timer = {{0, 0}, as_timeval(*options.parent.real_time_timer)};
    ::setitimer(ITIMER_REAL, &timer, nullptr);
  }
}

// In the child: the directory, the streams and the user the options ask
// for, then the command. Never returns.
[[noreturn]] void become_the_tool(const std::string& directory, const Options& options,
                                  const Streams& streams, const Fixture::TemporaryFile& input_file,
                                  const Fixture::TemporaryFile& output_file, bool drop_privileges,
                                  std::vector<char*>& argv) {
  // The tool must protect itself from these; it starts with their defaults.
  ::signal(SIGPIPE, SIG_DFL);
  ::signal(SIGXFSZ, SIG_DFL);
  ::signal(SIGXCPU, SIG_DFL);
  ::signal(SIGPROF, SIG_DFL);
  ::signal(SIGVTALRM, SIG_DFL);
  ::signal(SIGALRM, SIG_DFL);
  int report = streams.report_writer;
  if (options.streams.terminal >= 0) {
    // The terminal becomes the tool's controlling terminal, as at a login; a
    // session is a group of its own too.
    if (::setsid() < 0 || ::ioctl(options.streams.terminal, TIOCSCTTY, 0) != 0 ||
        ::dup2(options.streams.terminal, STDIN_FILENO) < 0 ||
        ::dup2(options.streams.terminal, STDOUT_FILENO) < 0) {
      fail_start(report, Stage::setting_up);
    }
  } else {
    // A group of its own, so that a run that times out ends with the witness.
    ::setpgid(0, 0);
    if (options.streams.input == Input::closed) {
      ::close(STDIN_FILENO);
    } else if (::dup2(uses_input_pipe(options.streams.input) ? streams.input_reader
                                                             : input_file.descriptor(),
                      STDIN_FILENO) < 0) {
      fail_start(report, Stage::setting_up);
    }
    if (!arrange_output(options.streams.output, streams.output_writer, output_file.descriptor())) {
      fail_start(report, Stage::setting_up);
    }
  }
  if (::chdir(directory.c_str()) != 0) fail_start(report, Stage::setting_up);
  ::dup2(streams.error_writer, STDERR_FILENO);
  for (int descriptor : {input_file.descriptor(), output_file.descriptor(), streams.input_reader,
                         streams.input_writer, streams.output_reader, streams.output_writer,
                         streams.error_reader, streams.error_writer, options.streams.terminal}) {
    if (descriptor > STDERR_FILENO) ::close(descriptor);
  }
  if (drop_privileges &&
      (::setgroups(0, nullptr) != 0 ||
       ::setresgid(options.command.unprivileged_id, options.command.unprivileged_id,
                   options.command.unprivileged_id) != 0 ||
       ::setresuid(options.command.unprivileged_id, options.command.unprivileged_id,
                   options.command.unprivileged_id) != 0)) {
    fail_start(report, Stage::dropping_privileges);
  }
  if (options.limits.address_space_limit || options.limits.cpu_time_limit) allow_core_files();
  if (options.parent.cpu_time_signal_blocked || options.parent.cpu_time_signal_pending) {
    sigset_t cpu_limit;
    ::sigemptyset(&cpu_limit);
    ::sigaddset(&cpu_limit, SIGXCPU);
    ::sigprocmask(SIG_BLOCK, &cpu_limit, nullptr);
  }
  if (options.parent.cpu_time_signal_pending) ::kill(::getpid(), SIGXCPU);
  leave_what_a_parent_leaves(options);
  replace_process(argv);
  fail_start(report, Stage::exec);
}

// Whether the child reached the command; what it could not arrange if not.
void read_start_report(Streams& streams, Result& result) {
  ::close(streams.report_writer);
  StartFailure failure{};
  bool started = ::read(streams.report_reader, &failure, sizeof failure) == 0;
  ::close(streams.report_reader);
  if (started) return;
  result.not_started = true;
  if (failure.stage != Stage::exec) {
    result.setup_failure =
        std::string("the child could not be set up (") +
        (failure.stage == Stage::setting_up ? "setting up" : "dropping privileges") + ", error " +
        std::to_string(failure.error) + ")";
  }
}

// Closing the pipe afterwards is what gives the tool its end of input, even when the input is
// empty. The writer becomes -1, so the clean-up in exchange does not close it again, and a run
// without an input pipe passes through here unharmed.
void send_all(int& writer, std::string_view input) {
  if (writer < 0) return;
  std::size_t done = 0;
  while (done < input.size()) {
    ssize_t sent = ::write(writer, input.data() + done, input.size() - done);
    if (sent < 0 && errno == EINTR) continue;
    // A tool that has closed its input ends the writing with an error and not with a signal, since
    // run ignores SIGPIPE in the test process.
    if (sent <= 0) break;
    done += static_cast<std::size_t>(sent);
  }
  ::close(writer);
  writer = -1;
}

// Reads standard output and standard error until both end or the deadline
// passes, and takes the step once its output has arrived; gives the input
// when the step is taken, or at once without one.
void exchange(pid_t child, Streams& streams, std::string_view input, const Options& options,
              Clock::time_point deadline, Result& result) {
  bool step_pending = options.hooks.step.has_value();
  if (!step_pending) send_all(streams.input_writer, input);
  int& output_reader = streams.output_reader;
  int& error_reader = streams.error_reader;
  if (!captures_output(options.streams.output) && output_reader >= 0) {
    ::close(output_reader);
    output_reader = -1;
  }
  // The slow reader waits until the tool has filled the pipe, so that its
  // writes meet a full non-blocking pipe.
  bool slow_reader_started = options.streams.output != Output::nonblocking_pipe_read_slowly;
  int held_before = -1;
  while ((output_reader >= 0 || error_reader >= 0) && !result.timed_out) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) {
      result.timed_out = true;
      ::kill(-child, SIGKILL);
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
      if (options.streams.output == Output::pipe_closed_after_first_byte) wanted = 1;
      if (options.streams.output == Output::nonblocking_pipe_read_slowly) wanted = kSlowReadSize;
      ssize_t got = ::read(output_reader, buffer, wanted);
      if (got > 0) result.output.append(buffer, static_cast<std::size_t>(got));
      if (got == 0 || (got > 0 && options.streams.output == Output::pipe_closed_after_first_byte)) {
        ::close(output_reader);
        output_reader = -1;
      }
      if (options.streams.output == Output::nonblocking_pipe_read_slowly) {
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
    if (step_pending && result.output.find(options.hooks.step->after_output) != std::string::npos) {
      step_pending = false;
      options.hooks.step->action();
      std::this_thread::sleep_for(options.hooks.step->delay);
      send_all(streams.input_writer, input);
    }
  }
  for (int descriptor : {output_reader, error_reader, streams.input_writer}) {
    if (descriptor >= 0) ::close(descriptor);
  }
}

}  // namespace

std::vector<std::string> launch_command(const std::string& program, const Options& options,
                                        const std::vector<std::string>& witness) {
  std::vector<std::string> command = witness;
  std::vector<std::string> limits = limit_words(options);
  command.insert(command.end(), limits.begin(), limits.end());
  command.insert(command.end(), options.parent.launcher.begin(), options.parent.launcher.end());
  std::vector<std::string> tool = tool_command(program, options.command.arguments);
  command.insert(command.end(), tool.begin(), tool.end());
  return command;
}

struct Started::State {
  State(const Options& asked, std::string_view bytes)
      : options(asked),
        input(bytes),
        input_file(uses_input_pipe(asked.streams.input) || asked.streams.terminal >= 0 ? ""
                                                                                       : bytes) {}
  ~State() {
    close_open({&streams.input_writer, &streams.output_reader, &streams.error_reader});
    if (child > 0 && !reaped) {
      ::kill(-child, SIGKILL);
      while (!reaped_now(0)) {
      }
    }
  }
  State(const State&) = delete;
  State& operator=(const State&) = delete;

  // Whether the child has ended, as wait4 with `flags` finds it; its status
  // and CPU time go to the result.
  bool reaped_now(int flags) {
    if (reaped) return true;
    int status = 0;
    rusage usage{};
    pid_t ended = ::wait4(child, &status, flags, &usage);
    if (ended < 0 && errno != EINTR) reaped = true;  // nothing left to wait for
    if (ended != child) return reaped;
    reaped = true;
    if (WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    for (const timeval& part : {usage.ru_utime, usage.ru_stime}) {
      result.cpu_time +=
          std::chrono::seconds(part.tv_sec) + std::chrono::microseconds(part.tv_usec);
    }
    return true;
  }

  // Waits for the child to end, killing its group at the deadline.
  void reap() {
    while (!reaped_now(WNOHANG)) {
      if (Clock::now() >= deadline && !result.timed_out) {
        result.timed_out = true;
        ::kill(-child, SIGKILL);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  Options options;
  std::string input;
  Fixture::TemporaryFile input_file;
  Fixture::TemporaryFile output_file{""};
  Streams streams;
  std::optional<FileWitness::Log> witness_log;
  pid_t child = -1;
  bool reaped = false;
  Clock::time_point deadline;
  Result result;
};

Started::Started() = default;
Started::~Started() = default;
Started::Started(Started&&) noexcept = default;
Started& Started::operator=(Started&&) noexcept = default;

void Started::give_input() {
  if (state_) send_all(state_->streams.input_writer, state_->input);
}

bool Started::ended() { return !state_ || state_->child < 0 || state_->reaped_now(WNOHANG); }

bool repeatable_elsewhere(const Options& options) {
  return plain(options) && options.streams.plain();
}

Started start(std::string_view tool, const std::string& directory, std::string_view input,
              const Options& options) {
  if (repeatable_elsewhere(options))
    CaseRecord::keep(tool, directory, input, options.command.arguments);
  // Before the pipes are made, so that what it starts holds none of them.
  if (options.hooks.at_start) options.hooks.at_start();
  Started started;
  started.state_ = std::make_unique<Started::State>(options, input);
  Started::State& state = *started.state_;
  Result& result = state.result;
  if (options.streams.terminal < 0 && options.streams.output == Output::full_device &&
      ::access("/dev/full", W_OK) != 0) {
    result.setup_failure = "/dev/full is missing on this machine";
    return started;
  }
  // A tool that exits before the test has written its input must not end
  // the test process.
  ::signal(SIGPIPE, SIG_IGN);

  bool drop_privileges = options.command.unprivileged && ::geteuid() == 0;
  std::string program = tool_path(tool);
  if (drop_privileges) program = runnable_by_everyone(program);
  std::vector<std::string> witness;
  if (options.witness.record_file_operations) {
    witness = state.witness_log.emplace().command(options.witness.injected_fault);
    if (witness.empty()) {
      result.setup_failure = "strace, which records the run's file operations, is missing";
      return started;
    }
  }
  std::vector<std::string> command = launch_command(program, options, witness);
  std::vector<char*> argv;
  for (std::string& word : command) argv.push_back(word.data());
  argv.push_back(nullptr);

  Streams& streams = state.streams;
  if (!make_streams(options, streams)) {
    result.setup_failure = "no pipes";
    return started;
  }
  state.child = ::fork();
  if (state.child == 0) {
    become_the_tool(directory, options, streams, state.input_file, state.output_file,
                    drop_privileges, argv);
  }
  result.process_id = state.child;
  // A terminal's session leader makes its own group.
  if (options.streams.terminal < 0) ::setpgid(state.child, state.child);
  close_open({&streams.input_reader, &streams.output_writer, &streams.error_writer});
  read_start_report(streams, result);
  state.deadline = Clock::now() + options.limits.timeout;
  return started;
}

Result finish(Started& started) {
  if (!started.state_) return {};
  Started::State& state = *started.state_;
  const Options& options = state.options;
  Result& result = state.result;
  if (state.child > 0) {
    exchange(state.child, state.streams, state.input, options, state.deadline, result);
    state.reap();
  }
  if (options.hooks.at_end) options.hooks.at_end();
  if (options.streams.output == Output::regular_file) result.output = state.output_file.content();
  if (options.streams.report_unread_input) {
    result.unread_input = read_to_end(state.input_file.descriptor());
  }
  if (state.witness_log) result.file_operations = state.witness_log->content();
  Result finished = std::move(result);
  started.state_.reset();
  return finished;
}

Result run(std::string_view tool, const std::string& directory, std::string_view input,
           const Options& options) {
  Started started = start(tool, directory, input, options);
  return finish(started);
}

std::string read_to_end(int descriptor) {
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

ExpectedOutput ExpectedOutput::starting_with(std::string front) {
  ExpectedOutput expected(std::move(front));
  expected.kind_ = Kind::front;
  return expected;
}

// Here `what` is not expected output but the words that finish the failure message "the output is
// not ...".
ExpectedOutput ExpectedOutput::satisfying(std::string what,
                                          std::function<bool(const std::string&)> holds) {
  ExpectedOutput expected(std::move(what));
  expected.kind_ = Kind::predicate;
  expected.holds_ = std::move(holds);
  return expected;
}

testing::AssertionResult ExpectedOutput::check(const std::string& output) const {
  switch (kind_) {
    case Kind::exact:
      return SameBytes(bytes_, output);
    case Kind::front:
      // Checked first, so that a run that stopped early is reported as too short, along with the
      // comparison of the bytes.
      if (output.size() < bytes_.size()) {
        return testing::AssertionFailure() << "the output is shorter than its expected front\n"
                                           << SameBytes(bytes_, output).message();
      }
      return SameBytes(bytes_, std::string_view(output).substr(0, bytes_.size()));
    case Kind::predicate:
      if (holds_(output)) return testing::AssertionSuccess();
      return testing::AssertionFailure()
             << "the output is not " << bytes_ << " (" << output.size() << " bytes)";
  }
  return testing::AssertionFailure();
}

void expect_rules_kept(std::string_view tool, const Result& result, const Fixture::Snapshot& before,
                       const Fixture::Snapshot& after, const Expected& expected,
                       const Options& options) {
  auto left_out = [&](Rule rule) {
    for (const LeftOut& out : expected.left_out) {
      if (out.rule == rule) return true;
    }
    return false;
  };
  EXPECT_EQ(result.setup_failure, "") << "the run could not be arranged";
  EXPECT_FALSE(result.not_started) << tool << " did not start";
  EXPECT_FALSE(result.timed_out) << tool << " did not end within " << options.limits.timeout.count()
                                 << " ms";
  EXPECT_EQ(result.signal, 0) << tool << " ended by a signal";
  EXPECT_EQ(result.exit_status, expected.status);
  EXPECT_EQ(result.errors, "");
  if (!left_out(Rule::output)) {
    EXPECT_TRUE(expected.output.check(result.output));
  }
  if (!left_out(Rule::board_unchanged)) {
    EXPECT_TRUE(Unchanged(before, after, expected.created));
  }
  if (!left_out(Rule::witness) && !result.not_started && result.setup_failure.empty()) {
    EXPECT_TRUE(
        FileWitness::KeepsToTheRules(result.file_operations, tool, !expected.created.empty()));
  }
}

Options unprivileged(Options options) {
  options.command.unprivileged = true;
  return options;
}

// The launcher words of the build come before the program, unlike Options::launcher, which
// launch_command puts in front of this whole command.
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
  // The test is marked as failed but goes on with the bare name, so the caller still gets a string
  // to work with.
  ADD_FAILURE() << "no tool " << name << " in this build";
  return std::string(name);
}

void replace_process(std::vector<char*>& argv) { ::execvp(argv[0], argv.data()); }

}  // namespace ToolRun
