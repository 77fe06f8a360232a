// Writes the sample board into the directory named by its one argument,
// replacing whatever was there. Its directories are 755, as a board's own:
// the fixture opens the directories it makes to every user for the tests'
// unprivileged runs, which this board, where nothing is created, needs not.
#include <filesystem>

#include "fixture.h"

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  if (argc != 2) return 2;
  fs::remove_all(argv[1]);
  Fixture::Board board(argv[1]);
  Fixture::write_sample_board(board);
  constexpr fs::perms kBoardDirectory = fs::perms::owner_all | fs::perms::group_read |
                                        fs::perms::group_exec | fs::perms::others_read |
                                        fs::perms::others_exec;
  fs::permissions(argv[1], kBoardDirectory);
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(argv[1])) {
    if (entry.is_directory()) fs::permissions(entry.path(), kBoardDirectory);
  }
  return 0;
}
