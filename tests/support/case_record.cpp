#include "case_record.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

namespace CaseRecord {
namespace {

namespace fs = std::filesystem;

bool plain_board(const fs::path& root) {
  std::error_code failure;
  for (auto it = fs::recursive_directory_iterator(root, failure);
       it != fs::recursive_directory_iterator(); it.increment(failure)) {
    if (failure) return false;
    fs::file_status status = it->symlink_status();
    fs::perms needed = fs::perms::owner_read | fs::perms::owner_write;
    if (status.type() == fs::file_type::directory) {
      needed |= fs::perms::owner_exec;
    } else if (status.type() != fs::file_type::regular) {
      return false;
    }
    if ((status.permissions() & needed) != needed) return false;
  }
  return !failure;
}

void write_file(const fs::path& path, std::string_view content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

// The next case name of the running test: Suite.Test.1, Suite.Test.2, ...
std::string case_name() {
  static std::map<std::string, int> counts;
  const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
  std::string name = test == nullptr ? std::string("outside-a-test")
                                     : std::string(test->test_suite_name()) + "." + test->name();
  return name + "." + std::to_string(++counts[name]);
}

}  // namespace

void keep(const std::string& tool, const std::string& directory, std::string_view input,
          const ToolRun::Options& options) {
  const char* cases = std::getenv("BOARDTOOLS_CASE_DIRECTORY");
  if (cases == nullptr || *cases == '\0') return;
  if (options.input != ToolRun::Input::bytes || options.output != ToolRun::Output::captured ||
      options.unprivileged || !plain_board(directory)) {
    return;
  }
  fs::path kept = fs::path(cases) / case_name();
  fs::create_directories(kept);
  fs::copy(directory, kept / "board", fs::copy_options::recursive);
  write_file(kept / "tool", fs::path(tool).filename().string());
  write_file(kept / "input", input);
}

}  // namespace CaseRecord
