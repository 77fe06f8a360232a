#include "board_path.h"

#include <algorithm>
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

// How many reads of one directory a lookup takes at most.
constexpr int kListingReads = 4;
constexpr std::int64_t kNanosecondsPerSecond = 1'000'000'000;

// The granularity a file system keeps a stamp to, as the stamp's trailing
// decimal zeros show it; whole seconds may come from one that keeps two (FAT).
std::int64_t granularity(std::int64_t stamp) {
  std::int64_t fraction =
      ((stamp % kNanosecondsPerSecond) + kNanosecondsPerSecond) % kNanosecondsPerSecond;
  if (fraction == 0) return 2 * kNanosecondsPerSecond;
  std::int64_t result = 1;
  for (; fraction % 10 == 0; fraction /= 10) result *= 10;
  return result;
}

std::int64_t granularity(const Platform::DirectoryStamps& stamps) {
  return std::max(granularity(stamps.changed), granularity(stamps.modified));
}

}  // namespace

std::int64_t proof_granularity(const Platform::DirectoryStamps& stamps) {
  return std::max(granularity(stamps), kLeastGranularityWithoutWatch);
}

namespace {

// When a directory's stamps were first seen as they stand: a change made one
// granularity after that moment, by whatever clock the file system stamps
// with, shows in them.
struct FirstSight {
  bool seen = false;
  Platform::DirectoryStamps stamps;
  std::int64_t at = 0;

  // Takes the latest examination of a read, unless it shows the stamps
  // already seen.
  void take(const Platform::DirectoryRead& read) {
    const Platform::Examination& latest = read.after.done ? read.after : read.before;
    if (!latest.done || (seen && stamps == latest.stamps)) return;
    *this = {true, latest.stamps, latest.at};
  }
  // From when a listing proves a name absent, with no watch as proof.
  std::int64_t proves_from() const { return at + proof_granularity(stamps); }
};

// Whether a watched read shows every entry the directory held meanwhile.
// Right after a create, where the watch is no proof, a steady read is taken
// at its word: the read that proved the name absent a moment before covers
// the time up to the create, and a second wait for the stamps would double
// the cost of every create on a file server.
bool proved(const Platform::DirectoryRead& read, const FirstSight& sight, bool after_create) {
  bool steady = read.before.done && read.after.done && read.before.stamps == read.after.stamps &&
                read.path_names_it;
  if (!steady) return false;
  switch (read.watch) {
    case Platform::Watch::quiet:
      return true;
    case Platform::Watch::blind:
    case Platform::Watch::refused:
      return after_create || (sight.seen && sight.stamps == read.before.stamps &&
                              read.before.at >= sight.proves_from());
    default:
      return false;
  }
}

// What a lookup is for.
enum class Purpose {
  // The opener's: only the kind of the entry that serves is told, and
  // absence takes a proof of its own.
  opening,
  // The report's: the kind of every match is told, and a proof of absence
  // made earlier in the run serves every name missing from that directory.
  reporting,
};

// One component looked up in one directory.
struct Search {
  const Bytes& directory;
  std::string_view component = {};
  Platform::EntryKind needed = Platform::EntryKind::regular;
  std::string_view left_out = {};  // a name that matches nothing (the file just created)
  Platform::DirectoryHandle held = Platform::kNoDirectory;  // listed instead of the path
  bool after_create = false;  // the read after a create: the first read is already watched
  Purpose purpose = Purpose::opening;
};

struct Found {
  Step step;
  Bytes serving_path;               // the host path of the entry that serves
  Platform::FileIdentity identity;  // of the entry that serves, as it was found
  bool proved = false;              // a proved read shows the matches; none serves
  Platform::DirectoryHandle held = Platform::kNoDirectory;  // the proved read's directory
};

// The entries of one read that match, in byte order, without duplicates.
List<Match> matching(const List<Bytes>& names, const Search& search) {
  List<Match> result;
  for (const Bytes& name : names) {
    if (equal_folded(name, search.component) && name != search.left_out) {
      result.push_back({name, Platform::EntryKind::missing});
    }
  }
  auto by_name = [](const Match& a, const Match& b) { return a.name < b.name; };
  std::sort(result.begin(), result.end(), by_name);
  auto same_name = [](const Match& a, const Match& b) { return a.name == b.name; };
  result.erase(std::unique(result.begin(), result.end(), same_name), result.end());
  return result;
}

// Adds to `seen` the entries of `matches` it does not hold yet, in byte order.
void add_seen(List<Match>& seen, List<Match>&& matches) {
  if (seen.empty()) {
    seen = std::move(matches);
    return;
  }
  for (Match& match : matches) {
    auto* at = std::lower_bound(seen.begin(), seen.end(), match,
                                [](const Match& a, const Match& b) { return a.name < b.name; });
    if (at == seen.end() || at->name != match.name) seen.insert(at, std::move(match));
  }
}

// Serves the least of `matches` whose entry is of the kind needed, if any.
void serve_least_of_kind(Found& found, const List<Match>& matches, const Search& search) {
  found.step.serving.clear();
  for (const Match& match : matches) {
    Bytes path = Platform::join_path(search.directory, match.name);
    Platform::EntryStatus status = Platform::entry_status(path);
    if (status.kind == search.needed) {
      found.step.serving = match.name;
      found.serving_path = std::move(path);
      found.identity = status.identity;
      return;
    }
  }
}

// Takes in the names of one read of a lookup, `complete` when the read is
// proved complete. True when it ends the lookup: an entry of the kind needed
// that it shows serves, or it is proved complete.
bool take_names(Found& found, const Search& search, const List<Bytes>& names, bool complete) {
  List<Match> matches = matching(names, search);
  serve_least_of_kind(found, matches, search);
  bool ends = !found.step.serving.empty() || complete;
  found.step.listing = ends ? Listing::listed : Listing::unsettled;
  found.proved = ends && found.step.serving.empty();
  // A proved read shows the matches there are; what earlier reads saw may
  // be gone.
  if (found.proved) found.step.matches.clear();
  add_seen(found.step.matches, std::move(matches));
  return ends;
}

// What this run has listed: the latest whole read of each directory read by
// its path, and the identity of each file found, as it was first found.
struct Listed {
  Bytes directory;
  List<Bytes> names;
  FirstSight sight;
  bool proved = false;  // the read was proved complete
};

struct RunMemory {
  List<Listed> listings;
  List<std::pair<Bytes, Platform::FileIdentity>> found;
};

// At namespace scope, set up before the run starts: a static of a function
// would take a guard whose runtime support throws on a recursive start.
constinit RunMemory the_run_memory;

RunMemory& run_memory() { return the_run_memory; }

const Listed* listing_of(const Bytes& directory) {
  for (const Listed& listed : run_memory().listings) {
    if (listed.directory == directory) return &listed;
  }
  return nullptr;
}

void remember_listing(const Bytes& directory, List<Bytes>&& names, const FirstSight& sight,
                      bool proved) {
  List<Listed>& listings = run_memory().listings;
  for (Listed& listed : listings) {
    if (listed.directory == directory) {
      listed.names = std::move(names);
      listed.sight = sight;
      listed.proved = proved;
      return;
    }
  }
  listings.push_back({directory, std::move(names), sight, proved});
}

// The identity `host_path` had when the run first found a file there, if it did.
const Platform::FileIdentity* first_found(const Bytes& host_path) {
  for (const auto& [path, identity] : run_memory().found) {
    if (path == host_path) return &identity;
  }
  return nullptr;
}

void remember_found(const Bytes& host_path, Platform::FileIdentity identity) {
  for (auto& [path, known] : run_memory().found) {
    if (path == host_path) {
      known = identity;
      return;
    }
  }
  run_memory().found.emplace_back(host_path, identity);
}

// With no listing that settles it, only the exact name can serve.
void settle(Found& found, const Search& search) {
  if (found.step.serving.empty() && !found.proved && search.component != search.left_out) {
    Bytes exact = Platform::join_path(search.directory, search.component);
    Platform::EntryStatus status = Platform::entry_status(exact);
    if (status.kind == search.needed) {
      found.step.serving = found.step.component;
      found.serving_path = std::move(exact);
      found.identity = status.identity;
    }
  }
  if (search.purpose == Purpose::reporting) {
    for (Match& match : found.step.matches) {
      match.kind = Platform::entry_kind(Platform::join_path(search.directory, match.name));
    }
  }
}

bool no_proof(Platform::Watch watch) {
  return watch == Platform::Watch::blind || watch == Platform::Watch::refused;
}

// Takes in the run's listing of the directory searched, if it has one, as
// the lookup's first read. Returns the number of the read the lookup takes
// next: 1 with no such listing, 2 after it, beyond the last when it ended the
// lookup.
int take_run_listing(Found& found, const Search& search, FirstSight& sight) {
  const Listed* listed = listing_of(search.directory);
  if (listed == nullptr) return 1;
  sight = listed->sight;
  bool proof = search.purpose == Purpose::reporting && listed->proved;
  return take_names(found, search, listed->names, proof) ? kListingReads + 1 : 2;
}

// A lookup reads the directory once without a watch, unless the run has
// listed it already, and an entry of the kind needed that a read shows
// serves at once. Only while none does is a read taken under proof, at most
// kListingReads in all (the run's listing counting as the first): a watched
// read whose watch saw nothing, with the directory steady, or where the
// watch is no proof, a steady read begun one granularity after its stamps
// were first seen.
Found look_up(const Search& search) {
  Found found;
  found.step.component = Bytes(search.component);
  found.step.directory = search.directory;
  found.step.listing = Listing::unlistable;
  if (!nameable(search.component)) return found;
  FirstSight sight;
  bool watch_no_proof = false;  // as the latest watched read found it
  const bool by_path = search.held == Platform::kNoDirectory && !search.after_create;
  int reads = by_path ? take_run_listing(found, search, sight) : 1;
  for (; reads <= kListingReads; ++reads) {
    bool watched = search.after_create || reads > 1;
    if (watched && watch_no_proof && sight.seen) {
      std::int64_t wait = sight.proves_from() - Platform::monotonic_clock();
      if (wait > 0) Platform::pause(wait);
    }
    Platform::DirectoryRead read = Platform::read_directory(
        search.directory, watched ? Platform::ReadKind::watched : Platform::ReadKind::plain,
        search.held);
    if (!read.listed) break;
    bool complete = watched && proved(read, sight, search.after_create);
    bool done = take_names(found, search, read.names, complete);
    if (found.proved) found.held = std::exchange(read.directory, Platform::kNoDirectory);
    Platform::release_directory(read.directory);
    if (watched) watch_no_proof = no_proof(read.watch);
    sight.take(read);
    if (by_path) remember_listing(search.directory, std::move(read.names), sight, complete);
    if (done) break;
  }
  settle(found, search);
  return found;
}

struct Resolution {
  Report report;
  Platform::DirectoryHandle held = Platform::kNoDirectory;  // when absent
  Platform::FileIdentity identity;                          // when found
};

Resolution resolve(const TextValue& path, Purpose purpose) {
  Resolution resolution;
  Report& report = resolution.report;
  constexpr std::size_t kUsualComponents = 4;
  report.steps.reserve(kUsualComponents);
  std::string_view rest = path.view();
  Bytes directory;
  for (;;) {
    std::size_t separator = rest.find('\\');
    bool last = separator == std::string_view::npos;
    Search search{directory};
    search.component = slice(rest, 0, separator);
    search.needed = last ? Platform::EntryKind::regular : Platform::EntryKind::directory;
    search.purpose = purpose;
    Found found = look_up(search);
    report.steps.push_back(std::move(found.step));
    const Step& step = report.steps.back();
    if (!step.serving.empty()) {
      directory = std::move(found.serving_path);
      if (last) {
        report.outcome = Outcome::found;
        report.host_path = std::move(directory);
        resolution.identity = found.identity;
        if (first_found(report.host_path) == nullptr) {
          remember_found(report.host_path, found.identity);
        }
        return resolution;
      }
      rest.remove_prefix(separator + 1);
      continue;
    }
    if (last && found.proved) {
      report.outcome = step.matches.empty() ? Outcome::absent : Outcome::other_kinds_only;
      if (report.outcome == Outcome::absent) {
        report.host_path = Platform::join_path(directory, step.component);
        resolution.held = found.held;
        return resolution;
      }
    }
    Platform::release_directory(found.held);
    return resolution;
  }
}

// The host failure code of a path that resolved to no regular file.
Platform::Handle failure_code(Outcome outcome) {
  return outcome == Outcome::other_kinds_only ? Platform::not_regular_code()
                                              : Platform::missing_code();
}

// The file just created under the tool's spelling in the directory that was
// listed, or the other spelling of its name that appeared there meanwhile.
Platform::Handle keep_created_or_give_way(const Report& report, Platform::DirectoryHandle held,
                                          Platform::Handle handle) {
  const Step& step = report.steps.back();
  Search search{step.directory};
  search.component = step.component;
  search.needed = Platform::EntryKind::regular;
  search.left_out = step.component;
  search.held = held;
  search.after_create = true;
  Found again = look_up(search);
  if (again.proved && again.step.matches.empty()) {
    Platform::release_directory(again.held);
    return handle;
  }
  Platform::release_directory(again.held);
  // Kept when another program has filled it or put something in its place.
  Platform::remove_created(handle, step.directory, held, step.component);
  if (!again.step.serving.empty()) return Platform::open_for_reading(again.serving_path);
  return failure_code(again.proved ? Outcome::other_kinds_only : Outcome::unknown);
}

// The file found at `host_path`, opened by that path, if it is still the
// file the run first found there; else a failure code.
Platform::Handle open_found(const Bytes& host_path) {
  Platform::FileIdentity opened;
  Platform::Handle handle = Platform::open_for_reading(host_path, opened);
  const Platform::FileIdentity* first = first_found(host_path);
  if (handle < 0 || first == nullptr || *first == Platform::FileIdentity{}) return handle;
  if (opened == *first || opened == Platform::FileIdentity{}) return handle;
  Platform::close(handle);
  return Platform::missing_code();
}

}  // namespace

void forget_listings() {
  run_memory().listings.clear();
  run_memory().found.clear();
}

const List<Bytes>* listed_names(const Bytes& directory) {
  const Listed* listed = listing_of(directory);
  return listed == nullptr ? nullptr : &listed->names;
}

Report report(const TextValue& path) {
  Resolution resolution = resolve(path, Purpose::reporting);
  Platform::release_directory(resolution.held);
  return resolution.report;
}

bool names_file(const TextValue& path) {
  Resolution resolution = resolve(path, Purpose::opening);
  Platform::release_directory(resolution.held);
  return resolution.report.outcome == Outcome::found;
}

Platform::Handle open(const TextValue& path, WhenMissing when_missing) {
  Resolution resolution = resolve(path, Purpose::opening);
  if (resolution.report.outcome == Outcome::found) {
    Platform::Handle handle = open_found(resolution.report.host_path);
    if (handle >= 0) return handle;
    // The board changed since the run's listings showed the file: the path
    // is looked up again from the top, each directory read afresh.
    run_memory().listings.clear();
    resolution = resolve(path, Purpose::opening);
    if (resolution.report.outcome == Outcome::found) {
      remember_found(resolution.report.host_path, resolution.identity);
      return Platform::open_for_reading(resolution.report.host_path);
    }
  }
  const Report& report = resolution.report;
  if (report.outcome != Outcome::absent || when_missing == WhenMissing::fail) {
    Platform::release_directory(resolution.held);
    return failure_code(report.outcome);
  }
  const Step& step = report.steps.back();
  Platform::Handle handle = Platform::create_new(step.directory, resolution.held, step.component);
  // The tool's own spelling appeared since the listing: the board's file.
  if (handle == Platform::exists_code()) {
    handle = Platform::open_for_reading(report.host_path);
  } else if (handle >= 0) {
    handle = keep_created_or_give_way(report, resolution.held, handle);
  }
  Platform::release_directory(resolution.held);
  return handle;
}

}  // namespace BoardPath
