// boardcheck: reports, for each of the board's five data files, what the
// tools will meet when they look for it and read it.
#include <cstdint>
#include <string_view>

#include "board_check.h"
#include "console.h"

namespace {

// What --help and --version say.
constexpr Console::ToolHelp kHelp = {
    "boardcheck",
    "Checks the bulletin board in DIRECTORY (default: the working directory):\n"
    "for each of msgareas.bbs, messages\\1.MES, MESSAGES\\1.TX, areas\\farea1.bbs\n"
    "and messages\\1.usr, one line says whether the tools find it, where and how\n"
    "large it is, or what the tool that reads it does without it; the problems\n"
    "found follow it, each on a line of its own, and the last line counts them.\n"
    "Nothing is created, written, renamed or removed.\n",
    "Exit status: 0 when there is no problem; 1 when there is any, or standard\n"
    "output could not be written; 2 when the board could not be checked (a\n"
    "DIRECTORY that cannot be entered, an unknown option): a message on standard\n"
    "error says why.\n",
    BOARDTOOLS_VERSION,
    " [DIRECTORY]",
    "",
};

}  // namespace

// The whole command line is judged before the directory is entered, so a bad argument ends the run
// with status 2 before any report is written.
int main(int argc, char** argv) {
  Console::answer_help_or_version(argc, argv, kHelp);
  Bytes directory;
  bool options_ended = false;
  for (int index = 1; index < argc; ++index) {
    std::string_view argument(argv[index]);
    // Only the first "--" is dropped; behind it a leading dash is part of a name, so "-- -old"
    // checks the directory "-old". A lone "-" is a DIRECTORY too, being one byte long.
    if (!options_ended && argument == "--") {
      options_ended = true;
    } else if (!options_ended && argument.size() > 1 && argument[0] == '-') {
      BoardCheck::stop(BoardCheck::format("unknown option {}\nUsage: boardcheck [DIRECTORY]",
                                          {BoardCheck::shown(argument)}));
    } else if (!directory.empty() || argument.empty()) {
      // An empty argument is refused because an empty `directory` means that none was given. It is
      // tested first, so "a" followed by "" is reported as empty, not as one too many.
      BoardCheck::stop(argument.empty()
                           ? BoardCheck::format("an empty DIRECTORY", {})
                           : BoardCheck::format("more than one DIRECTORY\nUsage: boardcheck "
                                                "[DIRECTORY]",
                                                {}));
    } else {
      directory = argument;
    }
  }
  Bytes why;
  // Must come before check_board, which looks in the working directory and uses `directory` only
  // for a note.
  if (!directory.empty() && !BoardCheck::enter(directory, why)) {
    BoardCheck::stop(
        BoardCheck::format("cannot enter {}: {}", {BoardCheck::shown(directory), why}));
  }
  std::int64_t problems = BoardCheck::check_board(directory);
  // The count itself cannot be the status: POSIX hosts keep its low eight bits, so 256 problems
  // would read as 0.
  Console::finish(problems == 0 ? 0 : 1);
}
