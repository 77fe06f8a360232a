// Test support: holds what a tool did on a board against what boardcheck
// reported of that board before the run. For each data file the tool reads,
// the check's line must say `found as` where the tool read the file, and
// one of missing, not a regular file, cannot be read, cannot be listed or
// unsettled where the tool ended with status 1 for want of it or created it;
// the text file's line must say postview does not reach it only where
// postview ended with status 1 before it, and say that postview creates it
// where postview, running to its end, did. Each clause that says what the
// tool does (boardcheck's table of them) is held against the run: its exit
// status, its output, the file it created; one the table does not know, or
// a failing file's line that says nothing of its tool, fails.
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

// Checks that the run `result` of `tool`, given `input`, agrees with the
// check's `report`: its state of each file the tool reads, and each clause
// saying what the tool does, read by boardcheck's table of those clauses and
// held against the run (a clause the table does not know fails).
void expect_agrees(std::string_view tool, const std::string& report, std::string_view input,
                   const ToolRun::Result& result, const ToolRun::Expected& expected);

}  // namespace CheckAgreement
