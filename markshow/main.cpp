// markshow: shows one record of the user read-pointer file "messages\1.usr".
#include <array>
#include <cstdint>

#include "board_files.h"
#include "console.h"
#include "record_file.h"
#include "text_value.h"

namespace {

using UserReadMark = BoardFiles::ReadMarks;

// The same number must go to open, read_record and close, since it is what ties the three calls to
// one file.
constexpr std::int16_t kFile = 1;

// What --help and --version say.
constexpr Console::ToolHelp kHelp = {
    "markshow",
    "Shows one user's read pointers on the bulletin board in the working\n"
    "directory: asks for the user record number, then writes that record of\n"
    "messages\\1.usr, the highest message read and two flags, every line ended by\n"
    "CR LF.\n",
    "Exit status: 0 when the record was written; 1 when messages\\1.usr cannot be\n"
    "opened, or standard output could not be written.\n",
    BOARDTOOLS_VERSION,
};

}  // namespace

int main(int argc, char** argv) {
  Console::answer_help_or_version(argc, argv, kHelp);
  // Zeroed because read_record leaves bytes it does not reach as they were: a record that cannot
  // be read shows 0 as its high read and zero bytes as its flags.
  std::array<std::uint8_t, UserReadMark::kLength> record{};

  Console::write_line("User record number to check?");
  // The answer wraps to a signed 16-bit number: "65537" gives 1, "40000" gives -25536, and text
  // without leading digits gives 0.
  std::int16_t record_number = Console::parse_number(Console::read_line(""));

  RecordFile::open(UserReadMark::kPath, kFile, UserReadMark::kLength);
  // Checked before the read, so a failed open is not shown as an all-zero record.
  if (RecordFile::file_error_status() != 0) Console::finish(Console::kQuietFailureStatus);
  RecordFile::read_record(kFile, record_number, record);
  RecordFile::close({kFile});

  Console::write_text("High Read:       ");
  Console::write_line(Console::number_text(RecordFile::int32_at(record, UserReadMark::kHighRead)));
  Console::write_text("Selected?:       ");
  // A width of 1 writes the flag's byte as stored, without turning it into words.
  Console::write_line(field_text(record, UserReadMark::kSelected, 1));
  Console::write_text("Mail Waiting?:   ");
  Console::write_line(field_text(record, UserReadMark::kMailWaiting, 1));
  Console::finish(0);
}
