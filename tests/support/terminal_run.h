// Test support: runs a built tool at a pseudo-terminal, as an operator at a
// real terminal would, with the kernel's line discipline between the keys
// typed and the tool (echo, erase, end of input, CR to LF, LF to CR LF), and
// renders what reached the terminal as the screen shows it. tool_run.h's
// launcher starts the tool at the terminal, behind the witness of its file
// operations, so that the run can be held to the same checker.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "tool_run.h"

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
  std::string settings_before;  // `stty -g` of the terminal before the run
  std::string settings_after;   // and after it
  // The run as the launcher gives it, behind the witness: its end, standard
  // error (a pipe apart from the terminal) and the witness's record; its
  // output is the screen's.
  ToolRun::Result run;
};

struct Options {
  // The terminal in non-canonical mode with VMIN 0 and VTIME 0, as a program
  // that crashed in raw mode can leave it: a read then gives no byte at all
  // until a key is typed. Echo stays on.
  bool non_canonical_without_minimum = false;
  // How long the operator waits after the question before typing.
  std::chrono::milliseconds pause_before_typing{0};
  // How long the run may last before it is given up and the tool stopped.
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
