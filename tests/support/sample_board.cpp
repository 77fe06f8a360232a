// The sample board: a small board as DOS-era software leaves it when copied
// to Linux, names in upper case on disk.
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

}  // namespace

void write_sample_board(Board& board) { write_read_pointers(board); }

}  // namespace Fixture
