// Maps a board path, as the tools write it ("messages\1.MES"), onto the host
// file system. The path is split at each backslash and resolved from the
// working directory; "/" is not a separator. Each component names the entry
// of exactly that name when there is one, otherwise the first, in byte order
// of names, of the entries equal to it under ASCII case folding. Every
// component but the last must be a directory (symbolic links followed).
#pragma once

#include <string>

#include "text_value.h"

namespace BoardPath {

struct Resolution {
  enum class Outcome {
    found,         // the last component names an entry (possibly a dangling link)
    missing_last,  // every directory resolved, no entry matches the last component
    unreachable,   // a directory component is missing or is not a directory
  };
  Outcome outcome = Outcome::unreachable;
  // The host path of the entry; for missing_last, the resolved directory
  // followed by the last component as the tool spelt it.
  std::string host_path;
};

Resolution resolve(const TextValue& path);

}  // namespace BoardPath
