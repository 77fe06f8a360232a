#include "check_agreement.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "board_check.h"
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

using BoardCheck::ToolDoes;

constexpr std::string_view kTools[] = {"boardshow", "postview", "dirshow", "markshow"};

// A clause of the report that says what a tool does.
struct Said {
  ToolDoes does;
  std::string tool;
  std::vector<std::string> values;  // what stands for the further "{}" of its words
  std::string file;                 // the data file whose line it is in or under
  std::string line;
};

// True when `text` is `pattern` up to the line's end or a "; ", each "{}"
// taking the fewest bytes; the bytes each took are appended to `values`.
bool matches(std::string_view pattern, std::string_view text, std::vector<std::string>& values) {
  std::size_t hole = pattern.find("{}");
  std::string_view front = pattern.substr(0, hole);
  if (text.substr(0, front.size()) != front) return false;
  text.remove_prefix(front.size());
  if (hole == std::string_view::npos) return text.empty() || text.substr(0, 2) == "; ";
  pattern.remove_prefix(hole + 2);
  for (std::size_t length = 0; length <= text.size(); ++length) {
    values.emplace_back(text.substr(0, length));
    if (matches(pattern, text.substr(length), values)) return true;
    values.pop_back();
  }
  return false;
}

// Every clause of `report` that begins with a tool's name behind ": " or
// "; ", read by boardcheck's table; one the table does not know fails the test.
std::vector<Said> clauses_of(const std::string& report) {
  std::vector<Said> result;
  std::string file;
  std::size_t end = 0;
  for (std::size_t at = 0; at < report.size(); at = end + 1) {
    end = report.find('\n', at);
    if (end == std::string::npos) end = report.size();
    std::string line = report.substr(at, end - at);
    if (line.rfind("note: ", 0) == 0) {
      file.clear();
    } else if (line.rfind("  ", 0) != 0 && line.find(": ") != std::string::npos) {
      file = line.substr(0, line.find(": "));
    }
    for (std::size_t start = 2; start < line.size(); ++start) {
      std::string_view before = std::string_view(line).substr(start - 2, 2);
      if (before != ": " && before != "; ") continue;
      std::string_view text = std::string_view(line).substr(start);
      for (std::string_view tool : kTools) {
        if (text.substr(0, tool.size() + 1) != std::string(tool) + " ") continue;
        bool known = false;
        for (const BoardCheck::ToolDoesWords& entry : BoardCheck::kToolDoes) {
          std::string_view words = entry.words;
          EXPECT_EQ(words.substr(0, 2), "{}")
              << "boardcheck's words do not begin with the tool: " << words;
          std::vector<std::string> values;
          if (matches(std::string(tool) + std::string(words.substr(2)), text, values)) {
            result.push_back({entry.does, std::string(tool), values, file, line});
            known = true;
            break;
          }
        }
        if (!known) {
          ADD_FAILURE() << "boardcheck says what " << tool
                        << " does in words the agreement check does not know: " << text;
        }
      }
    }
  }
  return result;
}

// The number written right behind `words` in `text`, if any.
std::optional<std::int64_t> number_after(std::string_view text, std::string_view words) {
  std::size_t at = text.find(words);
  if (at == std::string_view::npos) return std::nullopt;
  text.remove_prefix(at + words.size());
  std::int64_t value = 0;
  std::size_t digits = 0;
  while (digits < text.size() && digits < 18 && text[digits] >= '0' && text[digits] <= '9') {
    value = value * 10 + (text[digits++] - '0');
  }
  if (digits == 0) return std::nullopt;
  return value;
}

// The record or area number a tool is given, when its answer is plainly one.
std::optional<std::int64_t> answer_of(std::string_view input) {
  std::size_t end = input.find('\n');
  std::string_view line = input.substr(0, end);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (line.empty() || line.size() > 4) return std::nullopt;
  std::optional<std::int64_t> value = number_after(line, "");
  if (!value || std::to_string(*value).size() != line.size()) return std::nullopt;
  return value;
}

const std::string& dialogue_of(std::string_view tool) {
  if (tool == "boardshow") return BoardshowOutput::kDialogue;
  if (tool == "postview") return PostviewOutput::kDialogue;
  if (tool == "dirshow") return DirshowOutput::kDialogue;
  return MarkshowOutput::kDialogue;
}

// The lines postview wrote of a message's text, behind its header and the
// empty line; none when the output holds no header.
std::optional<std::string> message_text(const std::string& output) {
  std::size_t subject = output.find("\r\nMessage Subject: ");
  if (subject == std::string::npos) return std::nullopt;
  std::size_t end = output.find("\r\n\r\n", subject + 2);
  if (end == std::string::npos) return std::nullopt;
  return output.substr(end + 4);
}

// `count` empty lines.
std::string empty_lines(std::int64_t count) {
  std::string lines;
  for (std::int64_t line = 0; line < count; ++line) lines += "\r\n";
  return lines;
}

bool only_empty_lines(const std::optional<std::string>& text) {
  return text && *text == empty_lines(static_cast<std::int64_t>(text->size() / 2));
}

// What a failing file's line begins with, for the words that name how it fails.
std::string state_named(std::string_view failing) {
  if (failing == "is missing") return "missing";
  if (failing == "is not a regular file") return "not a regular file";
  if (failing == "is unsettled") return "unsettled";
  return std::string(failing);  // "cannot be read", "cannot be listed"
}

// The run a report is held against.
struct Run {
  std::string_view tool;
  std::optional<std::int64_t> answer;
  const ToolRun::Result& result;
  const ToolRun::Expected& expected;
  const std::string& report;
  bool any_long_line;  // the list holds a line longer than a text value
};

// Holds what the clause `said` says of the run's tool against the run.
void expect_holds(const Said& said, const Run& run) {
  SCOPED_TRACE("boardcheck says: " + said.line);
  int status = run.result.exit_status;
  const std::string& output = run.result.output;
  const std::vector<std::string>& created = run.expected.created;
  // The header or area a problem line names first.
  std::optional<std::int64_t> header = number_after(said.line, "header ");
  bool header_asked = header && run.answer == header && status == 0;
  switch (said.does) {
    case ToolDoes::says_not_found:
      EXPECT_EQ(status, 1);
      EXPECT_EQ(output, dialogue_of(run.tool) + "msgareas.bbs File Not Found.\r\n");
      break;
    case ToolDoes::ends_after_answer:
      EXPECT_EQ(status, 1);
      EXPECT_EQ(output, dialogue_of(run.tool));
      break;
    case ToolDoes::ends_writing_nothing:
      EXPECT_EQ(status, 1);
      EXPECT_EQ(output, "");
      break;
    case ToolDoes::shows_blocks_empty:
      EXPECT_EQ(status, 0);
      EXPECT_TRUE(only_empty_lines(message_text(output))) << output;
      break;
    case ToolDoes::creates_showing_blocks_empty:
      EXPECT_EQ(status, 0);
      EXPECT_EQ(created, std::vector<std::string>{said.values.at(0)});
      EXPECT_TRUE(only_empty_lines(message_text(output))) << output;
      break;
    case ToolDoes::creates_showing_zero_record:
      EXPECT_EQ(status, 0);
      EXPECT_EQ(created, std::vector<std::string>{said.values.at(0)});
      EXPECT_EQ(output, MarkshowOutput::shown("0", std::string(1, '\0'), std::string(1, '\0')));
      break;
    case ToolDoes::does_not_reach: {
      EXPECT_EQ(status, 1);
      EXPECT_EQ(created, std::vector<std::string>{});
      std::string stop = state_of(run.report, said.values.at(0));
      EXPECT_EQ(stop.rfind(state_named(said.values.at(1)), 0), 0u)
          << said.values.at(0) << " " << said.values.at(1) << ", but its line says: " << stop;
    } break;
    case ToolDoes::shows_zeros_behind: {
      std::optional<std::int64_t> record = number_after(said.line, "ends inside record ");
      if (!record) {
        // A short block is shown by the header that names it, which the
        // line does not say; postview still runs to its end.
        if (state_of(run.report, said.file).find(" does not reach it: ") == std::string::npos) {
          EXPECT_EQ(status, 0);
        }
      } else if (run.answer == record) {
        EXPECT_EQ(status, 0);
        EXPECT_GT(output.size(), dialogue_of(run.tool).size());
        // The last field of a boardshow or markshow record is its last byte.
        if (run.tool != "postview") {
          EXPECT_TRUE(output.ends_with(std::string("\0\r\n", 3))) << output;
        }
      }
    } break;
    case ToolDoes::reads_lines_as_one: {
      std::optional<std::int64_t> line = number_after(said.line, "the first in line ");
      ASSERT_TRUE(line);
      if (run.answer == (*line + 1) / 2 && status == 0 && !run.any_long_line) {
        bool lone = false;
        for (std::size_t at = 0; at < output.size(); ++at) {
          lone |= output[at] == '\n' && (at == 0 || output[at - 1] != '\r');
        }
        EXPECT_TRUE(lone) << "dirshow ended line " << *line << " at its LF: " << output;
      }
    } break;
    case ToolDoes::ends_for_area: {
      std::int64_t area = std::stoll(said.values.at(0));
      if (run.answer && *run.answer >= area) {
        EXPECT_EQ(status, 1);
        EXPECT_EQ(output, dialogue_of(run.tool));
      }
    } break;
    case ToolDoes::keeps_first_bytes: {
      std::size_t longest = std::stoul(said.values.at(0)) + std::string("Area Name:       ").size();
      for (std::size_t at = 0; status == 0 && at < output.size();) {
        std::size_t end = output.find("\r\n", at);
        if (end == std::string::npos) end = output.size();
        EXPECT_LE(end - at, longest) << output.substr(at, end - at);
        at = end + 2;
      }
    } break;
    case ToolDoes::reads_none_behind: {
      std::string state = state_of(run.report, said.file);
      std::optional<std::int64_t> areas = number_after(state, ", ");
      while (areas && state.find(", ", state.find(", ") + 2) != std::string::npos) {
        state = state.substr(state.find(", ") + 2);
        areas = number_after(state, ", ");
      }
      ASSERT_TRUE(areas) << state;
      if (run.answer && *run.answer > *areas) {
        EXPECT_EQ(status, 1);
        EXPECT_EQ(output, dialogue_of(run.tool));
      }
    } break;
    case ToolDoes::shows_each_empty: {
      std::optional<std::int64_t> from = number_after(said.line, " names blocks ");
      std::optional<std::int64_t> to =
          number_after(said.line, std::to_string(from.value_or(0)) + " to ");
      ASSERT_TRUE(from && to);
      if (header_asked && *to - *from < BoardCheck::kManyBlocks) {
        EXPECT_TRUE(output.ends_with(empty_lines(*to - *from + 1))) << output;
      }
    } break;
    case ToolDoes::writes_line_each: {
      std::optional<std::int64_t> blocks = number_after(said.line, " names ");
      ASSERT_TRUE(blocks);
      std::optional<std::string> text = message_text(output);
      if (header_asked) {
        ASSERT_TRUE(text) << output;
        std::int64_t lines = 0;
        for (std::size_t at = text->find("\r\n"); at != std::string::npos;
             at = text->find("\r\n", at + 2)) {
          ++lines;
        }
        EXPECT_GE(lines, *blocks);
      }
    } break;
    case ToolDoes::shows_whole_field: {
      std::optional<std::int64_t> capacity = number_after(said.line, "longer than its field of ");
      ASSERT_TRUE(capacity);
      std::string label =
          said.line.find(" in its from text") != std::string::npos ? "\r\nMessage From:    "
          : said.line.find(" in its to text") != std::string::npos ? "\r\nMessage To:      "
                                                                   : "\r\nMessage Subject: ";
      std::size_t at = output.find(label);
      if (header_asked) {
        ASSERT_NE(at, std::string::npos) << output;
        EXPECT_EQ(output.substr(at + label.size() + static_cast<std::size_t>(*capacity), 2), "\r\n")
            << output;
      }
    } break;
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

void expect_agrees(std::string_view tool, const std::string& report, std::string_view input,
                   const ToolRun::Result& result, const ToolRun::Expected& expected) {
  SCOPED_TRACE("what boardcheck reported before the run");
  std::vector<Said> clauses = clauses_of(report);
  // A file the tools cannot use has its line say what its tool does then.
  for (const char* path : {"msgareas.bbs", "messages\\1.MES", "MESSAGES\\1.TX", "areas\\farea1.bbs",
                           "messages\\1.usr"}) {
    if (found(state_of(report, path))) continue;
    EXPECT_TRUE(std::ranges::any_of(clauses,
                                    [&](const Said& said) {
                                      return said.file == path &&
                                             said.line.rfind(std::string(path) + ": ", 0) == 0;
                                    }))
        << "the line of " << path << " does not say what its tool does:\n"
        << report;
  }
  if (result.exit_status != 0 && result.exit_status != 1) return;
  bool any_long_line = std::ranges::any_of(
      clauses, [](const Said& said) { return said.does == ToolDoes::keeps_first_bytes; });
  Run run{tool, answer_of(input), result, expected, report, any_long_line};
  for (const Said& said : clauses) {
    if (said.tool == tool) expect_holds(said, run);
  }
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
