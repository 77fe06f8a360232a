// Test support: a witness of the file operations of one tool run. The tool
// runs under strace, which records every call that could change a file or
// write anywhere; the record is then held against what a tool that only
// looks may do:
// - no file is opened with write access, truncated or created by creat;
// - only the tool's own missing file (markshow's messages\1.usr, postview's
//   MESSAGES\1.TX, in whatever letter case) is opened to create, and such an
//   open succeeds only in a run that is to create it;
// - nothing but standard output is written, and never while a file the tool
//   opened stands in its place;
// - nothing is renamed, linked, made, truncated or given new modes, owners
//   or times, and only a file the run itself created is removed again.
// Calls made outside the tool's own code (the loader, an emulator, a
// sanitizer's runtime reading /proc/self) are held to the same rules;
// reading opens are what they make, and those pass.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace FileWitness {

// The file `tool` ("markshow") may create when it is missing, folded to
// lower case ("messages/1.usr"); empty for a tool that creates none.
std::string_view creatable_file(std::string_view tool);

// Where strace writes its record of one run: a directory of its own, which
// an unprivileged tool's strace may write in too; removed with the object.
class Log {
 public:
  Log();
  ~Log();
  Log(const Log&) = delete;
  Log& operator=(const Log&) = delete;
  // The words that start strace recording into this log the calls of the
  // command that follows them, and of every process it starts; with
  // `injected_fault` ("getdents64:retval=0:when=3", several apart by
  // blanks), strace also injects each fault into the call it names. Empty
  // when strace is missing from this machine or the log could not be made.
  std::vector<std::string> command(const std::string& injected_fault = {}) const;
  // What strace recorded.
  std::string content() const;

 private:
  std::string path() const { return directory_ + "/calls"; }
  std::string directory_;
};

// How often the run that `log` records opened a directory, how many
// listings of one it read to their end, and how many watches of one it set
// (one for each proof of absence on this machine's file systems).
struct DirectoryReads {
  int opens = 0;
  int listings = 0;
  int watches = 0;
  bool operator==(const DirectoryReads&) const = default;
};
DirectoryReads directory_reads(std::string_view log);

// Whether the record `log` of a run of `tool` ("markshow") keeps to the
// rules above; `creates` tells whether the run is to create the tool's file.
testing::AssertionResult KeepsToTheRules(std::string_view log, std::string_view tool, bool creates);

}  // namespace FileWitness
