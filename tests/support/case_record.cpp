#include "case_record.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>

#include "host.h"

namespace CaseRecord {
namespace {

namespace fs = std::filesystem;

// A board holding a larger file (a sparse one of gigabytes) is not copied:
// a copy would write out its holes.
constexpr std::uintmax_t kLargestKeptFile = 16 * 1024 * 1024;

bool plain_board(const fs::path& root) {
  std::error_code failure;
  for (auto it = fs::recursive_directory_iterator(root, failure);
       it != fs::recursive_directory_iterator(); it.increment(failure)) {
    if (failure) return false;
    // Looks at the entry itself, so that a link is refused below instead of being judged by its
    // target.
    fs::file_status status = it->symlink_status();
    fs::perms needed = fs::perms::owner_read | fs::perms::owner_write;
    if (status.type() == fs::file_type::directory) {
      needed |= fs::perms::owner_exec;
    } else if (status.type() != fs::file_type::regular ||
               it->file_size(failure) > kLargestKeptFile) {
      // A size that cannot be read ends here too, because file_size() then returns the largest
      // value of its type.
      return false;
    }
    if ((status.permissions() & needed) != needed) return false;
  }
  // A failed increment() leaves the end iterator, which stops the loop like a finished walk; the
  // error code tells the two apart.
  return !failure;
}

// The next case name of the running test: Suite.Test.1, Suite.Test.2, ...,
// with the "/" of a parameterised test's name made "-".
std::string case_name() {
  static std::map<std::string, int> counts;
  const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
  std::string name = test == nullptr ? std::string("outside-a-test")
                                     : std::string(test->test_suite_name()) + "." + test->name();
  // A slash would split the case name into nested directories: Rows/Tools.Runs/0 becomes
  // Rows-Tools.Runs-0.
  std::replace(name.begin(), name.end(), '/', '-');
  return name + "." + std::to_string(++counts[name]);
}

// The NotKept objects alive.
int not_kept = 0;

}  // namespace

NotKept::NotKept() { ++not_kept; }
NotKept::~NotKept() { --not_kept; }

bool keeping() {
  const char* cases = std::getenv("BOARDTOOLS_CASE_DIRECTORY");
  return cases != nullptr && *cases != '\0';
}

void keep(std::string_view tool, const std::string& directory, std::string_view input,
          const std::vector<std::string>& arguments) {
  if (!keeping() || not_kept > 0) return;
  const char* cases = std::getenv("BOARDTOOLS_CASE_DIRECTORY");
  if (cases == nullptr || *cases == '\0' || !plain_board(directory)) return;
  fs::path kept = fs::path(cases) / case_name();
  fs::create_directories(kept);
  fs::copy(directory, kept / "board", fs::copy_options::recursive);
  Host::write_file((kept / "tool").string(), tool);
  Host::write_file((kept / "input").string(), input);
  std::string ended;  // each argument ended by a NUL byte
  for (const std::string& argument : arguments) ended += argument + '\0';
  Host::write_file((kept / "arguments").string(), ended);
}

}  // namespace CaseRecord
