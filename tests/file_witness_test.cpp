// The witness of a run's file operations on records of strace's own form:
// each rule lets a look pass and stops the change it is there for.
#include "file_witness.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Opens read-only and closes again, so a row that starts with it has its verdict decided by the
// lines that follow. The close also frees descriptor 3 for the next open to return.
const std::string kLoader =
    "7 openat(AT_FDCWD, \"/etc/ld.so.cache\", O_RDONLY|O_CLOEXEC) = 3\n"
    "7 close(3)                          = 0\n";
// A directory opened only to be read. It ends with the close, so the create appended to it can get
// descriptor 3 again.
const std::string kListing =
    "7 openat(AT_FDCWD, \"messages\", O_RDONLY|O_NONBLOCK|O_CLOEXEC|O_DIRECTORY) = 3\n"
    "7 close(3) = 0\n";
// The access mode is O_RDONLY, so O_CREAT is what marks this as a change; a check for write access
// alone would let it through.
const std::string kCreate =
    "7 openat(AT_FDCWD, \"MESSAGES/1.usr\", O_RDONLY|O_CREAT|O_EXCL|O_NOCTTY|O_NONBLOCK|"
    "O_CLOEXEC, 0666) = 3\n";

TEST(FileWitness, LetsLooksPassAndStopsChanges) {
  struct Case {
    const char* name;
    std::string log;
    const char* tool;
    bool creates;
    // The verdict expected for the whole log: one forbidden call makes it false, whatever harmless
    // calls stand around it.
    bool keeps;
  } cases[] = {
      {"reading opens and writes to standard output",
       kLoader + kListing + "7 writev(1, [...], 2) = 30\n7 write(1, \"\"..., 2) = 2\n", "boardshow",
       false, true},
      {"an open for writing", kLoader + "7 openat(AT_FDCWD, \"msgareas.bbs\", O_WRONLY) = 3\n",
       "boardshow", false, false},
      {"an open for reading and writing",
       kLoader + "7 openat(AT_FDCWD, \"msgareas.bbs\", O_RDWR|O_NONBLOCK) = 3\n", "boardshow",
       false, false},
      {"an open that truncates", "7 open(\"msgareas.bbs\", O_RDONLY|O_TRUNC) = 3\n", "boardshow",
       false, false},
      {"creat", "7 creat(\"x\", 0666) = 3\n", "boardshow", false, false},
      {"the tool's own file created where it is to be", kListing + kCreate, "markshow", true, true},
      {"the tool's own file created where none is to be", kListing + kCreate, "markshow", false,
       false},
      {"a failed create where none is to be",
       "7 openat(AT_FDCWD, \"messages/1.usr\", O_RDONLY|O_CREAT|O_EXCL, 0666) = -1 EACCES "
       "(Permission denied)\n",
       "markshow", false, true},
      {"another tool's file created", kCreate, "postview", true, false},
      {"a header file created",
       "7 openat(AT_FDCWD, \"messages/1.MES\", O_RDONLY|O_CREAT|O_EXCL, 0666) = -1 EACCES\n",
       "postview", true, false},
      {"the file just created removed again", kCreate + "7 unlink(\"MESSAGES/1.usr\") = 0\n",
       "markshow", true, true},
      {"another file removed", kCreate + "7 unlink(\"MESSAGES/1.USR\") = 0\n", "markshow", true,
       false},
      {"a write to standard error", "7 write(2, \"\"..., 5) = 5\n", "dirshow", false, false},
      {"a write to a data file", "7 pwrite64(3, \"\"..., 5, 0) = 5\n", "dirshow", false, false},
      {"a write to a file opened in standard output's place",
       "7 openat(AT_FDCWD, \"areas/farea1.bbs\", O_RDONLY) = 1\n7 write(1, \"\"..., 5) = 5\n",
       "dirshow", false, false},
      {"standard output again after that file moved away",
       "7 openat(AT_FDCWD, \"areas/farea1.bbs\", O_RDONLY) = 1\n7 close(1) = 0\n"
       "7 write(1, \"\"..., 5) = -1 EBADF (Bad file descriptor)\n",
       "dirshow", false, true},
      {"a rename", "7 rename(\"1.USR\", \"1.usr\") = 0\n", "markshow", false, false},
      {"a new mode", "7 fchmod(3, 0644) = 0\n", "markshow", false, false},
      {"an unfinished open resumed with write access",
       "7 openat(AT_FDCWD, \"msgareas.bbs\", O_WRONLY <unfinished ...>\n"
       "8 close(4) = 0\n7 <... openat resumed>) = 3\n",
       "boardshow", false, false},
      {"nothing recorded", "", "boardshow", false, false},
  };
  for (const Case& c : cases) {
    // The cast reduces the result to its verdict, so rows that must be refused go through the same
    // check as rows that must pass. EXPECT_EQ doesn't end the test, so later rows still run after
    // a mismatch.
    EXPECT_EQ(static_cast<bool>(FileWitness::KeepsToTheRules(c.log, c.tool, c.creates)), c.keeps)
        << c.name;
  }
}

}  // namespace
