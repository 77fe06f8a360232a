/*
 * Compares byte strings and board snapshots, and answers with a gtest result whose message names
 * the first difference found. For bytes it adds a short hex window of both sides, cut from the
 * same offset. For snapshots it goes through the old entries before the new ones, so a lost or
 * altered entry is reported ahead of an unexpected one.
 */
#include "byte_assertions.h"

#include <cstdio>
#include <set>
#include <sstream>

namespace {

// Shows at most 24 bytes. Without the cast a byte such as 0xff would be sign-extended where char
// is signed, and its eight digits would not fit the cell of two digits, a space and the NUL.
std::string hex(std::string_view bytes, std::size_t from) {
  std::ostringstream out;
  std::size_t end = std::min(bytes.size(), from + 24);
  char cell[4];
  for (std::size_t i = from; i < end; ++i) {
    std::snprintf(cell, sizeof cell, "%02x ", static_cast<unsigned char>(bytes[i]));
    out << cell;
  }
  if (end < bytes.size()) out << "...";
  return out.str();
}

}  // namespace

testing::AssertionResult SameBytes(std::string_view expected, std::string_view actual) {
  if (expected == actual) return testing::AssertionSuccess();
  std::size_t at = 0;
  while (at < expected.size() && at < actual.size() && expected[at] == actual[at]) ++at;
  // Backs up at most 8 bytes for context: a difference at 20 shows bytes 12 to 35, one at 3 shows
  // from 0.
  std::size_t from = at >= 8 ? at - 8 : 0;
  return testing::AssertionFailure()
         << "bytes differ at offset " << at << " (expected " << expected.size() << " bytes, got "
         << actual.size() << ")\n  expected from " << from << ": " << hex(expected, from)
         << "\n  actual   from " << from << ": " << hex(actual, from);
}

testing::AssertionResult Unchanged(const Fixture::Snapshot& before, const Fixture::Snapshot& after,
                                   const std::vector<std::string>& created) {
  std::set<std::string> expected_new(created.begin(), created.end());
  for (const auto& [name, entry] : before) {
    auto found = after.find(name);
    if (found == after.end()) return testing::AssertionFailure() << name << " is gone";
    // Adding a file changes its directory's modification time, so a directory is held only to its
    // kind and mode.
    if (entry.kind == 'd') {
      if (found->second.kind != 'd' || found->second.mode != entry.mode) {
        return testing::AssertionFailure() << "directory " << name << " changed";
      }
    } else if (!(found->second == entry)) {
      return testing::AssertionFailure() << name << " changed (bytes, mode or modification time)";
    }
  }
  for (const auto& [name, entry] : after) {
    if (before.count(name) != 0) continue;
    if (expected_new.erase(name) == 0) return testing::AssertionFailure() << name << " was created";
    if (entry.kind != 'f' || !entry.content.empty()) {
      return testing::AssertionFailure() << name << " was created but is not an empty file";
    }
  }
  // The loop above erased each created name it met, so a name left here is missing from the board.
  if (!expected_new.empty()) {
    return testing::AssertionFailure() << *expected_new.begin() << " was not created";
  }
  return testing::AssertionSuccess();
}
