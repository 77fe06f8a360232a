// The operator dialogue: raw bytes to standard output, lines ended by CR LF,
// one keyboard line in, numbers in their two decimal forms, and the exit.
// Each write has handed all of its bytes to standard output when it returns.
// The first write that fails for good (output closed, full, over a size
// limit, or a reader that went away) ends the run at once with exit status 1,
// without a word: nothing further is read, opened or created. So does
// running out of memory, from before main: no allocation throws, aborts or
// writes a message. Nothing is ever written to standard error.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform.h"
#include "text_value.h"

namespace Console {

// Longest keyboard line; further bytes before the line end are dropped.
inline constexpr int kMaxLineLength = 254;

// Writes the bytes of `text`.
void write_text(const TextValue& text);

// Writes the bytes of `text`, then CR LF.
void write_line(const TextValue& text);

// The plain decimal form: the digits, "-" before them when negative.
TextValue number_text(std::int32_t value);

// Writes the print form (a blank or "-", then the digits), one blank, CR LF.
void write_number_line(std::int32_t value);

// Writes `prompt`, reads standard input up to the first CR or LF, writes
// CR LF, and gives the first 254 bytes of what came before the line end.
// Input behind the line end stays unread; only a console that hands over a
// typed line as a whole (Windows) gives up the whole line, its CR LF
// included, so that nothing of it is left for the next program. Input that
// ends before a line end gives the bytes that arrived, possibly none. An
// input that has nothing yet is waited for, even when it is non-blocking.
TextValue read_line(const TextValue& prompt);

// Skips leading blanks, takes an optional "-" and the digits after it with a
// 32-bit accumulator that wraps, and gives its low 16 bits as a signed
// number. Text holding no number gives 0; nothing is reported.
std::int16_t parse_number(const TextValue& text);

// What a tool says of itself for --help and --version.
struct ToolHelp {
  std::string_view name;         // "markshow"
  std::string_view description;  // what it shows, in lines ended by LF
  std::string_view exit_status;  // its exit statuses, in lines ended by LF
  std::string_view version;      // "1.2.0"
  // Written behind the name in the usage line (" [DIRECTORY]"), and what
  // becomes of other command lines, in lines ended by LF.
  std::string_view operands = {};
  std::string_view other_command_lines =
      "Any command line but a sole --help, -h or --version is ignored.\n";
};

// When the command line holds exactly one argument, "--help" (or "-h") or
// "--version", writes the usage ("Usage: NAME", the description, the two
// options, the exit statuses, where the manual is: the manual page NAME(1),
// or on Windows the text file NAME.txt beside the program) or the line
// "NAME (boardtools) VERSION", and ends the run with status 0 (a write that
// fails ends it as every write does); reads no input and touches no file.
// Any other command line is ignored: the call returns.
void answer_help_or_version(int argc, const char* const* argv, const ToolHelp& help);

// The exit status of every run that ends early and without a word: a tool's
// test that fails, output that cannot be written, memory or CPU time that
// runs out (the host's own, platform.h).
inline constexpr int kQuietFailureStatus = Platform::kQuietFailureStatus;

// Ends the process at once with the low 8 bits of `status`; closes nothing.
[[noreturn]] void finish(int status);

}  // namespace Console
