// Test support: runs a built tool at a pseudo-terminal, as an operator at a
// real terminal would, with the kernel's line discipline between the keys
// typed and the tool (echo, erase, end of input, CR to LF, LF to CR LF), and
// renders what reached the terminal as the screen shows it. The tool starts
// as tool_run.h's launcher starts it, behind the witness of its file
// operations, so that the run can be held to the same checker.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace TerminalRun {

// A key that stands for the terminal's own setting (its erase or end-of-input
// character) in the keys typed; every other byte is typed as it is.
inline constexpr char kErase = '\x7f';
inline constexpr char kEndOfInput = '\x04';

struct Result {
  // The screen once `question` stood on it and the pause was over, before
  // any key was typed.
  std::vector<std::string> screen_before_typing;
  // The screen when the tool had ended: one string a line, trailing blanks
  // and trailing empty lines dropped.
  std::vector<std::string> screen;
  std::string errors;    // standard error, a pipe apart from the terminal
  int exit_status = -1;  // -1 when the tool ended by a signal or was stopped
  int signal = 0;
  bool timed_out = false;       // the question or the end did not come in time
  std::string settings_before;  // `stty -g` of the terminal before the run
  std::string settings_after;   // and after it
  std::string setup_failure;    // what the runner could not arrange, if anything
  std::string file_operations;  // the witness's record of the run
};

struct Options {
  // The terminal in non-canonical mode with VMIN 0 and VTIME 0, as a program
  // that crashed in raw mode can leave it: a read then gives no byte at all
  // until a key is typed. Echo stays on.
  bool non_canonical_without_minimum = false;
  // How long the operator waits after the question before typing.
  std::chrono::milliseconds pause_before_typing{0};
  // How long each wait lasts before it gives up and stops the tool.
  int seconds = 10;
};

// Runs the built tool `tool` ("markshow") in `directory` at a new terminal of default settings (or
// as the options set it), waits until the screen shows `question` as its first line and the cursor
// stands below it, pauses, types `keys` (kErase and kEndOfInput replaced by the terminal's
// characters), and waits for the tool to end.
Result run(const std::string& tool, const std::string& directory, std::string_view question,
           std::string_view keys, const Options& options = {});

// What a terminal shows for `bytes` written from its first column on: CR to
// the line's start, LF one line down, BS one column back, printable bytes in
// place; other control bytes show nothing. Lines as in Result::screen.
std::vector<std::string> render(std::string_view bytes);

}  // namespace TerminalRun
