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
// Listings. A lookup reads the directory once, with no watch, and the least
// matching entry of the kind needed that a read shows serves at once,
// whatever changed meanwhile. Only when none matches is absence proved,
// since a read made while names change may miss one (a rename to another
// letter case behind the read's cursor): the directory is read again under
// proof. Where every change passes through this host's kernel (the local disk
// file systems, tmpfs, overlay, FUSE on a local block device such as
// exfat-fuse and ntfs-3g), a watch of the directory's names set before the
// read, that saw no change, and the directory's identity and stamps the same
// before and after the read, with its path still naming it, prove it
// complete. Elsewhere (FUSE pass-through such as sshfs and bindfs, network
// file systems, a type not known here) and where no watch can be had, the
// watch is no proof and no clock is held against the stamps, neither ours nor
// the server's: a read is proved complete when the identity and stamps are
// the same before and after it and it began at least one granularity of the
// stamps (as their trailing zeros show it; whole seconds count as two) after
// they were first seen, counted on the monotonic clock. Its limits: a file
// server that lets a change by another client leave a directory's stamps as
// they were, or a client that answers a listing and the stamps from its
// cache (sshfs with its default caches; -o dir_cache=no lifts it), defeats
// the proof; and the read after a create
// (below) is taken at its word when the stamps stayed the same during it, so
// a spelling that another host makes in the moment between the proving read
// and the create, and renames again during that read within the stamps'
// granularity, is not seen.
//
// Retries. A read that saw a change is taken again at once, one that cannot
// tell yet once the granularity has passed (at most 2 s); four reads in all.
// When none is proved complete and none shows an entry of the kind needed,
// the listing is unsettled: only the exact name can serve, and an unsettled
// listing never shows that no entry matches, so it never creates a file.
//
// Opening. A regular file found is opened for reading only (Platform's
// open_for_reading). With `create`, a last component that a proved listing
// shows to match no entry of any kind is created empty under the tool's own
// spelling, by an exclusive create made in the directory that was read (held
// open since), wherever its path stands by then. When the exclusive create
// finds that spelling there already (another run or program made it
// meanwhile), that file is the board's file and is opened as if it had been
// found. After a create the same directory is listed again, under the watch
// where it is proof, else by a read during which the stamps stayed the same:
// another spelling of the name that appeared meanwhile takes the place of the
// one created, which is removed again while it is still the same empty file
// (a file another program filled or put in its place stays), and the other
// spelling is opened if it is a regular file.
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
