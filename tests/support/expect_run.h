// Test support: a run and its check in one call, holding a plain run to
// boardcheck's report of the board as well. Above both the launcher and
// checker (tool_run.h) and the agreement with boardcheck (check_agreement.h),
// which each stand on their own.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fixture.h"
#include "tool_run.h"

namespace ToolRun {

// Runs `tool` on `board` with the witness (unless left out) and checks the
// run with expect_rules_kept; the action of a step may change the board, and
// files are then measured against the board as the step left it. Returns the
// run for checks of its own.
Result expect_run(std::string_view tool, Fixture::Board& board, std::string_view input,
                  const Expected& expected, Options options = {});

// One end-to-end case as a table row: the board it runs on, the answer, and
// what the run must give.
struct Row {
  std::string name;
  std::vector<std::pair<std::string, std::string>> files;  // board path, content
  std::string input;
  Expected expected;
  // Further setup after the files are written: modes, links, directories.
  std::function<void(Fixture::Board&)> make = [](Fixture::Board&) {};
  Options options = {};
};

// Runs each row on a fresh board of its own with expect_run.
void expect_rows(std::string_view tool, const std::vector<Row>& rows);

}  // namespace ToolRun
