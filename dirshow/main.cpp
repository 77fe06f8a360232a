// dirshow: shows one entry of the file-area list "areas\farea1.bbs".
#include <cstdint>

#include "board_files.h"
#include "console.h"
#include "text_file.h"
#include "text_value.h"

namespace {

// Area n of the list is its n-th pair of lines (board_files.h): `area_name`,
// then the access line, `security_needed` and `area_path` split at its
// first comma.
constexpr std::int16_t kList = 1;
constexpr std::int16_t kToTheEnd = 32767;

// What --help and --version say.
constexpr Console::ToolHelp kHelp = {
    "dirshow",
    "Shows one file area of the bulletin board in the working directory: asks for\n"
    "the area number, then writes the area's name, security and path from the\n"
    "file-area list areas\\farea1.bbs, every line ended by CR LF.\n",
    "Exit status: 0 when the area was written; 1 when the list cannot be opened\n"
    "or ends before the area, or standard output could not be written.\n",
    BOARDTOOLS_VERSION,
};

}  // namespace

int main(int argc, char** argv) {
  Console::answer_help_or_version(argc, argv, kHelp);
  TextFile::open_for_reading(BoardFiles::FileAreas::kPath, kList);
  if (TextFile::file_error_status() != 0) Console::finish(Console::kQuietFailureStatus);

  Console::write_line("Area Number?");
  std::int16_t area_number = Console::parse_number(Console::read_line(""));

  TextValue area_name;
  TextValue access_line;
  for (std::int32_t pass = 1; pass <= area_number; ++pass) {
    if (TextFile::at_end(kList)) Console::finish(Console::kQuietFailureStatus);
    area_name = TextFile::next_line(kList);
    if (TextFile::at_end(kList)) Console::finish(Console::kQuietFailureStatus);
    access_line = TextFile::next_line(kList);
  }

  // No comma gives 0, and so the whole line for both parts.
  std::int16_t comma = find(access_line, ",");
  TextValue security_needed = left(access_line, static_cast<std::int16_t>(comma - 1));
  TextValue area_path = mid(access_line, static_cast<std::int16_t>(comma + 1), kToTheEnd);

  Console::write_text("Area Name:       ");
  Console::write_line(area_name);
  Console::write_text("Security Needed: ");
  Console::write_line(security_needed);
  Console::write_text("Path:            ");
  Console::write_line(area_path);
  Console::finish(0);
}
