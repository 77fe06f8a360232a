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

// The words that start strace recording into `log` the calls of the command
// that follows them, and of every process it starts; with `injected_fault`
// ("getdents64:retval=0:when=3"), strace also injects that fault into the
// call it names. Empty when strace is missing from this machine.
std::vector<std::string> command(const std::string& log, const std::string& injected_fault = {});

// Whether the record `log` of a run of `tool` ("markshow") keeps to the
// rules above; `creates` tells whether the run is to create the tool's file.
testing::AssertionResult KeepsToTheRules(std::string_view log, std::string_view tool, bool creates);

}  // namespace FileWitness
