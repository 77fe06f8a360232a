/*
 * Plays the operator of a tool at a pseudo-terminal: it starts the tool in a session of its own,
 * collects what reaches the screen, types the keys once the question stands there, and waits for
 * the end. The bytes read from the master side gather in one string, which is turned into screen
 * lines twice, before the typing and after the end. The test holds its own descriptor of the
 * terminal until the tool has ended and the settings are read again; closing it lets the last
 * reads find the end.
 */
#include "terminal_run.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "file_witness.h"
#include "tool_run.h"

namespace TerminalRun {
namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void stop(const char* what) {
  std::perror(what);
  std::abort();
}

// Appends what the terminal has for its reader, waiting up to `milliseconds`
// for the first byte. False once the terminal has no writer left and nothing
// more to give.
bool take_output(int master, std::string& output, int milliseconds) {
  // The descriptor must be non-blocking: the loop reads until EAGAIN, which means empty for now
  // and returns true. A read of 0, or an error such as the EIO that Linux gives once the other
  // side is closed, returns false. A wait that times out or is interrupted counts as still open.
  pollfd ready{master, POLLIN, 0};
  int polled = ::poll(&ready, 1, milliseconds);
  if (polled <= 0) return true;
  char buffer[4096];
  for (;;) {
    ssize_t got = ::read(master, buffer, sizeof buffer);
    if (got > 0) {
      output.append(buffer, static_cast<std::size_t>(got));
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    return got < 0 && errno == EAGAIN;
  }
}

// `stty -g` run on the terminal whose side the programs hold is `terminal`.
std::string settings(int terminal) {
  int output_pipe[2];
  // Both ends close on exec; the copy dup2 makes for stty does not. The test closes its own write
  // end before it reads, or it would wait for an end that cannot come.
  if (::pipe2(output_pipe, O_CLOEXEC) != 0) stop("pipe");
  pid_t child = ::fork();
  if (child < 0) stop("fork");
  if (child == 0) {
    ::dup2(terminal, STDIN_FILENO);
    ::dup2(output_pipe[1], STDOUT_FILENO);
    ::execlp("stty", "stty", "-g", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(output_pipe[1]);
  std::string text;
  char buffer[512];
  for (;;) {
    ssize_t got = ::read(output_pipe[0], buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(output_pipe[0]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "stty -g failed";
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

}  // namespace

std::vector<std::string> render(std::string_view bytes) {
  // A backspace moves without erasing, so the echo of an erased key works out: in "ab\b \b" the
  // column goes 2, 1, 2, 1, the blank overwrites the b, and trimming leaves "a". LF keeps the
  // column, so "ab\nc" gives "ab" and "  c".
  std::vector<std::string> lines(1);
  std::size_t row = 0;
  std::size_t column = 0;
  for (char byte : bytes) {
    auto code = static_cast<unsigned char>(byte);
    if (byte == '\r') {
      column = 0;
    } else if (byte == '\n') {
      ++row;
      if (lines.size() <= row) lines.resize(row + 1);
    } else if (byte == '\b') {
      if (column > 0) --column;
    } else if (code >= 0x20 && code != 0x7f) {
      std::string& line = lines[row];
      if (line.size() <= column) line.resize(column + 1, ' ');
      line[column++] = byte;
    }
  }
  for (std::string& line : lines) {
    while (!line.empty() && line.back() == ' ') line.pop_back();
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

Result run(const std::string& tool, const std::string& directory, std::string_view question,
           std::string_view keys, const Options& setup) {
  Result result;
  int master = -1;
  int terminal = -1;
  // Wide enough that no line of the tools wraps.
  winsize size{};
  size.ws_row = 60;
  size.ws_col = 250;
  if (::openpty(&master, &terminal, nullptr, nullptr, &size) != 0) stop("openpty");
  ::fcntl(master, F_SETFD, FD_CLOEXEC);
  ::fcntl(terminal, F_SETFD, FD_CLOEXEC);
  ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
  termios modes{};
  if (::tcgetattr(terminal, &modes) != 0) stop("tcgetattr");
  if (setup.non_canonical_without_minimum) {
    // The change is made to a copy, so that `modes` keeps the characters by which the keys are
    // translated below.
    termios raw = modes;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON);
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    if (::tcsetattr(terminal, TCSANOW, &raw) != 0) stop("tcsetattr");
  }
  // Read after the change above, so that settings_after is compared with the modes the tool found.
  result.settings_before = settings(terminal);

  FileWitness::Log witness_log;
  std::vector<std::string> witness = witness_log.command();
  if (witness.empty()) {
    result.setup_failure = "strace, which records the run's file operations, is missing";
    ::close(master);
    ::close(terminal);
    return result;
  }
  std::vector<std::string> command =
      ToolRun::launch_command(ToolRun::tool_path(tool), ToolRun::Options{}, witness);
  // The pointers lead into the strings of `command`, which must stay as they are until the child's
  // exec.
  std::vector<char*> argv;
  for (std::string& word : command) argv.push_back(word.data());
  argv.push_back(nullptr);

  int error_pipe[2];
  if (::pipe2(error_pipe, O_CLOEXEC) != 0) stop("pipe");
  pid_t child = ::fork();
  if (child < 0) stop("fork");
  if (child == 0) {
    ::signal(SIGPIPE, SIG_DFL);
    // The terminal becomes the tool's controlling terminal, as at a login.
    if (::setsid() < 0 || ::ioctl(terminal, TIOCSCTTY, 0) != 0) ::_exit(125);
    ::dup2(terminal, STDIN_FILENO);
    ::dup2(terminal, STDOUT_FILENO);
    ::dup2(error_pipe[1], STDERR_FILENO);
    if (::chdir(directory.c_str()) != 0) ::_exit(126);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(error_pipe[1]);

  // One deadline covers the wait for the question, the pause and the wait for the end: of 10
  // seconds, a pause of 3 leaves at most 7 for the rest.
  const auto deadline = Clock::now() + std::chrono::seconds(setup.seconds);
  // True once the child is reaped, with its status stored; after that it must not be asked again.
  // With WNOHANG a child still running gives false at once.
  auto exited = [&](int options) {
    int status = 0;
    pid_t ended = ::waitpid(child, &status, options);
    if (ended != child) return false;
    if (WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    return true;
  };
  // The reaping stores the signal of the kill; exit_status then goes back to -1, even if the tool
  // had just ended by itself.
  auto stop_tool = [&] {
    result.timed_out = true;
    // The session's group: the witness and the tool behind it.
    ::kill(-child, SIGKILL);
    while (!exited(0) && errno == EINTR) {
    }
    result.exit_status = -1;
  };

  std::string output;
  bool ended = false;
  // The question's line is complete once its line end has arrived.
  while (output.find('\n') == std::string::npos) {
    if (Clock::now() > deadline) {
      stop_tool();
      ended = true;
      break;
    }
    take_output(master, output, 20);
    if (exited(WNOHANG)) {
      ended = true;
      take_output(master, output, 20);
      break;
    }
  }
  if (!ended && setup.pause_before_typing.count() > 0) {
    std::this_thread::sleep_for(setup.pause_before_typing);
    take_output(master, output, 20);
    ended = exited(WNOHANG);
  }
  result.screen_before_typing = render(output);

  std::string typed(keys);
  for (char& key : typed) {
    if (key == kErase) key = static_cast<char>(modes.c_cc[VERASE]);
    if (key == kEndOfInput) key = static_cast<char>(modes.c_cc[VEOF]);
  }
  // The first screen line must equal the question, which therefore carries no trailing blanks,
  // since render drops them. If it differs, nothing is typed and the loop below waits for the tool
  // to end or for the deadline.
  if (!ended && !result.screen_before_typing.empty() &&
      result.screen_before_typing.front() == question) {
    if (::write(master, typed.data(), typed.size()) != static_cast<ssize_t>(typed.size())) {
      stop("write to the terminal");
    }
  }
  // The output is taken while waiting, so that a tool with much to write does not block on a full
  // terminal.
  while (!ended) {
    take_output(master, output, 20);
    if (exited(WNOHANG)) break;
    if (Clock::now() > deadline) stop_tool();
    ended = result.timed_out;
  }

  result.settings_after = settings(terminal);
  // With the last writer gone, the terminal gives every byte written and
  // then reports the end.
  ::close(terminal);
  // The deadline ends this loop if some process still holds the terminal open; after a time-out it
  // takes what is there once and stops.
  while (take_output(master, output, 100) && Clock::now() <= deadline) {
  }
  ::close(master);
  result.screen = render(output);

  char buffer[4096];
  for (;;) {
    ssize_t got = ::read(error_pipe[0], buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    result.errors.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(error_pipe[0]);
  result.file_operations = witness_log.content();
  return result;
}

}  // namespace TerminalRun
