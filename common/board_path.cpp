#include "board_path.h"

#include <string_view>

#include "platform.h"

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

struct Lookup {
  enum class Outcome { found, absent, other_kinds_only, unknown };
  Outcome outcome;
  std::string host_path;
};

// The entry of `directory` that `component` names among those of kind
// `needed`, the entry named `besides` left out. `absent` only when a complete
// listing shows no entry of any kind that matches; `unknown` when the
// directory could not be listed, or changed while it was, and neither the
// listing nor the exact name gives an entry of the kind needed.
Lookup look_up(const std::string& directory, std::string_view component, Platform::EntryKind needed,
               std::string_view besides = {}) {
  if (!nameable(component)) return {Lookup::Outcome::unknown, {}};
  bool any_match = false;
  std::string best;  // the least matching name of the kind needed so far
  auto consider = [&](std::string_view name) {
    if (!equal_folded(name, component) || name == besides) return;
    any_match = true;
    if (!best.empty() && std::string_view(best) <= name) return;
    if (Platform::entry_kind(Platform::join_path(directory, name)) == needed) best.assign(name);
  };
  Platform::Listing listing = Platform::list_directory(directory, consider);
  if (listing != Platform::Listing::failed && !best.empty()) {
    return {Lookup::Outcome::found, Platform::join_path(directory, best)};
  }
  if (listing == Platform::Listing::complete) {
    return {any_match ? Lookup::Outcome::other_kinds_only : Lookup::Outcome::absent, {}};
  }
  if (component != besides) {
    std::string exact = Platform::join_path(directory, component);
    if (Platform::entry_kind(exact) == needed) return {Lookup::Outcome::found, exact};
  }
  return {Lookup::Outcome::unknown, {}};
}

}  // namespace

Resolution resolve(const TextValue& path) {
  std::string_view rest = path.view();
  std::string directory;
  for (;;) {
    std::size_t separator = rest.find('\\');
    std::string_view component = rest.substr(0, separator);
    if (separator != std::string_view::npos) {
      Lookup lookup = look_up(directory, component, Platform::EntryKind::directory);
      if (lookup.outcome != Lookup::Outcome::found) return {Resolution::Outcome::unreachable, {}};
      directory = std::move(lookup.host_path);
      rest.remove_prefix(separator + 1);
      continue;
    }
    Lookup lookup = look_up(directory, component, Platform::EntryKind::regular);
    switch (lookup.outcome) {
      case Lookup::Outcome::found:
        return {Resolution::Outcome::found, std::move(lookup.host_path)};
      case Lookup::Outcome::absent:
        return {Resolution::Outcome::missing_last, Platform::join_path(directory, component),
                directory};
      case Lookup::Outcome::other_kinds_only:
        return {Resolution::Outcome::not_regular, {}};
      case Lookup::Outcome::unknown:
        break;
    }
    return {Resolution::Outcome::unreachable, {}};
  }
}

Resolution recheck_created(const TextValue& path, const Resolution& created) {
  // Behind the last backslash, or the whole path when it holds none.
  std::string_view component = path.view().substr(path.view().rfind('\\') + 1);
  Lookup lookup = look_up(created.directory, component, Platform::EntryKind::regular, component);
  switch (lookup.outcome) {
    case Lookup::Outcome::found:
      return {Resolution::Outcome::found, std::move(lookup.host_path)};
    case Lookup::Outcome::absent:
      return created;
    case Lookup::Outcome::other_kinds_only:
      return {Resolution::Outcome::not_regular, {}};
    case Lookup::Outcome::unknown:
      break;
  }
  return {Resolution::Outcome::unreachable, {}};
}

int failure_code(const Resolution& resolution) {
  return resolution.outcome == Resolution::Outcome::not_regular ? Platform::not_regular_code()
                                                                : Platform::missing_code();
}

}  // namespace BoardPath
