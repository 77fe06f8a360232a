// Writes the seed corpora of the fuzz targets into the directory named by its
// one argument: one subdirectory per target, one file per seed. The seeds are
// the answers the end-to-end tests type, and the files of the sample board as
// our fixture builder writes it.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fixture.h"

namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

void write_seeds(const fs::path& directory, const std::vector<std::string>& seeds) {
  fs::create_directories(directory);
  int number = 0;
  for (const std::string& seed : seeds) {
    std::ofstream out(directory / ("seed-" + std::to_string(++number)), std::ios::binary);
    out.write(seed.data(), static_cast<std::streamsize>(seed.size()));
  }
}

std::vector<std::string> sample_board_files() {
  Fixture::Board board;
  Fixture::write_sample_board(board);
  std::vector<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(board.root())) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    files.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return files;
}

const std::vector<std::string> kAnswers = {
    "1",   "42",  "  42",  " -7 ",  "-",     "--5",   "+42",    "\t42",
    "007", "-0",  "32767", "32768", "65535", "65537", "-32769", "99999",
    "1.9", "1e3", "0x10",  "4 2",   "12,5",  "5abc",  "",
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  fs::path root = argv[1];
  fs::remove_all(root);

  write_seeds(root / "parse_number", kAnswers);

  std::vector<std::string> typed;
  for (const std::string& answer : kAnswers) {
    typed.push_back(answer + "\r\n");
    typed.push_back(answer + "\nsecond line\n");
    typed.push_back(answer + "\r");
    typed.push_back(answer);
  }
  typed.push_back(std::string(300, '7') + "\r\n");
  write_seeds(root / "read_line", typed);

  std::vector<std::string> files = sample_board_files();

  // Argument bytes (offset, width, start, count, code, pattern length), then
  // a record of the sample board, cut at 256 bytes, the longest record.
  std::vector<std::string> records;
  for (const std::string& file : files) {
    for (std::size_t at = 0; at < file.size() && records.size() < 64; at += 256) {
      records.push_back("\x00\x00\x3c\x00\x01\x00\xff\x7f\x2c\x00\x01"s + file.substr(at, 256));
      records.push_back("\x01\x00\x28\x00\x03\x00\x05\x00\x01\x00\x83"s + file.substr(at, 256));
    }
  }
  write_seeds(root / "text_value", records);

  // Whole files as they lie on the board, and lists with every kind of line
  // end. The first byte of a seed tells the target whether to stretch it.
  std::vector<std::string> texts = files;
  std::vector<std::string> lines = {"General Files", "10,C:\\FILES\\GENERAL", "", "x"};
  for (const char* line_end : {"\r\n", "\r", "\n", "\n\r", "\r\r\n"}) {
    texts.push_back(Fixture::text_list(lines, line_end));
  }
  texts.push_back(Fixture::text_list(lines) + "\x1a" + Fixture::text_list(lines));
  texts.push_back(
      "Uploads\r\n5,\x1a"
      "D:\\UP\r\n");
  texts.push_back(std::string(255, 'a') + "\r\n" + std::string(1000, 'b') + "\r");
  for (std::string& text : texts) text.insert(0, 1, '\0');
  texts.push_back("\xf1" + std::string(200, 'c') + "\r\n");
  texts.push_back("\xf3" + std::string(100, 'd'));
  write_seeds(root / "text_file", texts);

  // The board check: a flags byte, then the five files in report order, each
  // behind its 16-bit length; the sample board's files, and a broken copy.
  Fixture::Board board;
  Fixture::write_sample_board(board);
  auto read = [&board](const char* path) {
    std::ifstream in(fs::path(board.root()) / path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  std::vector<std::string> board_files = {read("MSGAREAS.BBS"), read("MESSAGES/1.MES"),
                                          read("MESSAGES/1.TX"), read("AREAS/FAREA1.BBS"),
                                          read("MESSAGES/1.USR")};
  auto board_seed = [](char flags, const std::vector<std::string>& five) {
    std::string seed(1, flags);
    for (const std::string& file : five) {
      seed += static_cast<char>(file.size() & 0xFF);
      seed += static_cast<char>(file.size() >> 8);
      seed += file;
    }
    return seed;
  };
  std::vector<std::string> broken = board_files;
  broken[0].resize(170);
  broken[3] = Fixture::text_list(lines, "\n") + "\x1a" + "behind";
  broken[4].resize(13);
  // No header file and the area list a letter short, beside a second MESSAGES.
  write_seeds(root / "board_check",
              {board_seed('\0', board_files), board_seed('\x0b', broken),
               board_seed('\x04', {"", "", "", "", ""}), board_seed('\x31', board_files)});
  return 0;
}
