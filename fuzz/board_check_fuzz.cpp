// The board check over a board whose five data files hold arbitrary bytes,
// and whose directories hold other spellings of their names. The report is
// read back and held to its form: every byte printable ASCII or LF, the
// five file lines first and in order, each problem line under a file
// indented by two blanks, then the notes, each begun by "note: ", and a
// last line that counts as many problems as check_board returns. A file's
// line counts unless it is found or the tool does not reach the file; a
// problem line counts unless it is put in parentheses.
//
// An input is a flags byte, then the five files in report order, each a
// little-endian 16-bit length and that many bytes (what is missing at the
// end is empty). Flags: bit 0, a second directory MESSAGES beside messages;
// bit 1, a file 1.mes beside 1.MES; bit 2, a directory in place of the list;
// bit 3, an entry named with the bytes of the list in the board's root;
// bit 4, no header file (postview reaches no text file); bit 5, the area
// list written as msgarea.bbs, a name one letter short.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "board_check.h"
#include "board_path.h"
#include "check.h"

namespace {

namespace fs = std::filesystem;

char board_path[] = "/tmp/board-check-fuzz-XXXXXX";
int fuzzer_directory = -1;
int report_file = -1;

void remove_board() { fs::remove_all(board_path); }

void write_file(const fs::path& path, std::string_view bytes) {
  int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  FUZZ_CHECK(descriptor >= 0);
  FUZZ_CHECK(::write(descriptor, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()));
  ::close(descriptor);
}

std::string read_report() {
  std::string report;
  char buffer[4096];
  ::lseek(report_file, 0, SEEK_SET);
  for (ssize_t got; (got = ::read(report_file, buffer, sizeof buffer)) > 0;) {
    report.append(buffer, static_cast<std::size_t>(got));
  }
  return report;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (::mkdtemp(board_path) == nullptr) std::abort();
  std::atexit(remove_board);
  fuzzer_directory = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // The report goes to an unlinked file, read back after each run.
  std::string report_path = std::string(board_path) + "-report";
  report_file = ::open(report_path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fuzzer_directory < 0 || report_file < 0) std::abort();
  ::unlink(report_path.c_str());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::uint8_t flags = input.empty() ? 0 : static_cast<std::uint8_t>(input[0]);
  if (!input.empty()) input.remove_prefix(1);
  std::vector<std::string_view> files;
  for (int file = 0; file < 5; ++file) {
    std::size_t length = 0;
    if (input.size() >= 2) {
      length = static_cast<std::uint8_t>(input[0]) |
               static_cast<std::size_t>(static_cast<std::uint8_t>(input[1])) << 8;
      input.remove_prefix(2);
    } else {
      input = {};
    }
    if (length > input.size()) length = input.size();
    files.push_back(input.substr(0, length));
    input.remove_prefix(length);
  }

  fs::path board(board_path);
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(board, ignored)) fs::remove_all(entry, ignored);
  fs::create_directory(board / "messages");
  fs::create_directory(board / "areas");
  write_file(board / ((flags & 32) != 0 ? "msgarea.bbs" : "msgareas.bbs"), files[0]);
  if ((flags & 16) == 0) write_file(board / "messages" / "1.MES", files[1]);
  write_file(board / "messages" / "1.TX", files[2]);
  if ((flags & 4) != 0) {
    fs::create_directory(board / "areas" / "farea1.bbs");
  } else {
    write_file(board / "areas" / "farea1.bbs", files[3]);
  }
  write_file(board / "messages" / "1.usr", files[4]);
  if ((flags & 1) != 0) fs::create_directory(board / "MESSAGES");
  if ((flags & 2) != 0) write_file(board / "messages" / "1.mes", "");
  std::string name(files[3].substr(0, 64));
  if ((flags & 8) != 0 && !name.empty() && name.find('/') == std::string::npos &&
      name.find('\0') == std::string::npos && name != "." && name != "..") {
    write_file(board / name, "");
  }

  FUZZ_CHECK(::ftruncate(report_file, 0) == 0 && ::lseek(report_file, 0, SEEK_SET) == 0);
  int saved_output = ::dup(STDOUT_FILENO);
  FUZZ_CHECK(saved_output >= 0 && ::dup2(report_file, STDOUT_FILENO) == STDOUT_FILENO);
  FUZZ_CHECK(::chdir(board_path) == 0);
  BoardPath::forget_listings();  // each input a run of its own
  std::int64_t problems = BoardCheck::check_board();
  FUZZ_CHECK(::fchdir(fuzzer_directory) == 0);
  FUZZ_CHECK(::dup2(saved_output, STDOUT_FILENO) == STDOUT_FILENO);
  ::close(saved_output);

  std::string report = read_report();
  FUZZ_CHECK(!report.empty() && report.back() == '\n');
  for (char byte : report) FUZZ_CHECK(byte == '\n' || (byte >= 0x20 && byte < 0x7F));
  const char* paths[] = {"msgareas.bbs: ", "messages\\1.MES: ", "MESSAGES\\1.TX: ",
                         "areas\\farea1.bbs: ", "messages\\1.usr: "};
  std::size_t next_path = 0;
  std::int64_t counted = 0;
  bool in_notes = false;
  std::string last_line;
  for (std::size_t at = 0; at < report.size();) {
    std::size_t end = report.find('\n', at);
    std::string_view line(report.data() + at, end - at);
    at = end + 1;
    if (at == report.size()) {
      last_line = line;
      break;
    }
    if (line.substr(0, 6) == "note: ") {
      FUZZ_CHECK(next_path == 5);
      in_notes = true;
      continue;
    }
    FUZZ_CHECK(!in_notes);
    if (line.substr(0, 2) == "  ") {
      FUZZ_CHECK(next_path > 0 && line.size() > 2 && line[2] != ' ');
      bool pointer = line[2] == '(';
      FUZZ_CHECK(pointer == (line.back() == ')'));
      if (!pointer) ++counted;
      continue;
    }
    FUZZ_CHECK(next_path < 5 &&
               line.substr(0, std::string_view(paths[next_path]).size()) == paths[next_path]);
    std::string_view state = line.substr(std::string_view(paths[next_path]).size());
    bool reached = state.find(" does not reach it: ") == std::string_view::npos;
    // Only the text file is reached through another, the header file.
    FUZZ_CHECK(reached || next_path == 2);
    if (state.substr(0, 9) != "found as " && reached) ++counted;
    ++next_path;
  }
  FUZZ_CHECK(next_path == 5);
  FUZZ_CHECK(counted == problems);
  FUZZ_CHECK(last_line == (problems == 0   ? std::string("no problems")
                           : problems == 1 ? std::string("1 problem")
                                           : std::to_string(problems) + " problems"));
  return 0;
}
