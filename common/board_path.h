// Maps a board path, as the tools write it ("messages\1.MES"), onto the host
// file system. The path is split at each backslash and resolved from the
// working directory; "/" is not a separator. Each component names the first,
// in byte order of names, of the directory's entries equal to it when ASCII
// letters are compared without regard to case, among those of the kind the
// path needs there: a directory (symbolic links followed) for every component
// but the last, a regular file (links followed) for the last. So two spellings
// of one directory always reach the same directory. A directory that cannot
// be listed serves only an entry of exactly the component's name.
#pragma once

#include <string>

#include "text_value.h"

namespace BoardPath {

struct Resolution {
  enum class Outcome {
    found,         // the last component names a regular file
    missing_last,  // the last directory was listed whole and nothing matches the last component
    not_regular,   // entries match the last component, but none is a regular file
    unreachable,   // a directory is missing or unlistable, or the last component is unnameable
  };
  Outcome outcome = Outcome::unreachable;
  // The host path of the file; for missing_last, the resolved directory
  // followed by the last component as the tool spelt it.
  std::string host_path;
};

Resolution resolve(const TextValue& path);

// The host failure code of a path that resolved to no regular file: "not a
// regular file" when entries match but none is one, "not found" otherwise.
int failure_code(const Resolution& resolution);

}  // namespace BoardPath
