// Test support: runs a built tool as an operator would, in a board directory
// with bytes on standard input, and compares what came out byte for byte.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "fixture.h"

namespace ToolRun {

enum class Input { bytes, closed };
enum class Output {
  captured,
  closed,
  full_device,
  pipe_without_reader,
  pipe_closed_after_first_byte
};

struct Options {
  Input input = Input::bytes;
  Output output = Output::captured;
  // Run as an unprivileged user (when the tests run as root), so file modes
  // hold; the board directory must then be reachable by every user.
  bool unprivileged = false;
  // Bytes of standard input that the tool must leave unread; they are checked
  // after the run by reading on from the same input file.
  bool report_unread_input = false;
  // The command line after the program name.
  std::vector<std::string> arguments;
};

struct Result {
  std::string output;    // standard output; empty unless captured
  std::string errors;    // standard error
  int exit_status = -1;  // -1 when the tool ended by a signal
  int signal = 0;
  std::string unread_input;  // with report_unread_input
};

Result run(const std::string& tool, const std::string& directory, std::string_view input,
           const Options& options = {});

// Equal bytes; otherwise the first differing offset and both sides in hex.
testing::AssertionResult SameBytes(std::string_view expected, std::string_view actual);

// Every file and link of `before` is in `after` with the same bytes, mode and
// modification time, every directory is still there, and `after` holds
// nothing else but the `created` files, each of them empty.
testing::AssertionResult Unchanged(const Fixture::Snapshot& before, const Fixture::Snapshot& after,
                                   std::initializer_list<std::string_view> created = {});

}  // namespace ToolRun

namespace ToolRun {
// Path of the built tool `name` of this build tree.
std::string tool_path(std::string_view name);
}  // namespace ToolRun
