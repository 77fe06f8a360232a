// The board-file opener: finds a board path, as the tools write it
// ("messages\1.MES"), on the host file system, and opens or creates the file.
// This is the one full statement of the rule; the other headers point here.
//
// Names. The path is split at each backslash and resolved from the working
// directory; "/" is not a separator. Each component names the first, in byte
// order of names, of the directory's entries equal to it when ASCII letters
// are compared without regard to case, among those of the kind the path needs
// there: a directory (symbolic links followed) for every component but the
// last, a regular file (links followed) for the last. So two spellings of one
// directory always reach the same directory. A directory that cannot be
// listed serves only an entry of exactly the component's name.
//
// Complete listings. A listing shows that no entry matches only when it is
// proved complete, and the proof trusts neither the host clock against the
// directory's times nor the times' granularity: a watch of the directory's
// names, set before the read, saw no change, and the directory's identity and
// times are the same before and after the read (a change by another host of
// a network file system shows only there). Where no watch can be had (a host
// without one, or its per-user limit used up) a listing is proved complete
// when the directory's times are the same before and after and lie before the
// host clock's reading taken before the read, by the times' granularity as
// their trailing zeros show it (whole seconds count as two).
//
// Retries. A listing that saw a change is taken again at once; one that
// cannot tell yet is taken again once the clock has passed the directory's
// times (waiting at most 2.1 s; for times further ahead, a moment); four
// reads in all. When none is proved complete, the listing is unsettled: the
// matches any of its reads saw serve, else the exact name, and a component
// it cannot place leaves the path unreachable. An unsettled listing never
// shows that no entry matches, so it never creates a file.
//
// Opening. A regular file found is opened for reading only (Platform's
// open_for_reading). With `create`, a last component that a complete listing
// shows to match no entry of any kind is created empty under the tool's own
// spelling, by an exclusive create. When the exclusive create finds that
// spelling there already (another run or program made it meanwhile), that
// file is the board's file and is opened as if it had been found. After a
// create the directory is listed again: another spelling of the name that
// appeared meanwhile takes the place of the one created, which is removed
// again while it is still the same empty file (a file another program filled
// or put in its place stays), and the other spelling is opened if it is a
// regular file.
#pragma once

#include <string>
#include <vector>

#include "platform.h"
#include "text_value.h"

namespace BoardPath {

// True when `path` names a regular file as the rule above finds it.
bool names_file(const TextValue& path);

enum class WhenMissing { create, fail };

// Opens the regular file that `path` names, for reading only, creating it as
// the rule above says when `when_missing` is create. Returns the handle, or a
// host failure code: "not found" for a path that reaches no file (also for
// an unsettled or unlistable directory that holds no exact match), "not a
// regular file" when entries match but none is one, or the host's failure of
// the open or create. Nothing is left open on failure.
Platform::Handle open(const TextValue& path, WhenMissing when_missing);

// How the directory searched for one component was read.
enum class Listing {
  listed,      // read; its matches serve, or a proved listing shows there are none
  unsettled,   // it changed during every read, so no listing proved a name absent
  unlistable,  // it could not be opened or read (only an exact name can serve)
};

// One entry of a directory that matches a component (ASCII letters compared
// without regard to case), and its kind after symbolic links are followed
// (a dangling link is `missing`).
struct Match {
  std::string name;
  Platform::EntryKind kind;
};

// What the lookup met at one component of a path.
struct Step {
  std::string component;  // the component as the tool's path spells it
  std::string directory;  // host path of the directory searched ("" = working directory)
  Listing listing = Listing::listed;
  std::vector<Match> matches;  // every matching entry seen, in byte order of names, no duplicates
  std::string serving;         // name of the entry that serves, "" when none does
};

// What a whole path resolved to.
enum class Outcome {
  found,             // a regular file serves
  absent,            // a proved listing shows no entry of any kind matching the last component
  other_kinds_only,  // entries match the last component, but none is a regular file
  unknown,           // a directory on the way not found, unlistable or unsettled without a match
};

struct Report {
  std::vector<Step> steps;  // one per component looked up, up to the one where the lookup stopped
  Outcome outcome = Outcome::unknown;
  std::string host_path;  // found: the file's host path; absent: where a create would make it
};

// Finds `path` by the same rule as open() and reports what it met on the way.
// Creates, opens for writing, renames and removes nothing.
Report report(const TextValue& path);

}  // namespace BoardPath
