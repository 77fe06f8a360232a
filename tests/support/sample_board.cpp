// The sample board: a small board as DOS-era software leaves it when copied
// to Linux, names in upper case on disk.
#include <string>
#include <string_view>

#include "fixture.h"

namespace Fixture {
namespace {

// UserReadMark records of MESSAGES/1.USR: high read, 4 unused bytes,
// selected flag, mail-waiting flag.
Record read_mark(std::int32_t high_read, char selected, char mail_waiting) {
  return Record(10).int32(0, high_read).byte(8, static_cast<std::uint8_t>(selected)).byte(
      9, static_cast<std::uint8_t>(mail_waiting));
}

void write_read_pointers(Board& board) {
  board.file("MESSAGES/1.USR", records({
                                   read_mark(42, 'Y', 'N'),
                                   read_mark(17, 'N', 'Y'),
                                   read_mark(0, 'N', 'N'),
                                   read_mark(1234, 'Y', 'Y'),
                               }));
}

// MessageAreaRecord records of MSGAREAS.BBS: a 60-byte name padded with
// blanks or NUL bytes, the security needed, then six flag bytes (private
// allowed, forced private, forced public, netmail allowed, ignore scan flags,
// forced netmail), held as letters by some board software and as 0 or 1 by other.
Record message_area(std::string_view name, char pad, std::int16_t security_needed,
                    std::string_view flags) {
  Record area(68);
  area.bytes(0, std::string(60, pad)).bytes(0, name).int16(60, security_needed).bytes(62, flags);
  return area;
}

void write_message_areas(Board& board) {
  using namespace std::string_view_literals;
  board.file("MSGAREAS.BBS",
             records({
                 message_area("General", ' ', 10, "\x01\x00\x00\x01\x00\x00"sv),
                 message_area("Sysop Only", ' ', 255, "YYNNYN"),
                 message_area("Netmail", '\0', 50, "YNNYNY"),
                 message_area("  Swap Shop", ' ', 0, "NNYNNN"),
                 message_area("Announcements", '\0', 5, "\x00\x00\x01\x00\x01\x00"sv),
             }));
}

}  // namespace

void write_sample_board(Board& board) {
  write_read_pointers(board);
  write_message_areas(board);
}

}  // namespace Fixture
