// Test support: the launcher, which runs a built tool as an operator would,
// in a board directory with bytes on standard input, and the checker, which
// holds every run to what it must keep: its exit status and no signal, no
// hang, nothing on standard error, the standard output expected, every file
// that was there before left as it was, exactly the expected files created;
// and, through a witness of its file operations (file_witness.h), no file
// opened for writing, no write but to standard output and no entry changed.
// The launcher starts a tool (start) and finishes it (finish), and run is the
// two in one call; a test that works beside a started tool (terminal_run.h,
// two tools at once) calls them apart. expect_run (expect_run.h) is launcher
// and checker in one call; a test that must do more around the run (a FIFO
// swapped in while it runs) calls them apart.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fixture.h"

namespace ToolRun {

enum class Input {
  bytes,   // a file holding the bytes
  closed,  // no standard input at all
  // A pipe that stays empty until the test writes the bytes into it (after
  // the step, if there is one) and closes it.
  pipe,
  nonblocking_pipe,  // the same pipe, in non-blocking mode
};

enum class Output {
  captured,                      // a pipe read to its end
  closed,                        // no standard output at all
  full_device,                   // /dev/full
  pipe_without_reader,           // a pipe whose reader is gone before the tool starts
  pipe_closed_after_first_byte,  // the reader takes one byte, then goes
  // A non-blocking pipe, first read once it is full (or the tool has ended),
  // then a little at a time.
  nonblocking_pipe_read_slowly,
  regular_file,  // a temporary file, read after the run
};

// Something the test does while the tool waits for its answer: once standard
// output holds `after_output`, `action` runs, then after `delay` the input
// arrives. Needs an input pipe.
struct Step {
  std::string after_output;
  std::function<void()> action = [] {};
  std::chrono::milliseconds delay{0};
};

// How a run is made, in groups; a new field goes into the group it belongs
// to, and the group's test of a plain run (below) is where it is weighed.
struct Options {
  // The standard streams.
  struct Streams {
    Input input = Input::bytes;
    Output output = Output::captured;
    // A pseudo-terminal's side, by its descriptor, that becomes the tool's
    // controlling terminal (in a session of its own) and its standard input
    // and output, in place of the input and output above; -1 for none. The
    // test types and reads at the other side, so no input is given and the
    // output is not captured.
    int terminal = -1;
    // Bytes of standard input that the tool must leave unread; they are
    // checked after the run by reading on from the same input file.
    bool report_unread_input = false;
    // A file in, a pipe read to its end out, no terminal. What is left unread
    // is only looked at afterwards.
    bool plain() const {
      return input == Input::bytes && output == Output::captured && terminal < 0;
    }
  } streams;

  // The command line and the user it runs as.
  struct Command {
    std::vector<std::string> arguments;
    // Run as an unprivileged user (when the tests run as root), so file modes
    // hold; the board directory must then be reachable by every user.
    bool unprivileged = false;
    // The user and group id of that run: nobody's, or another whose per-user
    // limits a test uses up, so that those of nobody's other runs stay whole.
    std::uint32_t unprivileged_id = 65534;
  } command;

  // Limits set in the tool's process (by prlimit in front of it), and the
  // test's own time limit.
  struct CpuTimeLimit {
    std::uint64_t soft;
    std::uint64_t hard;
    bool operator==(const CpuTimeLimit&) const = default;
  };
  struct Limits {
    // In bytes.
    std::optional<std::uint64_t> file_size_limit;
    std::optional<std::uint64_t> address_space_limit;
    // The CPU-time limit of the tool's process, in seconds.
    std::optional<CpuTimeLimit> cpu_time_limit;
    // A run that takes longer is killed and reported as timed out; the
    // tool's process never meets it otherwise, so every run has one.
    std::chrono::milliseconds timeout{10000};
    bool none() const { return !file_size_limit && !address_space_limit && !cpu_time_limit; }
  } limits;

  // What the tool's parent leaves to it: a program in front of it, signals
  // blocked or pending, timers armed, CPU time used.
  enum class ProfilingSignal { unblocked, blocked, blocked_and_pending };
  struct CpuTimers {
    std::chrono::microseconds first;
    std::chrono::microseconds period;
    bool operator==(const CpuTimers&) const = default;
  };
  struct Parent {
    // Words in front of the tool's command, behind the witness and the
    // limits: a program that starts the tool (env with a preloaded library).
    std::vector<std::string> launcher;
    // SIGXCPU blocked when the tool starts, as a parent may leave it.
    bool cpu_time_signal_blocked = false;
    // SIGXCPU blocked and already sent when the tool starts, as a launcher
    // that received one before exec leaves it.
    bool cpu_time_signal_pending = false;
    // SIGPROF as a profiling parent may leave it to the tool: blocked, or
    // blocked and already sent (its timer ran out meanwhile).
    ProfilingSignal profiling_signal = ProfilingSignal::unblocked;
    // ITIMER_PROF and ITIMER_VIRTUAL armed when the tool starts, as a
    // profiling parent leaves them: next due after `first` of CPU time, then
    // every `period`.
    std::optional<CpuTimers> inherited_cpu_timers;
    // ITIMER_REAL armed when the tool starts, due after this long: a caller's
    // timeout.
    std::optional<std::chrono::milliseconds> real_time_timer;
    // CPU time that the tool's process has used when the tool starts, as a
    // launcher in front of it may have.
    std::chrono::milliseconds cpu_time_used_before_start{0};
    bool operator==(const Parent&) const = default;
    bool leaves_nothing() const { return *this == Parent{}; }
  } parent;

  // What the test does beside the tool.
  struct Hooks {
    // Runs in the test process just before the tool starts, after expect_run
    // has taken the board's measure: another program that uses the board's
    // files while the tool runs. None by default.
    std::function<void()> at_start;
    // Runs in the test process once the tool has ended, before expect_run
    // measures the board again: that other program stops. None by default.
    std::function<void()> at_end;
    std::optional<Step> step;
    bool none() const { return !at_start && !at_end && !step; }
  } hooks;

  // What records the run and what it is held against.
  struct Witness {
    // Records the tool's file operations into Result::file_operations, with
    // strace in front of everything else that launch_command puts before the
    // tool. Those programs' own calls (prlimit, a launcher, an emulator) are
    // recorded too, and must keep to the same rules. expect_run records
    // unless the witness is left out.
    bool record_file_operations = false;
    // Faults the witness injects into the tool's calls, in strace's words
    // ("getdents64:retval=0:when=3", several apart by blanks); see
    // FileWitness::Log::command.
    std::string injected_fault;
    // expect_run holds a plain run against boardcheck's report of the board
    // taken just before it (check_agreement.h); false leaves that out.
    bool checked_against_boardcheck = true;
    // Whether the tool's calls go as the host makes them; the recording and
    // the check against boardcheck change nothing of the run.
    bool injects_nothing() const { return injected_fault.empty(); }
  } witness;
};

// Whether nothing but its board, its input and its command line decides a
// run made with `options`: no limit, nothing a parent leaves, nothing done
// beside it, no fault injected.
inline bool plain(const Options& options) {
  return options.limits.none() && options.parent.leaves_nothing() && options.hooks.none() &&
         options.witness.injects_nothing();
}

// Whether another build of the tool, on another host, can repeat a run made
// with `options` exactly (case_record.h keeps such runs): a plain run whose
// standard input is a file and whose standard output is captured, at no
// terminal.
bool repeatable_elsewhere(const Options& options);

struct Result {
  std::string output;    // standard output, as far as it was read
  std::string errors;    // standard error
  int exit_status = -1;  // -1 when the tool ended by a signal
  int signal = 0;
  // The process started: the tool's own when nothing in front of it forks
  // (prlimit and env exec what follows them; the witness's strace forks).
  int process_id = -1;
  std::string unread_input;  // with report_unread_input
  bool timed_out = false;
  bool not_started = false;     // the tool could not be started, e.g. under a limit
  std::string setup_failure;    // what the runner could not arrange, if anything
  std::string file_operations;  // with record_file_operations: strace's record
  // The CPU time, user and system, of the process started (the tool, or
  // what runs it) and of its children that it waited for.
  std::chrono::microseconds cpu_time{0};
};

class Started;

// The launcher. start starts the built tool `tool` ("markshow") in
// `directory` with `input` as the options ask, and finish finishes it: gives
// the input (unless given already), reads its streams, waits for it to end
// (killing it at the timeout, counted from its start) and gives its Result.
// A Started that goes unfinished kills its tool.
Started start(std::string_view tool, const std::string& directory, std::string_view input,
              const Options& options = {});
Result finish(Started& started);

// start and finish in one call.
Result run(std::string_view tool, const std::string& directory, std::string_view input,
           const Options& options = {});

// A tool started and not yet finished.
class Started {
 public:
  Started();
  ~Started();
  Started(Started&&) noexcept;
  Started& operator=(Started&&) noexcept;

  // Gives the input now and closes it: an input pipe's bytes, which would
  // otherwise arrive in finish (after the step, if there is one).
  void give_input();
  // True once the tool has ended (or never started); finish then only
  // collects what it left.
  bool ended();

  struct State;

 private:
  friend Started start(std::string_view, const std::string&, std::string_view, const Options&);
  friend Result finish(Started&);
  std::unique_ptr<State> state_;
};

// What the descriptor `descriptor` gives until its end, read from where it
// stands.
std::string read_to_end(int descriptor);

// In a child process of a test: replaces it with the program `argv[0]` (a
// path, or a name looked up in PATH), given `argv` (ended by nullptr).
// Returns only when that fails, errno then saying why. Every program a test
// starts as a process of its own, tools, a file server's daemons and stty
// alike, is started through here; the set-up commands of mounted images and
// file servers (mkfs, mount, ssh-keygen) run in the shell instead, through
// MountedImage::shell (mounted_image.h).
void replace_process(std::vector<char*>& argv);

// The words that start the built program `program` as `options` ask, in
// front of it and in this order: the witness's strace words `witness` (none
// when it is empty), prlimit setting the limits, the options' launcher, a
// cross build's emulator.
std::vector<std::string> launch_command(const std::string& program, const Options& options,
                                        const std::vector<std::string>& witness = {});

// The standard output a run must give: exact bytes, a front the output
// starts with, or a predicate for output whose length depends on timing.
class ExpectedOutput {
 public:
  ExpectedOutput(std::string exact = "") : bytes_(std::move(exact)) {}
  ExpectedOutput(const char* exact) : bytes_(exact) {}
  static ExpectedOutput starting_with(std::string front);
  // `what` says in a few words what `holds` requires, for a failure.
  static ExpectedOutput satisfying(std::string what, std::function<bool(const std::string&)> holds);
  testing::AssertionResult check(const std::string& output) const;

 private:
  enum class Kind { exact, front, predicate };
  Kind kind_ = Kind::exact;
  std::string bytes_;  // the exact bytes or the front; what the predicate requires
  std::function<bool(const std::string&)> holds_;
};

// A rule of the checker that cannot apply to a run; the test leaving it out
// says why in one line.
enum class Rule {
  output,           // the output is the test's own to check
  board_unchanged,  // no snapshot of the board is taken
  witness,          // the run is made without the witness
};
struct LeftOut {
  Rule rule;
  std::string why;
};

// What a run must give.
struct Expected {
  int status = 0;
  ExpectedOutput output;
  // Board paths the run must create, each an empty file; nothing else may appear.
  std::vector<std::string> created = {};
  std::vector<LeftOut> left_out = {};
};

// The checker: holds the run `result` of `tool` to every rule of the header
// but those `expected` leaves out, its file operations included; `before`
// and `after` are the board's measures around the run.
void expect_rules_kept(std::string_view tool, const Result& result, const Fixture::Snapshot& before,
                       const Fixture::Snapshot& after, const Expected& expected,
                       const Options& options);

// The options of a run as an unprivileged user.
Options unprivileged(Options options = {});

// The path of the built tool `name`.
std::string tool_path(std::string_view name);

// The command line that starts the built program `program` with
// `arguments`: in a cross build behind the emulator's words, so that no
// test relies on the host running the target's programs by itself.
std::vector<std::string> tool_command(const std::string& program,
                                      const std::vector<std::string>& arguments = {});

}  // namespace ToolRun
