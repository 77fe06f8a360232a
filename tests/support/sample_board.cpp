// The sample board: a small board as DOS-era software leaves it when copied
// to Linux, names in upper case on disk.
#include <string>
#include <string_view>

#include "fixture.h"

namespace Fixture {
namespace {

void write_read_pointers(Board& board) {
  board.file("MESSAGES/1.USR", records({
                                   read_mark(42, 'Y', 'N'),
                                   read_mark(17, 'N', 'Y'),
                                   read_mark(0, 'N', 'N'),
                                   read_mark(1234, 'Y', 'Y'),
                               }));
}

// Message-area names padded with blanks or NUL bytes, and flags held as
// letters by some board software and as 0 or 1 by other.
void write_message_areas(Board& board) {
  using namespace std::string_view_literals;
  board.file("MSGAREAS.BBS", records({
                                 message_area("General", 10, "\x01\x00\x00\x01\x00\x00"sv, ' '),
                                 message_area("Sysop Only", 255, "YYNNYN", ' '),
                                 message_area("Netmail", 50, "YNNYNY"),
                                 message_area("  Swap Shop", 0, "NNYNNN", ' '),
                                 message_area("Announcements", 5, "\x00\x00\x01\x00\x01\x00"sv),
                             }));
}

// The text with one byte of value 1 behind it for each extra line feed.
std::string with_line_feeds(std::string_view text, std::size_t extra_line_feeds) {
  return std::string(text) + std::string(extra_line_feeds, '\x01');
}

void write_message_base(Board& board) {
  board.file("MESSAGES/1.MES",
             records({
                 message_header(101, "Sysop", "All", "Welcome to the board", 1, 3),
                 message_header(102, "Jane Miller", "Sysop", "Line feeds", 4, 5),
                 message_header(103, "Tom Baker", "Jane Miller",
                                "Re: Swap meet, Saturday 10am at the old town hall.", 6, 6),
                 message_header(104, "Sysop", "Tom Baker", "", 7, 7),
                 message_header(105, "Sysop", "All", "Board rules", 8, 16),
             }));
  board.file("MESSAGES/1.TX",
             records({
                 text_block("Welcome, new caller! This board carries three message areas and "
                            "a file area for shareware."),
                 text_block(with_line_feeds(
                     "Please read the bulletins before you post, and keep the Sysop "
                     "Only area for questions to me.",
                     1)),
                 text_block("Have fun. -- the Sysop"),
                 text_block(with_line_feeds("Three empty lines follow this one.", 3)),
                 text_block("Regards, Jane"),
                 text_block("I will bring the spare modem. See you there, Tom"),
                 text_block("Your upload arrived and is now in the file area."),
                 text_block(with_line_feeds(
                     "The rules of this board, read them once and keep to them:", 1)),
                 text_block("1. Use your real name. Handles are fine in the Swap Shop only."),
                 text_block("2. One account per caller. Sharing an account costs both."),
                 text_block("3. Upload more than you download: one file up earns three down."),
                 text_block("4. No commercial ads outside the Swap Shop."),
                 text_block("5. Keep netmail short, it is paid for by the Sysop."),
                 text_block(with_line_feeds(
                     "6. Time limit is 60 minutes a day; the door games count too.", 1)),
                 text_block("Questions go to the Sysop Only area. Callers who break the rules "
                            "lose their access for a week."),
                 text_block("Thank you, and enjoy the board. -- the Sysop"),
             }));
}

// The file-area list AREAS/FAREA1.BBS: two lines per area, the name, then
// the security needed and the path joined by the first comma. Written as a
// DOS editor leaves it, CR LF line ends and an end-of-file byte behind the
// last line.
void write_file_areas(Board& board) {
  board.file("AREAS/FAREA1.BBS", text_list({
                                     "General Uploads",
                                     "10,C:\\FILES\\UPLOADS",
                                     "Utilities",
                                     "10,C:\\FILES\\UTILS",
                                     "Games",
                                     "20,C:\\FILES\\GAMES",
                                     "Communications",
                                     "10,C:\\FILES\\COMM",
                                     "Graphics",
                                     "20,D:\\GRAPHICS",
                                     "Programming",
                                     "30,D:\\PROG",
                                     "Text Files & Stories",
                                     "10,D:\\TEXT",
                                     "Archive 1989-1991",
                                     "50,E:\\ARCHIVE\\1989,1991",
                                     "Windows 3.x",
                                     "20,D:\\WIN3",
                                     "Music & MIDI",
                                     "20,D:\\MUSIC",
                                     "New This Week",
                                     "0,C:\\FILES\\NEW",
                                     "Sysop Only",
                                     "100,C:\\SYSOP",
                                 }) + "\x1a");
}

}  // namespace

void write_sample_board(Board& board) {
  write_read_pointers(board);
  write_message_areas(board);
  write_message_base(board);
  write_file_areas(board);
}

}  // namespace Fixture
