// at_end and next_line over arbitrary file contents, walked as dirshow walks
// its list: at_end before every line. Each answer, each status and the read
// position after each call are compared with a model written from the rules:
// a line ends at CR or CR LF, the byte 0x1A ends the data unconsumed, a line
// gives at most its first 32767 bytes, and each line with its line end
// advances the position by exactly its length in the file.
//
// The first byte of an input is a control byte: from 0xF0 up, the rest is
// repeated to a file of 32 KiB to 47 KiB, just beyond the longest text
// value, so that lines longer than any text value turn up; below it, the rest
// is the file as it is.
//
// The list is opened through the library as a real, empty file on disk, and
// its contents are then served from memory: this executable is linked with
// read and lseek wrapped, and the calls on the list's descriptor read and
// move over the input's bytes as the host does for a regular file. So an
// input costs no file write and no system call per line, and the checks see
// every call the reader makes.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "check.h"
#include "file_table.h"
#include "record_file.h"
#include "text_file.h"

namespace {

constexpr std::int16_t kFile = 1;
constexpr char kCarriageReturn = '\r';
constexpr char kLineFeed = '\n';
constexpr char kEndOfFile = '\x1a';
constexpr std::size_t kLongestTextValue = TextValue::kMaxLength;

struct ModelLine {
  std::string_view text;  // before it is cut to the longest text value
  std::size_t next;       // position behind the line end
  bool short_read;
};

// The model and the memory file are the harness, not code under test: they
// are left out of the coverage that steers the fuzzer, so that a long file
// costs the comparison hooks of the reader's own scan alone.
#define OUTSIDE_COVERAGE __attribute__((no_sanitize("coverage")))

OUTSIDE_COVERAGE bool end_of_data(std::string_view file, std::size_t at) {
  return at >= file.size() || file[at] == kEndOfFile;
}

OUTSIDE_COVERAGE ModelLine model_line(std::string_view file, std::size_t from) {
  std::size_t at = from;
  while (!end_of_data(file, at) && file[at] != kCarriageReturn) ++at;
  if (end_of_data(file, at)) return {file.substr(from, at - from), at, true};
  std::size_t next = at + 1;
  bool short_read = end_of_data(file, next);
  if (!short_read && file[next] == kLineFeed) ++next;
  return {file.substr(from, at - from), next, short_read};
}

OUTSIDE_COVERAGE std::string file_contents(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return {};
  std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
  if (data[0] < 0xF0 || rest.empty()) return rest;
  std::size_t wanted = kLongestTextValue + 1 + static_cast<std::size_t>(data[0] - 0xF0) * 1024;
  std::string stretched;
  while (stretched.size() < wanted) stretched += rest;
  return stretched;
}

// The list's contents and read position, served in place of the host's for
// the descriptor `handle` while it is not negative.
struct MemoryFile {
  int handle = -1;
  std::string_view bytes;
  std::size_t position = 0;
};
MemoryFile list;

// Where the read position of the open list stands; the library's slot must
// hold the descriptor that is served.
std::size_t read_position() {
  FUZZ_CHECK(FileTable::slot(kFile)->handle == list.handle);
  return list.position;
}

// The board directory of the runs, and the working directory to return to,
// so that libFuzzer's own relative paths keep their meaning between runs.
int board_directory = -1;
int fuzzer_directory = -1;
char board_path[] = "/tmp/text-file-fuzz-XXXXXX";

void remove_board() {
  std::string list_path = std::string(board_path) + "/areas/farea1.bbs";
  ::unlink(list_path.c_str());
  ::rmdir((std::string(board_path) + "/areas").c_str());
  ::rmdir(board_path);
}

}  // namespace

extern "C" {
ssize_t __real_read(int handle, void* buffer, size_t count);
off_t __real_lseek(int handle, off_t offset, int whence);
off_t __real_lseek64(int handle, off_t offset, int whence);
ssize_t __wrap_read(int handle, void* buffer, size_t count);
off_t __wrap_lseek(int handle, off_t offset, int whence);
off_t __wrap_lseek64(int handle, off_t offset, int whence);
}

OUTSIDE_COVERAGE ssize_t __wrap_read(int handle, void* buffer, size_t count) {
  if (handle != list.handle || list.handle < 0) return __real_read(handle, buffer, count);
  std::size_t available = list.position < list.bytes.size() ? list.bytes.size() - list.position : 0;
  std::size_t taken = count < available ? count : available;
  if (taken != 0) std::memcpy(buffer, list.bytes.data() + list.position, taken);
  list.position += taken;
  return static_cast<ssize_t>(taken);
}

namespace {
// lseek over the memory file: a position before the start is refused with
// EINVAL and leaves the position; one beyond the end is taken.
OUTSIDE_COVERAGE off_t memory_seek(off_t offset, int whence) {
  off_t base = 0;
  if (whence == SEEK_CUR) {
    base = static_cast<off_t>(list.position);
  } else if (whence == SEEK_END) {
    base = static_cast<off_t>(list.bytes.size());
  } else if (whence != SEEK_SET) {
    errno = EINVAL;
    return -1;
  }
  if (offset < -base) {
    errno = EINVAL;
    return -1;
  }
  list.position = static_cast<std::size_t>(base + offset);
  return base + offset;
}
}  // namespace

OUTSIDE_COVERAGE off_t __wrap_lseek(int handle, off_t offset, int whence) {
  if (handle != list.handle || list.handle < 0) return __real_lseek(handle, offset, whence);
  return memory_seek(offset, whence);
}

OUTSIDE_COVERAGE off_t __wrap_lseek64(int handle, off_t offset, int whence) {
  if (handle != list.handle || list.handle < 0) return __real_lseek64(handle, offset, whence);
  return memory_seek(offset, whence);
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (::mkdtemp(board_path) == nullptr) std::abort();
  std::atexit(remove_board);
  std::string areas = std::string(board_path) + "/areas";
  if (::mkdir(areas.c_str(), 0755) != 0) std::abort();
  int empty_list = ::open((areas + "/farea1.bbs").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
  if (empty_list < 0 || ::close(empty_list) != 0) std::abort();
  board_directory = ::open(board_path, O_RDONLY | O_DIRECTORY);
  fuzzer_directory = ::open(".", O_RDONLY | O_DIRECTORY);
  if (board_directory < 0 || fuzzer_directory < 0) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string file = file_contents(data, size);
  // The list is opened through the library once, by the first input, and
  // each input then reads it from its start: the reader keeps no state of
  // its own between calls, so a fresh open would change nothing it reads.
  if (list.handle < 0) {
    if (::fchdir(board_directory) != 0) std::abort();
    TextFile::open_for_reading("AREAS\\FArea1.BBS", kFile);
    FUZZ_CHECK(RecordFile::file_error_status() == 0);
    if (::fchdir(fuzzer_directory) != 0) std::abort();
    list.handle = static_cast<int>(FileTable::slot(kFile)->handle);
  }
  list.bytes = file;
  list.position = 0;
  std::size_t position = 0;
  for (int line_number = 1;; ++line_number) {
    bool model_at_end = end_of_data(file, position);
    bool at_end = TextFile::at_end(kFile);
    FUZZ_CHECK(at_end == model_at_end);
    FUZZ_CHECK(RecordFile::file_error_status() == 0);
    if (at_end) break;
    // An answer of false leaves the position, so asking again changes nothing.
    FUZZ_CHECK(read_position() == position);
    if (line_number % 3 == 0) FUZZ_CHECK(!TextFile::at_end(kFile) && read_position() == position);

    ModelLine expected = model_line(file, position);
    TextValue line = TextFile::next_line(kFile);
    FUZZ_CHECK(line.view() == expected.text.substr(0, TextValue::kMaxLength));
    FUZZ_CHECK(static_cast<std::size_t>(line.length()) <= TextValue::kMaxLength);
    FUZZ_CHECK(RecordFile::file_error_status() ==
               (expected.short_read ? FileStatus::short_read : 0));
    FUZZ_CHECK(read_position() == expected.next);
    FUZZ_CHECK(expected.next > position);
    position = expected.next;
  }
  list.bytes = {};
  return 0;
}
