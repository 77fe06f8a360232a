// The board-path rule: how a board path, as the tools write it
// ("messages\1.MES"), is found on the host file system, and opened or
// created. This is its one full statement; other headers, the README and the
// manual pages point here.
//
// Names
// - A path is split at each backslash and resolved from the working
//   directory. "/" is no separator.
// - An entry matches a component when the two are equal with ASCII letters
//   compared without regard to case.
// - Only entries of the kind needed match: a directory for every component
//   but the last, a regular file for the last. Symbolic links are followed.
// - Of the matches, the first in byte order of names serves. So two
//   spellings of one directory always reach the same directory.
// - A directory that cannot be listed serves only the entry of exactly the
//   component's name.
//
// One listing per directory per run
// - A run lists each directory once, with no watch. A match of the kind
//   needed that a listing shows serves at once, whatever changed since.
// - Later lookups of the run take their entries from that listing, and open
//   a file by its host path.
// - If that open fails, or finds no regular file, or another file than the
//   run first found there (by device and inode), the path is looked up again
//   from the top. Each directory is then read afresh.
// - Absence always needs a fresh proved read, whatever the run listed
//   before: a read may miss a name renamed to another letter case behind its
//   cursor.
// - Reports (report() below) look at the board as one instead: a proof of
//   absence serves every name missing from its directory.
//
// Proof of absence
// - When no listing shows a match of the kind needed, the directory is read
//   again, under proof. What proves such a read complete:
//
//   | file-system kind                         | a read is complete when     |
//   |------------------------------------------|-----------------------------|
//   | every change passes through this kernel: | a watch of its names, set   |
//   | local disk file systems, tmpfs, overlay, | before the read, saw no     |
//   | FUSE on a local block device (exfat-fuse,| change; its identity and    |
//   | ntfs-3g)                                 | stamps are the same before  |
//   |                                          | and after; its path still   |
//   |                                          | names it                    |
//   | any other: FUSE pass-through (sshfs,     | its identity and stamps are |
//   | bindfs), network file systems, a type    | the same before and after,  |
//   | not known here; also wherever no watch   | and it began one granularity|
//   | can be had                               | after they were first seen  |
//
// - The granularity is read from the stamps' trailing zeros. Whole seconds
//   count as two, and no granularity counts as less than 50 ms (below).
// - That wait is counted on the monotonic clock. No clock is held against the
//   stamps, neither ours nor a server's.
// - A read that saw a change is taken again at once. One that cannot tell yet
//   is taken again once the granularity has passed (at most 2 s).
// - A lookup takes four reads at most, the run's listing counting as the
//   first. If none is proved complete and none shows a match of the kind
//   needed, the listing is unsettled.
// - In an unsettled listing only the exact name can serve. It never shows
//   that no entry matches, so it never creates a file.
//
// Opening and creating
// - A regular file found is opened for reading only
//   (Platform::open_for_reading).
// - With `create`, a last component that a proved read shows to match no
//   entry of any kind is created empty, under the tool's own spelling.
// - The create is exclusive. It is made in the directory that was read, held
//   open since, wherever its path stands by then.
// - If it finds the tool's spelling there already (another program made it
//   meanwhile), that file is the board's file and is opened as if found.
// - After a create the same directory is read again: under the watch where
//   that is proof, else by a read during which the stamps stayed the same.
// - Another spelling of the name that this read shows takes the place of the
//   one created, and is opened if it is a regular file.
// - The file created is then removed, while it is still the same empty file.
//   A file that another program filled or put in its place stays.
//
// Limits
// - A file server that lets another client's change leave a directory's
//   stamps as they were defeats the proof.
// - So does a client that answers a listing and the stamps from its cache:
//   sshfs with its default caches. Its -o dir_cache=no lifts this.
// - The read after a create is taken at its word when the stamps stayed the
//   same during it. A spelling made between the proving read and the create,
//   and renamed again within the stamps' granularity, is not seen.
// - A file server that addresses nodes by path (sshfs, an SMB share through
//   FUSE) makes a create in the held directory where its path stands then.
// - So a directory exchanged at the path on the server, just before the
//   create, may get an empty file beside another spelling of its name.
// - No check as cheap as a read tells this apart: such servers show one
//   identity for every directory, and a create changes the stamps either way.
#pragma once

#include <cstdint>

#include "bytes.h"
#include "platform.h"
#include "text_value.h"

namespace BoardPath {

// Where the watch is no proof, no granularity of the stamps counts as less
// than this. A server that stamps once per clock tick may show nanoseconds
// (Linux before fine-grained stamps: 4 ms at 250 Hz, 10 ms at 100 Hz;
// Windows: 15.6 ms). 50 ms is more than three of the coarsest of these
// ticks, so a create waits past the tick of the change before it.
inline constexpr std::int64_t kLeastGranularityWithoutWatch = 50'000'000;  // nanoseconds

// The granularity a proof without a watch waits out after it first saw
// `stamps`: as their trailing zeros show it, whole seconds as two, and never
// less than kLeastGranularityWithoutWatch.
std::int64_t proof_granularity(const Platform::DirectoryStamps& stamps);

// Forgets what the run has listed and found, so that the next lookup reads
// every directory afresh: for a process that looks at more than one board.
void forget_listings();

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
  Bytes name;
  Platform::EntryKind kind;
};

// What the lookup met at one component of a path.
struct Step {
  Bytes component;  // the component as the tool's path spells it
  Bytes directory;  // host path of the directory searched ("" = working directory)
  Listing listing = Listing::listed;
  List<Match> matches;  // every matching entry seen, in byte order of names, no duplicates
  Bytes serving;        // name of the entry that serves, "" when none does
};

// What a whole path resolved to.
enum class Outcome {
  found,             // a regular file serves
  absent,            // a proved listing shows no entry of any kind matching the last component
  other_kinds_only,  // entries match the last component, but none is a regular file
  unknown,           // a directory on the way not found, unlistable or unsettled without a match
};

struct Report {
  List<Step> steps;  // one per component looked up, up to the one where the lookup stopped
  Outcome outcome = Outcome::unknown;
  Bytes host_path;  // found: the file's host path; absent: where a create would make it
};

// The names of the run's latest whole listing of the directory `directory`
// (a step's host path), read by its path; nullptr when the run holds none.
// Valid until the next lookup or forget_listings(). Reads nothing.
const List<Bytes>* listed_names(const Bytes& directory);

// Finds `path` by the same rule as open() and reports what it met on the way.
// Creates, opens for writing, renames and removes nothing. Reports look at
// the board as one: a proof of absence made for one serves every later
// report of the run for a name missing from the same directory.
Report report(const TextValue& path);

}  // namespace BoardPath
