// read_line over arbitrary standard input. Each input is handed to the reader
// as the contents of a file on standard input; afterwards the line, the bytes
// written to standard output and the read position must be what the rules
// give: the bytes before the first CR or LF (at most 254 of them), the prompt
// and CR LF, and the input read exactly up to and including that line end.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "check.h"
#include "console.h"
#include "text_value.h"

namespace {

constexpr std::string_view kPrompt = "Answer? ";

// An unlinked temporary file, to stand behind one standard stream.
int temporary_file() {
  char name[] = "/tmp/read-line-fuzz-XXXXXX";
  int descriptor = ::mkstemp(name);
  if (descriptor < 0) std::abort();
  ::unlink(name);
  return descriptor;
}

void refill(int descriptor, const std::uint8_t* data, std::size_t size) {
  if (::ftruncate(descriptor, 0) != 0) std::abort();
  if (size != 0 && ::pwrite(descriptor, data, size, 0) != static_cast<ssize_t>(size)) std::abort();
  if (::lseek(descriptor, 0, SEEK_SET) != 0) std::abort();
}

std::string contents(int descriptor) {
  std::string all;
  char buffer[512];
  off_t offset = 0;
  for (;;) {
    ssize_t got = ::pread(descriptor, buffer, sizeof buffer, offset);
    if (got <= 0) break;
    all.append(buffer, static_cast<std::size_t>(got));
    offset += got;
  }
  return all;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // libFuzzer reports on standard error, so both of these are free to take.
  if (::dup2(temporary_file(), STDIN_FILENO) < 0) std::abort();
  if (::dup2(temporary_file(), STDOUT_FILENO) < 0) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  refill(STDIN_FILENO, data, size);
  refill(STDOUT_FILENO, nullptr, 0);

  TextValue line = Console::read_line(TextValue(kPrompt));

  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::size_t line_end = input.find_first_of("\r\n");
  std::string_view before_end = input.substr(0, line_end);
  std::size_t consumed = line_end == std::string_view::npos ? size : line_end + 1;
  FUZZ_CHECK(line.view() == before_end.substr(0, Console::kMaxLineLength));
  FUZZ_CHECK(contents(STDOUT_FILENO) == std::string(kPrompt) + "\r\n");
  FUZZ_CHECK(::lseek(STDIN_FILENO, 0, SEEK_CUR) == static_cast<off_t>(consumed));
  return 0;
}
