#include "board_path.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>

namespace BoardPath {
namespace {

char fold(char byte) { return (byte >= 'A' && byte <= 'Z') ? static_cast<char>(byte + 32) : byte; }

bool equal_folded(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

// A component holding "/" or NUL can name no host entry.
bool nameable(std::string_view component) {
  return !component.empty() && component.find('/') == std::string_view::npos &&
         component.find('\0') == std::string_view::npos;
}

// How many reads of one directory a listing takes at most, the longest it
// waits for the clock to pass the directory's times, and the moment it waits
// instead when they lie further ahead.
constexpr int kListingReads = 4;
constexpr std::int64_t kLongestWait = 2'100'000'000;  // nanoseconds
constexpr std::int64_t kMoment = 1'000'000;

// The entries of one directory that match a component.
struct Matches {
  bool any = false;
  std::string best;  // the least matching name of the kind needed

  // Takes in the matches of another read: each may be the one a read missed.
  void add(Matches other) {
    any = any || other.any;
    if (!other.best.empty() && (best.empty() || other.best < best)) best = std::move(other.best);
  }
};

// What the reads of one directory showed of the entries matching a component.
struct ReadListing {
  bool listed = false;    // at least one read went through
  bool complete = false;  // the last read was proved complete
  Matches matches;        // of that read when complete, else of every read
};

Matches matches_in_read(const std::string& directory, std::string_view component,
                        Platform::EntryKind needed, std::string_view besides,
                        Platform::DirectoryRead& read) {
  Matches matches;
  auto consider = [&](std::string_view name) {
    if (!equal_folded(name, component) || name == besides) return;
    matches.any = true;
    if (!matches.best.empty() && std::string_view(matches.best) <= name) return;
    if (Platform::entry_kind(Platform::join_path(directory, name)) == needed) {
      matches.best.assign(name);
    }
  };
  read = Platform::read_directory(directory, consider);
  return matches;
}

ReadListing listing_of(const std::string& directory, std::string_view component,
                       Platform::EntryKind needed, std::string_view besides) {
  ReadListing listing;
  for (int reads = 1; reads <= kListingReads; ++reads) {
    Platform::DirectoryRead read;
    Matches matches = matches_in_read(directory, component, needed, besides, read);
    if (!read.read) break;
    listing.listed = true;
    if (read.change == Platform::DirectoryChange::none) {
      listing.complete = true;
      listing.matches = std::move(matches);
      break;
    }
    listing.matches.add(std::move(matches));
    if (read.change == Platform::DirectoryChange::cannot_tell && reads < kListingReads) {
      Platform::pause(read.tells_after <= kLongestWait ? read.tells_after : kMoment);
    }
  }
  return listing;
}

// What a lookup found of one component, and what a whole path resolved to
// (of its last component).
enum class LookupOutcome {
  found,             // an entry of the kind needed (a path: a regular file)
  absent,            // a complete listing shows no entry of any kind that matches
  other_kinds_only,  // entries match, but none is of the kind needed
  unknown,           // neither a listing nor the exact name could tell; for a
                     // path also a directory on the way not found
};

struct Lookup {
  LookupOutcome outcome;
  std::string host_path;
};

// The entry of `directory` that `component` names among those of kind
// `needed`, the entry named `besides` left out. `absent` only when a complete
// listing shows no entry of any kind that matches; `unknown` when the
// directory could not be listed, or stayed unsettled, and neither the
// listing nor the exact name gives an entry of the kind needed.
Lookup look_up(const std::string& directory, std::string_view component, Platform::EntryKind needed,
               std::string_view besides = {}) {
  if (!nameable(component)) return {LookupOutcome::unknown, {}};
  ReadListing listing = listing_of(directory, component, needed, besides);
  if (listing.listed && !listing.matches.best.empty()) {
    return {LookupOutcome::found, Platform::join_path(directory, listing.matches.best)};
  }
  if (listing.complete) {
    return {listing.matches.any ? LookupOutcome::other_kinds_only : LookupOutcome::absent, {}};
  }
  if (component != besides) {
    std::string exact = Platform::join_path(directory, component);
    if (Platform::entry_kind(exact) == needed) return {LookupOutcome::found, exact};
  }
  return {LookupOutcome::unknown, {}};
}

struct Resolution {
  LookupOutcome outcome = LookupOutcome::unknown;
  // The host path of the file; when absent, the resolved directory followed
  // by the last component as the tool spelt it.
  std::string host_path;
  std::string directory = {};  // when absent, the resolved directory
};

Resolution resolve(const TextValue& path) {
  std::string_view rest = path.view();
  std::string directory;
  for (;;) {
    std::size_t separator = rest.find('\\');
    std::string_view component = rest.substr(0, separator);
    if (separator != std::string_view::npos) {
      Lookup lookup = look_up(directory, component, Platform::EntryKind::directory);
      if (lookup.outcome != LookupOutcome::found) return {LookupOutcome::unknown, {}};
      directory = std::move(lookup.host_path);
      rest.remove_prefix(separator + 1);
      continue;
    }
    Lookup lookup = look_up(directory, component, Platform::EntryKind::regular);
    if (lookup.outcome == LookupOutcome::absent) {
      return {LookupOutcome::absent, Platform::join_path(directory, component), directory};
    }
    return {lookup.outcome, std::move(lookup.host_path)};
  }
}

// The host failure code of a path that resolved to no regular file.
Platform::Handle failure_code(const Resolution& resolution) {
  return resolution.outcome == LookupOutcome::other_kinds_only ? Platform::not_regular_code()
                                                               : Platform::missing_code();
}

// The file just created under the tool's spelling, as `created` resolved
// it, or the other spelling of its name that appeared meanwhile.
Platform::Handle keep_created_or_give_way(const TextValue& path, const Resolution& created,
                                          Platform::Handle handle) {
  // Behind the last backslash, or the whole path when it holds none.
  std::string_view component = path.view().substr(path.view().rfind('\\') + 1);
  Lookup lookup = look_up(created.directory, component, Platform::EntryKind::regular, component);
  if (lookup.outcome == LookupOutcome::absent) return handle;
  // Kept when another program has filled it or put something in its place.
  Platform::remove_created(handle, created.host_path);
  Resolution again = {lookup.outcome, lookup.host_path};
  if (again.outcome == LookupOutcome::found) {
    return Platform::open_for_reading(again.host_path);
  }
  return failure_code(again);
}

}  // namespace

bool names_file(const TextValue& path) { return resolve(path).outcome == LookupOutcome::found; }

Platform::Handle open(const TextValue& path, WhenMissing when_missing) {
  Resolution resolution = resolve(path);
  if (resolution.outcome == LookupOutcome::found) {
    return Platform::open_for_reading(resolution.host_path);
  }
  if (resolution.outcome != LookupOutcome::absent || when_missing == WhenMissing::fail) {
    return failure_code(resolution);
  }
  Platform::Handle handle = Platform::create_new(resolution.host_path);
  // The tool's own spelling appeared since the listing: the board's file.
  if (handle == Platform::exists_code()) return Platform::open_for_reading(resolution.host_path);
  if (handle < 0) return handle;
  return keep_created_or_give_way(path, resolution, handle);
}

namespace {

// One component's step of a report: every matching name that any read of
// the directory saw (of the proved read alone, when one was proved), by the
// same reads and waits as a lookup.
Step step_of(const std::string& directory, std::string_view component, Platform::EntryKind needed) {
  Step step{std::string(component), directory, Listing::unlistable, {}, {}};
  std::vector<std::string> names;
  bool listed = false;
  bool complete = false;
  for (int reads = 1; reads <= kListingReads; ++reads) {
    std::vector<std::string> seen;
    auto consider = [&](std::string_view name) {
      if (equal_folded(name, component)) seen.emplace_back(name);
    };
    Platform::DirectoryRead read = Platform::read_directory(directory, consider);
    if (!read.read) break;
    listed = true;
    if (read.change == Platform::DirectoryChange::none) {
      complete = true;
      names = std::move(seen);
      break;
    }
    names.insert(names.end(), seen.begin(), seen.end());
    if (read.change == Platform::DirectoryChange::cannot_tell && reads < kListingReads) {
      Platform::pause(read.tells_after <= kLongestWait ? read.tells_after : kMoment);
    }
  }
  step.listing = complete ? Listing::listed : listed ? Listing::unsettled : Listing::unlistable;
  if (!complete && names.empty() && nameable(component) &&
      Platform::entry_kind(Platform::join_path(directory, component)) !=
          Platform::EntryKind::missing) {
    names.emplace_back(component);
  }
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  for (std::string& name : names) {
    Platform::EntryKind kind = Platform::entry_kind(Platform::join_path(directory, name));
    if (kind == needed && step.serving.empty()) step.serving = name;
    step.matches.push_back({std::move(name), kind});
  }
  return step;
}

}  // namespace

Report report(const TextValue& path) {
  Report result;
  std::string_view rest = path.view();
  std::string directory;
  for (;;) {
    std::size_t separator = rest.find('\\');
    std::string_view component = rest.substr(0, separator);
    bool last = separator == std::string_view::npos;
    result.steps.push_back(
        step_of(directory, component,
                last ? Platform::EntryKind::regular : Platform::EntryKind::directory));
    const Step& step = result.steps.back();
    if (!last) {
      if (step.serving.empty()) return result;
      directory = Platform::join_path(directory, step.serving);
      rest.remove_prefix(separator + 1);
      continue;
    }
    if (!step.serving.empty()) {
      result.outcome = Outcome::found;
      result.host_path = Platform::join_path(directory, step.serving);
    } else if (step.listing == Listing::listed && step.matches.empty()) {
      result.outcome = Outcome::absent;
      result.host_path = Platform::join_path(directory, component);
    } else if (!step.matches.empty()) {
      result.outcome = Outcome::other_kinds_only;
    }
    return result;
  }
}

}  // namespace BoardPath
