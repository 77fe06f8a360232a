// Writes the sample board into the directory named by its one argument,
// replacing whatever was there.
#include <filesystem>

#include "fixture.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  std::filesystem::remove_all(argv[1]);
  Fixture::Board board(argv[1]);
  Fixture::write_sample_board(board);
  return 0;
}
