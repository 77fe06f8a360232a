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

// A component holding "/" or NUL can name no host entry; "." and ".." name
// what they name on every system.
bool nameable(std::string_view component) {
  return !component.empty() && component.find('/') == std::string_view::npos &&
         component.find('\0') == std::string_view::npos;
}

struct FoldedSearch {
  std::string_view wanted;
  std::string best;
  bool found = false;
};

void consider(const char* name, void* context) {
  auto* search = static_cast<FoldedSearch*>(context);
  std::string_view candidate(name);
  if (!equal_folded(candidate, search->wanted)) return;
  if (!search->found || candidate < std::string_view(search->best)) {
    search->best.assign(candidate);
    search->found = true;
  }
}

std::string joined(const std::string& directory, std::string_view name) {
  std::string result = directory;
  if (!result.empty()) result += '/';
  result += name;
  return result;
}

// The host path of `component` inside `directory`, or "" when no entry matches.
std::string match(const std::string& directory, std::string_view component) {
  if (!nameable(component)) return std::string();
  std::string exact = joined(directory, component);
  if (Platform::entry_present(exact)) return exact;
  FoldedSearch search{component, {}, false};
  if (!Platform::list_directory(directory, consider, &search) || !search.found) {
    return std::string();
  }
  return joined(directory, search.best);
}

}  // namespace

Resolution resolve(const TextValue& path) {
  std::string_view rest = path.view();
  std::string directory;
  for (;;) {
    std::size_t separator = rest.find('\\');
    std::string_view component = rest.substr(0, separator);
    std::string host = match(directory, component);
    if (separator == std::string_view::npos) {
      if (!nameable(component)) return {Resolution::Outcome::unreachable, std::string()};
      if (host.empty()) return {Resolution::Outcome::missing_last, joined(directory, component)};
      return {Resolution::Outcome::found, host};
    }
    if (host.empty() || Platform::entry_kind(host) != Platform::EntryKind::directory) {
      return {Resolution::Outcome::unreachable, std::string()};
    }
    directory = std::move(host);
    rest.remove_prefix(separator + 1);
  }
}

}  // namespace BoardPath
