// boardshow: shows one record of the message-area file "msgareas.bbs".
#include <array>
#include <cstdint>
#include <string_view>

#include "board_files.h"
#include "console.h"
#include "record_file.h"
#include "text_value.h"

namespace {

using MessageAreaRecord = BoardFiles::MessageAreas;

// The six one-byte flags, shown as the bytes they hold, in record order.
struct Flag {
  const char* label;
  std::size_t offset;
};
constexpr Flag kFlags[] = {
    {"Private Allowed?:   ", MessageAreaRecord::kPrivateAllowed},
    {"Forced Private?:    ", MessageAreaRecord::kForcedPrivate},
    {"Forced Public?:     ", MessageAreaRecord::kForcedPublic},
    {"Netmail Allowed?:   ", MessageAreaRecord::kNetmailAllowed},
    {"Ignore Scan Flags?: ", MessageAreaRecord::kIgnoreScanFlags},
    {"Forced Netmail?:    ", MessageAreaRecord::kForcedNetmail},
};

constexpr std::int16_t kFile = 1;

// What --help and --version say.
constexpr Console::ToolHelp kHelp = {
    "boardshow",
    "Shows one message area of the bulletin board in the working directory: asks\n"
    "for the area number, then writes the area's record of msgareas.bbs, its\n"
    "name, security level and six flags, every line ended by CR LF.\n",
    "Exit status: 0 when the record was written; 1 when msgareas.bbs is missing\n"
    "or not a regular file (a line says so) or cannot be opened (nothing after\n"
    "the answer), or standard output could not be written.\n",
    BOARDTOOLS_VERSION,
};

}  // namespace

int main(int argc, char** argv) {
  Console::answer_help_or_version(argc, argv, kHelp);
  std::array<std::uint8_t, MessageAreaRecord::kLength> record{};

  Console::write_line("Area Number?");
  std::int16_t area_number = Console::parse_number(Console::read_line(""));

  const TextValue path = MessageAreaRecord::kPath;
  if (!RecordFile::file_exists(path)) {
    Console::write_text(path);
    Console::write_line(" File Not Found.");
    Console::finish(Console::kQuietFailureStatus);
  }
  // A file that went since the test is not made again, and one that cannot
  // be opened ends the run: an all-zero record would pass the failure off as
  // an area. Whatever the read fails to deliver shows as the zero bytes the
  // buffer started with.
  RecordFile::open_existing(path, kFile, MessageAreaRecord::kLength);
  if (RecordFile::file_error_status() != 0) Console::finish(Console::kQuietFailureStatus);
  RecordFile::read_record(kFile, area_number, record);
  RecordFile::close({kFile});

  Console::write_text("Area Name:          ");
  Console::write_line(trim_right(
      field_text(record, MessageAreaRecord::kAreaName, MessageAreaRecord::kAreaNameWidth)));
  Console::write_text("Area Sec Needed:    ");
  Console::write_line(
      Console::number_text(RecordFile::int16_at(record, MessageAreaRecord::kSecurityNeeded)));
  for (const Flag& flag : kFlags) {
    Console::write_text(TextValue(std::string_view(flag.label)));
    Console::write_line(field_text(record, flag.offset, 1));
  }
  Console::finish(0);
}
