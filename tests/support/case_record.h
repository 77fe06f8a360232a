// Test support: keeps the end-to-end runs that another build of the tools can
// repeat, so that a cross build (Windows, a Linux target) is checked on every such row of the
// tool tables (tests/differential-check).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace CaseRecord {

// When the environment names a directory in BOARDTOOLS_CASE_DIRECTORY, copies
// the board `directory` that the tool `tool` ("markshow") is about to run in,
// with the `input` and the command-line `arguments` (the file `arguments`,
// each ended by a NUL byte), to a new case there, named after the running
// test. The launcher asks it only for a run that another host can repeat
// exactly (ToolRun::repeatable_elsewhere); it keeps the run only on a board of
// nothing but regular files and directories that their owner may read and
// write, none larger than 16 MiB, where the user who runs the tool changes
// nothing: what depends on POSIX links, devices, file modes, stream faults or
// sparse files of gigabytes stays with the POSIX tests.
void keep(std::string_view tool, const std::string& directory, std::string_view input,
          const std::vector<std::string>& arguments);

// True when the environment asks for the cases to be kept: the tests run to
// collect them for another build.
bool keeping();

// While one lives, keep() keeps nothing: the runs of a test whose boards no
// other build can have (on a file server that changes them underneath).
class NotKept {
 public:
  NotKept();
  ~NotKept();
  NotKept(const NotKept&) = delete;
  NotKept& operator=(const NotKept&) = delete;
};

}  // namespace CaseRecord
