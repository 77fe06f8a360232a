/*
 * Runs a tool on a board between two snapshots and checks the outcome against the expected rules.
 * A boardcheck report taken before the run, where one applies, is then held against the result.
 * Table rows go through the same path one by one.
 */
#include "expect_run.h"

#include <gtest/gtest.h>

#include <optional>

#include "check_agreement.h"

namespace ToolRun {

Result expect_run(std::string_view tool, Fixture::Board& board, std::string_view input,
                  const Expected& expected, Options options) {
  bool measured = true;
  bool witnessed = true;
  for (const LeftOut& out : expected.left_out) {
    measured &= out.rule != Rule::board_unchanged;
    witnessed &= out.rule != Rule::witness;
  }
  Fixture::Snapshot before = measured ? board.snapshot() : Fixture::Snapshot{};
  // Retakes the baseline once the step has acted, so that the step's own changes are not counted
  // as the tool's.
  if (options.hooks.step && measured) {
    std::function<void()> action = options.hooks.step->action;
    options.hooks.step->action = [&board, &before, action] {
      action();
      before = board.snapshot();
    };
  }
  options.witness.record_file_operations = witnessed;
  // Must precede the run: a file the tool creates has to be reported as missing.
  std::optional<std::string> check = CheckAgreement::report_before(tool, board, options);
  Result result = run(tool, board.root(), input, options);
  expect_rules_kept(tool, result, before, measured ? board.snapshot() : Fixture::Snapshot{},
                    expected, options);
  if (check) CheckAgreement::expect_agrees(tool, *check, input, result, expected);
  return result;
}

void expect_rows(std::string_view tool, const std::vector<Row>& rows) {
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Built anew per row, so no row sees files left by another.
    Fixture::Board board;
    for (const auto& [path, content] : row.files) board.file(path, content);
    row.make(board);
    expect_run(tool, board, row.input, row.expected, row.options);
  }
}

}  // namespace ToolRun
