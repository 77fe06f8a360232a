// Maps a board path, as the tools write it ("messages\1.MES"), onto the host
// file system. The path is split at each backslash and resolved from the
// working directory; "/" is not a separator. Each component names the first,
// in byte order of names, of the directory's entries equal to it when ASCII
// letters are compared without regard to case, among those of the kind the
// path needs there: a directory (symbolic links followed) for every component
// but the last, a regular file (links followed) for the last. So two spellings
// of one directory always reach the same directory. A directory that cannot
// be listed serves only an entry of exactly the component's name.
//
// A directory that another program changes while it is listed is listed
// again; a listing that still changed may miss an entry, so it never shows
// that no entry matches: it serves the matches it saw, else the exact name,
// and a component it cannot place leaves the path unreachable.
#pragma once

#include <string>

#include "text_value.h"

namespace BoardPath {

struct Resolution {
  enum class Outcome {
    found,  // the last component names a regular file
    // A complete listing of the last directory, one that no change can have
    // fooled, shows nothing that matches the last component.
    missing_last,
    not_regular,  // entries match the last component, but none is a regular file
    unreachable,  // a directory is missing or unlistable, or the last component is unnameable
  };
  Outcome outcome = Outcome::unreachable;
  // The host path of the file; for missing_last, the resolved directory
  // followed by the last component as the tool spelt it.
  std::string host_path;
  std::string directory = {};  // for missing_last, the resolved directory
};

Resolution resolve(const TextValue& path);

// Looks again, after the file of `created`, a missing_last resolution of
// `path`, was created under host_path: `created` itself when a complete
// listing shows no other entry that matches the last component; found, with
// the host path of another spelling of it that appeared meanwhile; or
// not_regular or unreachable, as `resolve` gives them, leaving the created
// file out.
Resolution recheck_created(const TextValue& path, const Resolution& created);

// The host failure code of a path that resolved to no regular file: "not a
// regular file" when entries match but none is one, "not found" otherwise.
int failure_code(const Resolution& resolution);

}  // namespace BoardPath
