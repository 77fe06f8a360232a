#include "check_agreement.h"

#include <gtest/gtest.h>

#include "file_witness.h"
#include "skips.h"
#include "tool_output.h"

namespace CheckAgreement {
namespace {

// The state of `path` in `report`: the words of its line behind the path.
std::string state_of(const std::string& report, const std::string& path) {
  std::string prefix = path + ": ";
  for (std::size_t at = 0; at < report.size();) {
    std::size_t end = report.find('\n', at);
    if (end == std::string::npos) end = report.size();
    if (report.compare(at, prefix.size(), prefix) == 0) {
      return report.substr(at + prefix.size(), end - at - prefix.size());
    }
    at = end + 1;
  }
  return "";
}

bool found(const std::string& state) { return state.rfind("found as ", 0) == 0; }

bool wanting(const std::string& state) {
  for (const char* words :
       {"missing", "not a regular file", "cannot be read", "cannot be listed", "unsettled"}) {
    if (state.rfind(words, 0) == 0) return true;
  }
  return false;
}

void expect_found(const std::string& report, const std::string& path, bool expected) {
  std::string state = state_of(report, path);
  if (expected) {
    EXPECT_TRUE(found(state)) << "the tool read " << path << ", but the check says: " << state
                              << "\nthe whole report:\n"
                              << report;
  } else {
    EXPECT_TRUE(wanting(state)) << "the tool did without " << path
                                << ", but the check says: " << state << "\nthe whole report:\n"
                                << report;
  }
}

}  // namespace

std::optional<std::string> report_before(std::string_view tool, const Fixture::Board& board,
                                         const ToolRun::Options& options) {
  // The native builds hold every board against the check; an emulated
  // build, which runs each program several times slower, has its boardcheck
  // compared with the native one by the differential check instead.
  if (HostFacts::kEmulated) return std::nullopt;
  // What a tool reads is decided by its board and its answer alone in a
  // plain run without arguments whose output is read to its end.
  if (!options.witness.checked_against_boardcheck || tool == "boardcheck" ||
      !ToolRun::plain(options) || !options.command.arguments.empty() ||
      options.streams.output != ToolRun::Output::captured) {
    return std::nullopt;
  }
  ToolRun::Options check;
  check.command = options.command;
  check.witness.record_file_operations = true;
  ToolRun::Result result = ToolRun::run("boardcheck", board.root(), "", check);
  EXPECT_TRUE(result.exit_status == 0 || result.exit_status == 1)
      << "boardcheck ended with " << result.exit_status << ": " << result.errors;
  EXPECT_EQ(result.errors, "");
  EXPECT_TRUE(FileWitness::KeepsToTheRules(result.file_operations, "boardcheck", false));
  return result.output;
}

void expect_agrees(std::string_view tool, const std::string& report, const ToolRun::Result& result,
                   const ToolRun::Expected& expected) {
  SCOPED_TRACE("what boardcheck reported before the run");
  if (result.exit_status != 0 && result.exit_status != 1) return;
  bool ended_early = result.exit_status == 1;
  bool created = !expected.created.empty();
  if (tool == "markshow") {
    if (created) {
      EXPECT_EQ(state_of(report, "messages\\1.usr").rfind("missing", 0), 0u) << report;
    } else if (!ended_early || result.output == MarkshowOutput::kDialogue) {
      expect_found(report, "messages\\1.usr", !ended_early);
    }
  } else if (tool == "boardshow") {
    if (!ended_early || result.output == BoardshowOutput::kNotFound ||
        result.output == BoardshowOutput::kDialogue) {
      expect_found(report, "msgareas.bbs", !ended_early);
    }
  } else if (tool == "postview") {
    if (!ended_early || result.output.empty() || result.output == PostviewOutput::kDialogue) {
      expect_found(report, "messages\\1.MES", !ended_early);
    }
    // The text file's line says whether postview gets to it, and creates it.
    std::string texts = state_of(report, "MESSAGES\\1.TX");
    bool reached = texts.find("postview does not reach it: ") == std::string::npos;
    if (created) {
      EXPECT_EQ(texts.rfind("missing", 0), 0u) << report;
      EXPECT_TRUE(reached) << "postview created the text file, but the check says: " << texts;
    }
    if (!reached) {
      EXPECT_TRUE(ended_early) << "postview read the text file, but the check says: " << texts;
    } else if (!ended_early && texts.rfind("missing: postview creates it", 0) == 0) {
      EXPECT_TRUE(created) << "postview did not create the text file, but the check says: "
                           << texts;
    }
  } else if (tool == "dirshow") {
    if (!ended_early || result.output.empty()) {
      expect_found(report, "areas\\farea1.bbs", !ended_early);
    }
  }
}

}  // namespace CheckAgreement
