/*
 * Runs a tool at a pseudo-terminal and turns the bytes it wrote into screen lines. The run holds
 * both ends: the tool gets the terminal side, while the master side is read for output and written
 * with keys. Output gathers in one string that is rendered twice, before typing and after the end.
 * The terminal side stays open here until its settings have been read a second time, and is then
 * closed so that the last drain can reach the end of the output.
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
  pollfd ready{master, POLLIN, 0};
  int polled = ::poll(&ready, 1, milliseconds);
  // A timeout or an interrupted poll says nothing about the end, so the caller is told to go on
  // and must bound its own loop.
  if (polled <= 0) return true;
  char buffer[4096];
  // Reading until nothing is left relies on the master being non-blocking; otherwise the read
  // after the last byte would hang.
  for (;;) {
    ssize_t got = ::read(master, buffer, sizeof buffer);
    if (got > 0) {
      output.append(buffer, static_cast<std::size_t>(got));
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    // EAGAIN means empty for now. Linux reports a terminal without writers as EIO, which gives
    // false, as does a read of 0 bytes.
    return got < 0 && errno == EAGAIN;
  }
}

// `stty -g` run on the terminal whose side the programs hold is `terminal`.
std::string settings(int terminal) {
  int output_pipe[2];
  if (::pipe2(output_pipe, O_CLOEXEC) != 0) stop("pipe");
  pid_t child = ::fork();
  if (child < 0) stop("fork");
  if (child == 0) {
    ::dup2(terminal, STDIN_FILENO);
    ::dup2(output_pipe[1], STDOUT_FILENO);
    std::string words[] = {"stty", "-g"};
    std::vector<char*> argv = {words[0].data(), words[1].data(), nullptr};
    ToolRun::replace_process(argv);
    ::_exit(127);
  }
  ::close(output_pipe[1]);
  // Reaches its end because the write end is closed here and the child's copies go when it exits.
  std::string text = ToolRun::read_to_end(output_pipe[0]);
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
  std::vector<std::string> lines(1);
  std::size_t row = 0;
  std::size_t column = 0;
  for (char byte : bytes) {
    auto code = static_cast<unsigned char>(byte);
    if (byte == '\r') {
      column = 0;
    } else if (byte == '\n') {
      // The column stays as it is: "ab\ncd" gives "ab" and "  cd", while "ab\r\ncd" gives "ab" and
      // "cd".
      ++row;
      if (lines.size() <= row) lines.resize(row + 1);
    } else if (byte == '\b') {
      // Moves without erasing: "abc\b\bX" shows "aXc".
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
  // Stays as first read, even when the terminal is changed below, and later supplies the erase and
  // end-of-input characters.
  termios modes{};
  if (::tcgetattr(terminal, &modes) != 0) stop("tcgetattr");
  if (setup.non_canonical_without_minimum) {
    termios raw = modes;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON);
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    if (::tcsetattr(terminal, TCSANOW, &raw) != 0) stop("tcsetattr");
  }
  result.settings_before = settings(terminal);

  ToolRun::Options options;
  options.streams.terminal = terminal;
  options.witness.record_file_operations = true;
  options.limits.timeout = std::chrono::seconds(setup.seconds);
  // Taken before the start, so it falls no later than the deadline the launcher sets for itself
  // once the tool is forked.
  const auto deadline = Clock::now() + options.limits.timeout;
  ToolRun::Started started = ToolRun::start(tool, directory, "", options);

  std::string output;
  // The question's line is complete once its line end has arrived.
  while (output.find('\n') == std::string::npos && !started.ended() && Clock::now() < deadline) {
    take_output(master, output, 20);
  }
  if (!started.ended() && setup.pause_before_typing.count() > 0) {
    std::this_thread::sleep_for(setup.pause_before_typing);
  }
  take_output(master, output, 20);
  result.screen_before_typing = render(output);

  std::string typed(keys);
  for (char& key : typed) {
    if (key == kErase) key = static_cast<char>(modes.c_cc[VERASE]);
    if (key == kEndOfInput) key = static_cast<char>(modes.c_cc[VEOF]);
  }
  // Keys go out only if the first line is exactly the question; otherwise a tool that waits for
  // input runs into the deadline.
  if (!started.ended() && !result.screen_before_typing.empty() &&
      result.screen_before_typing.front() == question) {
    if (::write(master, typed.data(), typed.size()) != static_cast<ssize_t>(typed.size())) {
      stop("write to the terminal");
    }
  }
  // Past the deadline the launcher stops the tool.
  while (!started.ended() && Clock::now() < deadline) take_output(master, output, 20);
  result.run = ToolRun::finish(started);

  result.settings_after = settings(terminal);
  // With the last writer gone, the terminal gives every byte written and
  // then reports the end.
  ::close(terminal);
  // Reading comes before the clock check, so even a run past its deadline is drained once.
  while (take_output(master, output, 100) && Clock::now() <= deadline) {
  }
  ::close(master);
  result.screen = render(output);
  return result;
}

}  // namespace TerminalRun
