// Test support: holds what a tool did on a board against what boardcheck
// reported of that board before the run. For each data file the tool reads,
// the check's line must say `found as` where the tool read the file, and
// one of missing, not a regular file, cannot be read, cannot be listed or
// unsettled where the tool ended with status 1 for want of it or created it;
// the text file's line must say postview does not reach it only where
// postview ended with status 1 before it, and say that postview creates it
// where postview, running to its end, did.
// Every plain run of the run-and-check helper is held to this.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "fixture.h"
#include "tool_run.h"

namespace CheckAgreement {

// The check's report of `board`, taken as the user the run of `tool` will
// run as, its file operations held to the witness's rules; none for a run whose outcome says
// nothing of its files (a stream fault, a limit, a step, another program, a command line, a
// launcher).
std::optional<std::string> report_before(std::string_view tool, const Fixture::Board& board,
                                         const ToolRun::Options& options);

// Checks that the run `result` of `tool`, which created `created`, agrees
// with the check's `report`.
void expect_agrees(std::string_view tool, const std::string& report, const ToolRun::Result& result,
                   const ToolRun::Expected& expected);

}  // namespace CheckAgreement
