// The fault table: every built tool under each condition of its standard
// streams, of each of its data files and of its process limits. Every row
// says the status and the standard output it expects; the run-and-check
// helper adds what every run keeps to: no signal, no hang, nothing on
// standard error, every file that was there before left as it was, only
// the row's own files created, and a record of its file operations that
// shows no write access, no write but to standard output and no create but
// of the row's own file (file_witness.h). Runs are made as an unprivileged
// user (when the tests run as root), so that file modes hold.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "byte_assertions.h"
#include "case_record.h"
#include "expect_run.h"
#include "file_server.h"
#include "file_witness.h"
#include "fixture.h"
#include "mounted_image.h"
#include "skips.h"
#include "tool_output.h"
#include "tool_run.h"

using namespace std::string_literals;
using Fixture::Record;
using ToolRun::Expected;

namespace {

// A data file of a tool's board, stored under a slash-separated host path.
struct BoardFile {
  std::string path;
  std::string content;
};

// How a tool answers each condition of one of its data files; no value
// where the condition cannot be made for that file.
struct DataFile {
  std::string path;
  std::optional<Expected> unreadable;
  // A directory, FIFO, device or dangling link in its place.
  std::optional<Expected> not_regular;
  std::optional<Expected> its_directory_missing;
  // Stored under another case in a directory that cannot be listed.
  std::optional<Expected> unreachable;
};

struct Tool {
  std::string name;
  std::string question;          // the first line the tool writes
  std::vector<BoardFile> board;  // the intact board, every file writable by all
  std::vector<DataFile> data_files;
  std::string shown;         // the run on the intact board with the answer 1
  std::string empty_answer;  // the run on the intact board with an empty answer
};

const std::string kAnswer = "1\n";

// The expected output of each tool, from its own test support.
const std::string kPostviewHeader = PostviewOutput::shown_header(" 7", "Sysop", "All", "Faults");
const std::string kPostviewZero =
    PostviewOutput::shown_header(" 0", "", "", "") + PostviewOutput::line("");

const Tool kMarkshow = {
    "markshow",
    MarkshowOutput::kQuestion,
    {{"messages/1.usr", Fixture::read_mark(4242, 'Y', 'N').data()}},
    {{"messages/1.usr", Expected{1, MarkshowOutput::kDialogue},
      Expected{1, MarkshowOutput::kDialogue}, Expected{1, MarkshowOutput::kDialogue},
      Expected{1, MarkshowOutput::kDialogue}}},
    MarkshowOutput::shown("4242", "Y", "N"),
    MarkshowOutput::shown("0", "\0"s, "\0"s),
};

const Tool kBoardshow = {
    "boardshow",
    BoardshowOutput::kQuestion,
    {{"msgareas.bbs", Fixture::message_area("Fault Area", 10, "YNNYNN").data()}},
    // The file exists but cannot be opened: nothing after the answer.
    {{"msgareas.bbs", Expected{1, BoardshowOutput::kDialogue},
      Expected{1, BoardshowOutput::kNotFound}, std::nullopt,
      Expected{1, BoardshowOutput::kNotFound}}},
    BoardshowOutput::shown("Fault Area", "10", "YNNYNN"),
    BoardshowOutput::shown("", "0", std::string(6, '\0')),
};

const Tool kPostview = {
    "postview",
    PostviewOutput::kQuestion,
    {{"messages/1.MES", Fixture::message_header(7, "Sysop", "All", "Faults", 1, 2).data()},
     {"messages/1.TX",
      Fixture::records({Fixture::text_block("First block"), Fixture::text_block("Second block")})}},
    // A header file that exists but cannot be opened: nothing after the answer.
    {{"messages/1.MES", Expected{1, PostviewOutput::kDialogue}, Expected{1, ""}, Expected{1, ""},
      Expected{1, ""}},
     // The text file shares the header file's directory; the blocks show empty.
     {"messages/1.TX", Expected{0, kPostviewHeader + "\r\n\r\n"},
      Expected{0, kPostviewHeader + "\r\n\r\n"}, std::nullopt,
      Expected{0, kPostviewHeader + "\r\n\r\n"}}},
    kPostviewHeader + "First block\r\nSecond block\r\n",
    kPostviewZero,
};

const Tool kDirshow = {
    "dirshow",
    DirshowOutput::kQuestion,
    {{"areas/farea1.bbs", Fixture::text_list({"1st Files", "10,C:\\FAULT"})}},
    {{"areas/farea1.bbs", Expected{1, ""}, Expected{1, ""}, Expected{1, ""}, Expected{1, ""}}},
    DirshowOutput::shown("1st Files", "10", "C:\\FAULT"),
    DirshowOutput::shown("", "", ""),
};

const std::vector<Tool> kTools = {kMarkshow, kBoardshow, kPostview, kDirshow};

constexpr unsigned kWritableByAll = 0666;
constexpr unsigned kReadOnly = 0444;
constexpr unsigned kUnreadable = 0;

std::string directory_of(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string name_of(const std::string& path) { return path.substr(path.rfind('/') + 1); }

std::string in_directory(const std::string& directory, const std::string& name) {
  return directory.empty() ? name : directory + "/" + name;
}

// The path from the directory of `path` back up to the board's root.
std::string up_to_root(const std::string& path) {
  std::string up;
  for (char byte : path) {
    if (byte == '/') up += "../";
  }
  return up;
}

std::string with_case(std::string text, int (*change)(int)) {
  for (char& byte : text) byte = static_cast<char>(change(static_cast<unsigned char>(byte)));
  return text;
}

std::string swapped_case(std::string path) {
  for (char& byte : path) {
    unsigned char letter = static_cast<unsigned char>(byte);
    byte = static_cast<char>(std::isupper(letter) ? std::tolower(letter) : std::toupper(letter));
  }
  return path;
}

std::string first_letters_upper(std::string path) {
  bool at_start = true;
  for (char& byte : path) {
    if (at_start) byte = static_cast<char>(std::toupper(static_cast<unsigned char>(byte)));
    at_start = byte == '/';
  }
  return path;
}

std::string same_path(std::string path) { return path; }

void write_file(Fixture::Board& board, const std::string& path, const std::string& content) {
  board.file(path, content).mode(path, kWritableByAll);
}

void write_board(Fixture::Board& board, const Tool& tool,
                 std::string (*rename)(std::string) = same_path) {
  for (const BoardFile& file : tool.board) write_file(board, rename(file.path), file.content);
}

using ToolRun::unprivileged;

// Names the tool alone in test listings.
void PrintTo(const Tool& tool, std::ostream* out) { *out << tool.name; }

class Faults : public testing::TestWithParam<Tool> {};

const std::string& content_of(const Tool& tool, const std::string& path) {
  for (const BoardFile& file : tool.board) {
    if (file.path == path) return file.content;
  }
  static const std::string none;
  ADD_FAILURE() << path << " is not on the board of " << tool.name;
  return none;
}

// The conditions of one data file: how each is made on the intact board,
// and what the tool must give under it.
struct Condition {
  const char* name;
  void (*make)(Fixture::Board&, const BoardFile& target);
  std::optional<Expected> DataFile::*expected;  // nullptr: the intact run
  bool needs_a_directory = false;
};

void stored_elsewhere_and_linked(Fixture::Board& board, const BoardFile& file,
                                 const std::string& target) {
  board.symlink(up_to_root(file.path) + target, file.path);
}

// The variant names sort before the real one: upper case comes first in
// byte order, so the real file is stored in lower case.
void real_file_in_lower_case(Fixture::Board& board, const BoardFile& file) {
  write_file(board, with_case(file.path, std::tolower), file.content);
}

// 2040-01-01 00:00:00 UTC, a time beyond what a 32-bit time_t holds.
constexpr std::int64_t kAfter2038 = 2'208'988'800;

void dated_after_2038(Fixture::Board& board, const std::string& relative) {
  const timespec times[2] = {{kAfter2038, 0}, {kAfter2038, 0}};
  if (::utimensat(AT_FDCWD, board.path(relative).c_str(), times, 0) != 0) {
    throw std::runtime_error("cannot date " + relative + ": " + std::strerror(errno));
  }
}

void unlistable(Fixture::Board& board, const BoardFile& file, unsigned mode,
                std::string (*rename)(std::string)) {
  std::string directory = directory_of(file.path);
  write_file(board, in_directory(directory, rename(name_of(file.path))), file.content);
  board.mode(directory, mode);
}

const Condition kConditions[] = {
    {"read-only",
     [](Fixture::Board& b, const BoardFile& f) {
       b.file(f.path, f.content).mode(f.path, kReadOnly);
     },
     nullptr},
    {"unreadable",
     [](Fixture::Board& b, const BoardFile& f) {
       b.file(f.path, f.content).mode(f.path, kUnreadable);
     },
     &DataFile::unreadable},
    {"a symlink to it",
     [](Fixture::Board& b, const BoardFile& f) {
       write_file(b, "stored/" + name_of(f.path), f.content);
       stored_elsewhere_and_linked(b, f, "stored/" + name_of(f.path));
     },
     nullptr},
    {"a directory in its place", [](Fixture::Board& b, const BoardFile& f) { b.directory(f.path); },
     &DataFile::not_regular},
    {"a FIFO in its place", [](Fixture::Board& b, const BoardFile& f) { b.fifo(f.path); },
     &DataFile::not_regular},
    {"a link to /dev/zero",
     [](Fixture::Board& b, const BoardFile& f) { b.symlink("/dev/zero", f.path); },
     &DataFile::not_regular},
    {"a link to /dev/null",
     [](Fixture::Board& b, const BoardFile& f) { b.symlink("/dev/null", f.path); },
     &DataFile::not_regular},
    {"a dangling symlink",
     [](Fixture::Board& b, const BoardFile& f) { stored_elsewhere_and_linked(b, f, "gone"); },
     &DataFile::not_regular},
    {"its directory missing", [](Fixture::Board&, const BoardFile&) {},
     &DataFile::its_directory_missing},
    {"a dangling link of its name in upper case sorts first",
     [](Fixture::Board& b, const BoardFile& f) {
       real_file_in_lower_case(b, f);
       b.symlink("gone", with_case(directory_of(f.path), std::tolower) + "/" +
                             with_case(name_of(f.path), std::toupper));
     },
     nullptr, true},
    {"a directory of its name in upper case sorts first",
     [](Fixture::Board& b, const BoardFile& f) {
       real_file_in_lower_case(b, f);
       b.directory(with_case(directory_of(f.path), std::tolower) + "/" +
                   with_case(name_of(f.path), std::toupper));
     },
     nullptr, true},
    {"a file of its directory's name in upper case sorts first",
     [](Fixture::Board& b, const BoardFile& f) {
       real_file_in_lower_case(b, f);
       b.file(with_case(directory_of(f.path), std::toupper), "not a directory");
     },
     nullptr, true},
    // A 32-bit host's stat of such an entry fails unless it has a 64-bit time_t.
    {"dated 2040-01-01, its directory too",
     [](Fixture::Board& b, const BoardFile& f) {
       write_file(b, f.path, f.content);
       if (!directory_of(f.path).empty()) dated_after_2038(b, directory_of(f.path));
       dated_after_2038(b, f.path);
     },
     nullptr},
    {"directory 0333, the exact name",
     [](Fixture::Board& b, const BoardFile& f) { unlistable(b, f, 0333, same_path); }, nullptr},
    {"directory 0311, the exact name",
     [](Fixture::Board& b, const BoardFile& f) { unlistable(b, f, 0311, same_path); }, nullptr},
    {"directory 0333, another case",
     [](Fixture::Board& b, const BoardFile& f) { unlistable(b, f, 0333, swapped_case); },
     &DataFile::unreachable},
    {"directory 0311, another case",
     [](Fixture::Board& b, const BoardFile& f) { unlistable(b, f, 0311, swapped_case); },
     &DataFile::unreachable},
};

TEST_P(Faults, EachDataFileUnderEachCondition) {
  const Tool& tool = GetParam();
  for (const DataFile& file : tool.data_files) {
    for (const Condition& condition : kConditions) {
      bool in_a_directory = !directory_of(file.path).empty();
      if (condition.needs_a_directory && !in_a_directory) continue;
      Expected expected{0, tool.shown};
      if (condition.expected != nullptr) {
        if (!(file.*condition.expected)) continue;
        expected = *(file.*condition.expected);
      }
      // With standard output closed as well, a file opened then must not
      // take its place and receive what the tool writes; every such run
      // ends with 1, at its first write or silently before it.
      for (ToolRun::Output output : {ToolRun::Output::captured, ToolRun::Output::closed}) {
        SCOPED_TRACE(file.path + ": " + condition.name +
                     (output == ToolRun::Output::closed ? ", standard output closed" : ""));
        Fixture::Board board;
        for (const BoardFile& other : tool.board) {
          bool gone = condition.expected == &DataFile::its_directory_missing &&
                      directory_of(other.path) == directory_of(file.path);
          if (other.path != file.path && !gone) write_file(board, other.path, other.content);
        }
        condition.make(board, {file.path, content_of(tool, file.path)});
        ToolRun::Options options = unprivileged();
        options.streams.output = output;
        ToolRun::expect_run(tool.name, board, kAnswer,
                            output == ToolRun::Output::closed ? Expected{1, ""} : expected,
                            options);
      }
    }
  }
}

// Output that cannot be written ends every run with status 1, and nothing
// is read or created after it: on the intact board, and on a board where
// the tool would create its missing file.
TEST_P(Faults, StandardOutputThatRefusesBytes) {
  const Tool& tool = GetParam();
  for (ToolRun::Output output : {ToolRun::Output::closed, ToolRun::Output::full_device,
                                 ToolRun::Output::pipe_without_reader}) {
    for (bool intact : {true, false}) {
      SCOPED_TRACE(testing::Message() << "output " << static_cast<int>(output)
                                      << (intact ? ", intact board" : ", file to create"));
      Fixture::Board board;
      if (intact) {
        write_board(board, tool);
      } else {
        // Only the directory of the file the tool may create, and for
        // postview the header it tests first.
        std::string creatable(FileWitness::creatable_file(tool.name));
        if (!creatable.empty()) board.directory(directory_of(creatable));
        if (tool.name == "postview") write_file(board, tool.board[0].path, tool.board[0].content);
      }
      ToolRun::Options options = unprivileged();
      options.streams.output = output;
      ToolRun::expect_run(tool.name, board, kAnswer, {1, ""}, options);
    }
  }
}

// Streams that a tool must wait on, or that refuse bytes in their own way,
// on the intact board.
TEST_P(Faults, StandardStreamsThatWaitOrLimit) {
  const Tool& tool = GetParam();
  ToolRun::Options file_size_limit = unprivileged();
  file_size_limit.streams.output = ToolRun::Output::regular_file;
  file_size_limit.limits.file_size_limit = 0;
  ToolRun::Options slow_output = unprivileged();
  slow_output.streams.output = ToolRun::Output::nonblocking_pipe_read_slowly;
  ToolRun::Options late_input = unprivileged();
  late_input.streams.input = ToolRun::Input::nonblocking_pipe;
  late_input.hooks.step = ToolRun::Step{tool.question, [] {}, std::chrono::milliseconds(50)};
  struct Row {
    const char* name;
    const ToolRun::Options& options;
    Expected expected;
  } rows[] = {
      // The first write fails, no signal ends the tool, nothing reaches the file.
      {"file-size limit 0, output a regular file", file_size_limit, {1, ""}},
      {"non-blocking output pipe read slowly: no byte lost", slow_output, {0, tool.shown}},
      // The tool waits for the answer and shows the answered record.
      {"empty non-blocking input pipe, answered after the question", late_input, {0, tool.shown}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Fixture::Board board;
    write_board(board, tool);
    ToolRun::expect_run(tool.name, board, kAnswer, row.expected, row.options);
  }
}

TEST_P(Faults, StandardInputClosedEmptyUnendedOrLonger) {
  const Tool& tool = GetParam();
  struct Case {
    const char* name;
    ToolRun::Input input;
    std::string bytes;
    const std::string& expected;
    std::string unread;
  } cases[] = {
      {"closed", ToolRun::Input::closed, "", tool.empty_answer, ""},
      {"empty", ToolRun::Input::bytes, "", tool.empty_answer, ""},
      {"no line end", ToolRun::Input::bytes, "1", tool.shown, ""},
      {"more behind the line", ToolRun::Input::bytes, "1\nsecond line\r\n", tool.shown,
       "second line\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture::Board board;
    write_board(board, tool);
    ToolRun::Options options = unprivileged();
    options.streams.input = c.input;
    options.streams.report_unread_input = c.input == ToolRun::Input::bytes;
    ToolRun::Result result =
        ToolRun::expect_run(tool.name, board, c.bytes, {0, c.expected}, options);
    EXPECT_EQ(result.unread_input, c.unread);
  }
}

TEST_P(Faults, DirectoryAndFileNamesInOtherLetterCases) {
  const Tool& tool = GetParam();
  for (auto rename : {swapped_case, first_letters_upper}) {
    SCOPED_TRACE(rename(tool.board.front().path));
    Fixture::Board board;
    write_board(board, tool, rename);
    ToolRun::expect_run(tool.name, board, kAnswer, {0, tool.shown}, unprivileged());
  }
}

// Under a lowered address-space limit a tool either runs as usual or, when
// memory runs out, ends with status 1: quietly, with no signal and no core
// file. The limit rises from where the tool cannot even be started until a
// run completes, so some runs must meet the shortage.
void expect_quiet_end_under_address_space_limits(const std::string& tool, Fixture::Board& board,
                                                 const std::string& shown) {
  constexpr std::uint64_t kStep = 16 * 1024;
  constexpr std::uint64_t kMost = 64 * 1024 * 1024;
  auto options_under = [](std::uint64_t limit) {
    ToolRun::Options options = unprivileged();
    options.limits.address_space_limit = limit;
    return options;
  };
  auto run_under = [&](std::uint64_t limit) {
    return ToolRun::run(tool, board.root(), kAnswer, options_under(limit));
  };
  // Lowest of all, the kernel cannot set up the process and kills it in
  // exec, or prlimit's exec fails with 126; higher, the loader cannot map
  // the C library and gives up with 127, statuses the tools never give.
  // None has reached the tool.
  auto reached_the_tool = [](const ToolRun::Result& result) {
    if (result.not_started) return false;
    if (result.signal == SIGSEGV && result.output.empty() && result.errors.empty()) return false;
    return !((result.exit_status == 126 || result.exit_status == 127) && result.output.empty());
  };
  // The lowest limit that reaches the tool, to within one step.
  std::uint64_t low = 0, high = kMost;
  ASSERT_TRUE(reached_the_tool(run_under(high)));
  while (high - low > kStep) {
    std::uint64_t middle = (low + high) / 2;
    (reached_the_tool(run_under(middle)) ? high : low) = middle;
  }
  int shortages = 0;
  bool completed = false;
  for (std::uint64_t limit = high; limit <= kMost && !completed; limit += kStep) {
    SCOPED_TRACE(testing::Message() << "limit " << limit << " bytes");
    ToolRun::Options options = options_under(limit);
    options.witness.record_file_operations = true;
    Fixture::Snapshot before = board.snapshot();
    ToolRun::Result result = ToolRun::run(tool, board.root(), kAnswer, options);
    ASSERT_EQ(result.setup_failure, "");
    if (result.exit_status == 0 && result.output == shown) {
      completed = true;
      ToolRun::expect_rules_kept(tool, result, before, board.snapshot(), {0, shown}, options);
    } else {
      // How far the run got before the shortage depends on the limit.
      ToolRun::Expected short_run = {
          1, ToolRun::ExpectedOutput::satisfying("a front of the output in full", [&](auto& got) {
            return got == shown.substr(0, got.size());
          })};
      ToolRun::expect_rules_kept(tool, result, before, board.snapshot(), short_run, options);
      ++shortages;
    }
    if (testing::Test::HasFailure()) return;
  }
  EXPECT_TRUE(completed) << "no run completed under " << kMost << " bytes";
  EXPECT_GT(shortages, 0) << "no limit was low enough to run short of memory";
}

TEST_P(Faults, AddressSpaceLimit) {
  SKIP_WHEN_SANITIZED("AddressSanitizer reserves more address space than any such limit allows");
  SKIP_WHEN_EMULATED("the limit bounds the emulator, which maps a guest address space of its own");
  const Tool& tool = GetParam();
  Fixture::Board board;
  write_board(board, tool);
  expect_quiet_end_under_address_space_limits(tool.name, board, tool.shown);
}

// Another program holding a lease on a board file, as a file server's read
// delegation or oplock does: a child process that opens the file for
// reading, takes the lease and counts the lease breaks it receives. When a
// break arrives it runs `on_break`, then gives the lease up.
class LeaseHolder {
 public:
  LeaseHolder(const std::string& path, int lease, const std::function<void()>& on_break) {
    int command[2], report[2];
    if (::pipe2(command, O_CLOEXEC) != 0 || ::pipe2(report, O_CLOEXEC) != 0) {
      failure_ = "no pipes";
      return;
    }
    child_ = ::fork();
    if (child_ == 0) {
      ::close(command[1]);
      ::close(report[0]);
      hold(path, lease, on_break, command[0], report[1]);
    }
    ::close(command[0]);
    ::close(report[1]);
    command_ = command[1];
    report_ = report[0];
    int error = -1;
    if (child_ < 0 || !receive(error) || error != 0) {
      failure_ = "no lease on " + path + ": " + std::strerror(error < 0 ? EIO : error);
    }
  }
  ~LeaseHolder() { breaks(); }
  LeaseHolder(const LeaseHolder&) = delete;
  LeaseHolder& operator=(const LeaseHolder&) = delete;

  // Empty once the lease is held.
  const std::string& failure() const { return failure_; }

  // Ends the holder; the number of lease breaks it received, -1 if unknown.
  int breaks() {
    if (command_ < 0) return breaks_;
    ::close(command_);
    command_ = -1;
    if (!receive(breaks_)) breaks_ = -1;
    ::close(report_);
    while (child_ > 0 && ::waitpid(child_, nullptr, 0) < 0 && errno == EINTR) {
    }
    return breaks_;
  }

 private:
  // In the child: takes the lease and reports the outcome, then counts the
  // breaks until the command pipe closes, and reports their number.
  [[noreturn]] static void hold(const std::string& path, int lease,
                                const std::function<void()>& on_break, int command, int report) {
    sigset_t lease_break;
    ::sigemptyset(&lease_break);
    ::sigaddset(&lease_break, SIGIO);
    ::sigprocmask(SIG_BLOCK, &lease_break, nullptr);
    int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    int error = file >= 0 && ::fcntl(file, F_SETLEASE, lease) == 0 ? 0 : errno;
    int signals = ::signalfd(-1, &lease_break, SFD_CLOEXEC);
    if (error == 0 && signals < 0) error = errno;
    send(report, error);
    if (error != 0) ::_exit(1);
    int breaks = 0;
    for (;;) {
      pollfd watched[2] = {{command, POLLIN, 0}, {signals, POLLIN, 0}};
      if (::poll(watched, 2, -1) < 0) continue;
      if ((watched[1].revents & POLLIN) != 0) {
        signalfd_siginfo information;
        if (::read(signals, &information, sizeof information) == sizeof information) {
          ++breaks;
          on_break();
          ::fcntl(file, F_SETLEASE, F_UNLCK);
        }
      }
      if ((watched[0].revents & (POLLIN | POLLHUP)) != 0) break;
    }
    send(report, breaks);
    ::_exit(0);
  }

  static void send(int descriptor, int value) {
    ssize_t ignored = ::write(descriptor, &value, sizeof value);
    (void)ignored;
  }

  bool receive(int& value) const {
    return ::read(report_, &value, sizeof value) == static_cast<ssize_t>(sizeof value);
  }

  pid_t child_ = -1;
  int command_ = -1;
  int report_ = -1;
  int breaks_ = -1;
  std::string failure_;
};

// Another program's lease on a data file never changes what a tool shows.
// A read lease is never broken, since a tool asks for no write access; a
// write lease bars reading until its holder lets go, so the tool waits for
// that, then shows the record.
TEST_P(Faults, LeaseOfAnotherProgramOnEachDataFile) {
  constexpr std::chrono::milliseconds kReleaseAfter{200};
  const Tool& tool = GetParam();
  for (const DataFile& file : tool.data_files) {
    for (int lease : {F_RDLCK, F_WRLCK}) {
      SCOPED_TRACE(file.path + (lease == F_RDLCK ? ": a read lease" : ": a write lease"));
      Fixture::Board board;
      write_board(board, tool);
      std::optional<LeaseHolder> holder;
      ToolRun::Options options = unprivileged();
      options.hooks.at_start = [&] {
        holder.emplace(board.path(file.path), lease,
                       [&] { std::this_thread::sleep_for(kReleaseAfter); });
      };
      auto started = std::chrono::steady_clock::now();
      ToolRun::expect_run(tool.name, board, kAnswer, {0, tool.shown}, options);
      auto took = std::chrono::steady_clock::now() - started;
      ASSERT_TRUE(holder.has_value());
      ASSERT_EQ(holder->failure(), "");
      if (lease == F_RDLCK) {
        EXPECT_EQ(holder->breaks(), 0) << "the holder's read lease was broken";
      } else {
        EXPECT_EQ(holder->breaks(), 1);
        EXPECT_GE(took, kReleaseAfter) << "the tool did not wait for the holder";
      }
    }
  }
}

// A FIFO that takes the file's place while the tool waits for a write lease
// to go never makes the open block: the open fails at once, as for a file
// that exists but cannot be opened.
TEST_P(Faults, FifoSwappedInWhileTheToolWaitsForALease) {
  const Tool& tool = GetParam();
  for (const DataFile& file : tool.data_files) {
    if (!file.unreadable) continue;
    SCOPED_TRACE(file.path);
    Fixture::Board board;
    write_board(board, tool);
    const std::string path = board.path(file.path);
    const std::string fifo = path + ".fifo";
    std::optional<LeaseHolder> holder;
    ToolRun::Options options = unprivileged();
    options.hooks.at_start = [&] {
      holder.emplace(path, F_WRLCK, [&] {
        if (::mkfifo(fifo.c_str(), 0666) != 0 || ::rename(fifo.c_str(), path.c_str()) != 0) {
          std::abort();
        }
      });
    };
    options.witness.record_file_operations = true;
    Fixture::Snapshot before = board.snapshot();
    ToolRun::Result result = ToolRun::run(tool.name, board.root(), kAnswer, options);
    ASSERT_TRUE(holder.has_value());
    ASSERT_EQ(holder->failure(), "");
    EXPECT_EQ(holder->breaks(), 1);
    EXPECT_FALSE(result.timed_out) << "the open blocked on the FIFO";
    // Nothing but the swap changed the board.
    Fixture::Snapshot after = board.snapshot();
    ASSERT_EQ(after.count(file.path), 1u);
    EXPECT_EQ(after[file.path].kind, 'o');
    after.erase(file.path);
    before.erase(file.path);
    ToolRun::expect_rules_kept(tool.name, result, before, after, *file.unreadable, options);
  }
}

INSTANTIATE_TEST_SUITE_P(EveryTool, Faults, testing::ValuesIn(kTools),
                         [](const testing::TestParamInfo<Tool>& tool) { return tool.param.name; });

// A board holding the same data file in more than one place.
struct Arrangement {
  const char* name;
  const Tool& tool;
  std::vector<BoardFile> files;
  Expected expected;
};

const std::string kOtherHeader =
    Fixture::message_header(9, "Upper", "Case", "Directory", 1, 1).data();
const std::string kOtherText = Fixture::text_block("From MESSAGES").data();
const std::string kPostviewUpper = PostviewOutput::shown_header(" 9", "Upper", "Case", "Directory");

// Both messages/ and MESSAGES/: every path reaches MESSAGES/, the first in
// byte order, so a message is read from one directory, and only a file
// missing from MESSAGES/ may be created there.
TEST(FaultsOfTheBoard, BothSpellingsOfTheMessageDirectory) {
  const std::string lower_header = kPostview.board[0].content;
  const std::string lower_text = kPostview.board[1].content;
  const Arrangement arrangements[] = {
      {"postview, both files in both",
       kPostview,
       {{"messages/1.MES", lower_header},
        {"messages/1.TX", lower_text},
        {"MESSAGES/1.MES", kOtherHeader},
        {"MESSAGES/1.TX", kOtherText}},
       {0, kPostviewUpper + "From MESSAGES\r\n"}},
      {"postview, both files in messages/ only",
       kPostview,
       {{"messages/1.MES", lower_header}, {"messages/1.TX", lower_text}, {"MESSAGES/x", ""}},
       {1, ""}},
      {"postview, header in messages/, text in MESSAGES/",
       kPostview,
       {{"messages/1.MES", lower_header}, {"MESSAGES/1.TX", kOtherText}},
       {1, ""}},
      {"postview, header in MESSAGES/, text in messages/",
       kPostview,
       {{"MESSAGES/1.MES", kOtherHeader}, {"messages/1.TX", lower_text}},
       {0, kPostviewUpper + "\r\n", {"MESSAGES/1.TX"}}},
      {"markshow, the record in MESSAGES/1.USR",
       kMarkshow,
       {{"messages/other", ""}, {"MESSAGES/1.USR", Fixture::read_mark(77, 'U', 'C').data()}},
       {0, MarkshowOutput::shown("77", "U", "C")}},
      {"markshow, records in both",
       kMarkshow,
       {{"messages/1.usr", kMarkshow.board[0].content},
        {"MESSAGES/1.USR", Fixture::read_mark(77, 'U', 'C').data()}},
       {0, MarkshowOutput::shown("77", "U", "C")}},
      {"markshow, the record in messages/ only",
       kMarkshow,
       {{"messages/1.usr", kMarkshow.board[0].content}, {"MESSAGES/x", ""}},
       {0, kMarkshow.empty_answer, {"MESSAGES/1.usr"}}},
  };
  for (const Arrangement& arrangement : arrangements) {
    SCOPED_TRACE(arrangement.name);
    Fixture::Board board;
    for (const BoardFile& file : arrangement.files) write_file(board, file.path, file.content);
    ToolRun::expect_run(arrangement.tool.name, board, kAnswer, arrangement.expected,
                        unprivileged());
  }
}

// Boards where entries match a data file's name but none is a regular file:
// the tool ends as it does without the file, and nothing is created.
TEST(FaultsOfTheBoard, OnlyEntriesOfOtherKindsMatch) {
  struct Row {
    const char* name;
    const Tool& tool;
    void (*make)(Fixture::Board&);
    Expected expected;
  } rows[] = {
      {"markshow, the only match a directory MESSAGES/1.USR", kMarkshow,
       [](Fixture::Board& b) { b.directory("MESSAGES/1.USR"); },
       Expected{1, MarkshowOutput::kDialogue}},
      {"postview, messages/ unlistable, its exact name 1.MES a directory", kPostview,
       [](Fixture::Board& b) {
         b.directory("messages/1.MES");
         write_file(b, "messages/1.TX", kPostview.board[1].content);
         b.mode("messages", 0311);
       },
       Expected{1, ""}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Fixture::Board board;
    row.make(board);
    ToolRun::expect_run(row.tool.name, board, kAnswer, row.expected, unprivileged());
  }
}

// A data file renamed away while the tool waits at its question: a file
// tested for existence before the question is not made again.
TEST(FaultsOfTheBoard, DataFileRenamedAwayAtTheQuestion) {
  struct Row {
    const Tool& tool;
    std::string path;
    Expected expected;
    bool directory_read_only = false;
  } rows[] = {
      // The header's open fails: nothing after the answer.
      {kPostview, "messages/1.MES", {1, PostviewOutput::kDialogue}},
      // Where nothing could be created anyway, only the record of the tool's
      // calls shows whether it tried.
      {kPostview, "messages/1.MES", {1, PostviewOutput::kDialogue}, true},
      {kPostview, "messages/1.TX", {0, kPostviewHeader + "\r\n\r\n", {"messages/1.TX"}}},
      // It looks for its file after the answer, and finds it gone.
      {kBoardshow, "msgareas.bbs", {1, BoardshowOutput::kNotFound}},
      {kMarkshow, "messages/1.usr", {0, kMarkshow.empty_answer, {"messages/1.usr"}}},
      // The list is open before the question.
      {kDirshow, "areas/farea1.bbs", {0, kDirshow.shown}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.tool.name + ": " + row.path +
                 (row.directory_read_only ? ", its directory read-only" : ""));
    Fixture::Board board;
    write_board(board, row.tool);
    if (row.directory_read_only) board.mode(directory_of(row.path), kReadOnly | 0111);
    ToolRun::Options options = unprivileged();
    options.streams.input = ToolRun::Input::pipe;
    auto rename_away = [&] {
      // A read-only directory is opened for the rename's moment only, as a
      // user who is not root may do as well as root.
      if (row.directory_read_only) board.mode(directory_of(row.path), 0777);
      board.rename(row.path, row.path + ".renamed");
      if (row.directory_read_only) board.mode(directory_of(row.path), kReadOnly | 0111);
    };
    options.hooks.step = ToolRun::Step{row.tool.question, rename_away};
    ToolRun::expect_run(row.tool.name, board, kAnswer, row.expected, options);
  }
}

// A run lists each directory once: a later lookup through a directory takes
// its entry from that listing and opens it by its host path, and a run that
// finds its files makes no watch. A directory is read again only to prove a
// name absent (under a watch), or where the entry it showed is gone, no
// longer a regular file or another file, as when postview's header file is
// renamed to another spelling, or replaced, while postview waits at its
// question; boardcheck proves a directory complete once for all the names
// missing from it. The counts are the witness's: directory opens, listings
// read to their end, and watches set.
TEST(FaultsOfTheBoard, EachDirectoryListedOnceARun) {
  SKIP_WHEN_EMULATED("the emulator opens and reads directories of its own");
  struct Row {
    const char* name;
    const char* tool;
    std::function<void(Fixture::Board&)> at_question;  // nullptr: none
    Expected expected;
    int reads;  // directory opens, and as many listings
    int watches;
    std::function<void(Fixture::Board&)> make = [](Fixture::Board&) {};
  } rows[] = {
      {"markshow", "markshow", nullptr, {}, 2, 0},
      {"boardshow", "boardshow", nullptr, {}, 1, 0},
      {"dirshow", "dirshow", nullptr, {}, 2, 0},
      {"postview", "postview", nullptr, {}, 2, 0},
      {"boardcheck", "boardcheck", nullptr, {}, 3, 0},
      {"boardcheck, MESSAGES/ without its three files",
       "boardcheck",
       nullptr,
       {1, ""},
       4,
       1,
       [](Fixture::Board& b) {
         for (const char* file : {"MESSAGES/1.MES", "MESSAGES/1.TX", "MESSAGES/1.USR"}) {
           std::remove(b.path(file).c_str());
         }
       }},
      {"postview, 1.MES renamed to 1.mes at the question",
       "postview",
       [](Fixture::Board& b) { b.rename("MESSAGES/1.MES", "MESSAGES/1.mes"); },
       {},
       3,
       1},
      // Another file than the one found before the question: looked up again
      // from the top.
      {"postview, 1.MES replaced by a copy at the question",
       "postview",
       [](Fixture::Board& b) {
         b.file("MESSAGES/copy", b.read("MESSAGES/1.MES"));
         b.rename("MESSAGES/copy", "MESSAGES/1.MES");
       },
       {},
       4,
       0},
      {"postview, 1.MES replaced by a FIFO at the question",
       "postview",
       [](Fixture::Board& b) {
         std::remove(b.path("MESSAGES/1.MES").c_str());
         b.fifo("MESSAGES/1.MES");
       },
       {1, PostviewOutput::kDialogue},
       3,
       1},
  };
  for (Row& row : rows) {
    SCOPED_TRACE(row.name);
    Fixture::Board board;
    Fixture::write_sample_board(board);
    row.make(board);
    ToolRun::Options options;
    if (row.at_question) {
      // The same run with the answer given at once shows what a run that
      // found the file shows.
      ToolRun::Result intact = ToolRun::run(row.tool, board.root(), kAnswer);
      ASSERT_EQ(intact.exit_status, 0);
      if (row.expected.status == 0) row.expected.output = intact.output;
      options.streams.input = ToolRun::Input::pipe;
      options.hooks.step =
          ToolRun::Step{PostviewOutput::kQuestion, [&] { row.at_question(board); }};
    } else {
      row.expected.left_out = {
          {ToolRun::Rule::output, "the sample board's output is each tool's own tests'"}};
    }
    ToolRun::Result result = ToolRun::expect_run(row.tool, board, kAnswer, row.expected, options);
    FileWitness::DirectoryReads reads = FileWitness::directory_reads(result.file_operations);
    EXPECT_EQ(reads.opens, row.reads) << result.file_operations;
    EXPECT_EQ(reads.listings, row.reads) << result.file_operations;
    EXPECT_EQ(reads.watches, row.watches) << result.file_operations;
  }
}

// A list line of 40,000 bytes needs more memory than the tool's start.
TEST(FaultsOfTheBoard, AddressSpaceLimitOnALongListLine) {
  SKIP_WHEN_SANITIZED("AddressSanitizer reserves more address space than any such limit allows");
  SKIP_WHEN_EMULATED("the limit bounds the emulator, which maps a guest address space of its own");
  Fixture::Board board;
  write_file(board, "areas/farea1.bbs", Fixture::text_list({std::string(40000, 'n'), "1,x"}));
  // The run without a limit is the measure.
  ToolRun::Result unlimited = ToolRun::run("dirshow", board.root(), kAnswer, unprivileged());
  ASSERT_EQ(unlimited.exit_status, 0);
  ASSERT_EQ(unlimited.errors, "");
  expect_quiet_end_under_address_space_limits("dirshow", board, unlimited.output);
}

// A long message through a non-blocking pipe that its reader empties
// slowly: every byte arrives.
TEST(FaultsOfTheBoard, LongMessageThroughANonBlockingPipe) {
  constexpr std::int32_t kBlocks = 2840;  // about 366 KB of output
  const std::string text(127, 'x');
  std::string blocks;
  for (std::int32_t block = 0; block < kBlocks; ++block) blocks += Fixture::text_block(text).data();
  Fixture::Board board;
  write_file(board, "messages/1.MES",
             Fixture::message_header(7, "Sysop", "All", "Faults", 1, kBlocks).data());
  write_file(board, "messages/1.TX", blocks);
  std::string expected = kPostviewHeader;
  for (std::int32_t block = 0; block < kBlocks; ++block) expected += text + "\r\n";
  ASSERT_GT(expected.size(), 360'000u);
  ToolRun::Options options = unprivileged();
  options.streams.output = ToolRun::Output::nonblocking_pipe_read_slowly;
  ToolRun::expect_run("postview", board, kAnswer, {0, expected}, options);
}

// `echo 1 | postview | head -1` on a header whose blocks run to the largest
// number: when the reader goes, the run ends at once with status 1.
TEST(FaultsOfTheBoard, ReaderGoesDuringAnEndlessMessage) {
  Fixture::Board board;
  write_file(board, "messages/1.MES",
             Fixture::message_header(7, "Sysop", "All", "Faults", 1, INT32_MAX).data());
  write_file(board, "messages/1.TX", Fixture::text_block("block").data());
  ToolRun::Options options = unprivileged();
  options.streams.output = ToolRun::Output::pipe_closed_after_first_byte;
  ToolRun::expect_run("postview", board, kAnswer, {1, "W"}, options);
}

// CPU-time limits on postview showing a header whose blocks run to the
// largest number: each ends the run with status 1, by no signal, and so
// leaves no core file; what was written by then is the message's front. A
// soft limit below the hard one sends SIGXCPU, which a parent may have
// blocked, so that only SIGKILL at the hard limit would come; a soft limit
// equal to the hard one (`ulimit -t 1`, `prlimit --cpu=1`, systemd's
// LimitCPU=) sends SIGKILL alone, before which the tool's own profiling
// timer must end the run, also when the parent blocked SIGPROF or left one
// pending, and counting the CPU time a launcher used before the tool
// started. What a profiling parent leaves (its CPU-time timers, which
// survive exec, and its SIGPROF) ends no run, nor does a SIGXCPU a launcher
// received before exec and left pending, nor a limit no run reaches: a long
// message is then shown whole with status 0; a pending SIGXCPU leaves a
// limit that applies in force. Run as the
// test's own user (a process that changed its user dumps no core), and with
// no witness in front, so that the CPU time measured is the tool's alone.
TEST(FaultsOfTheBoard, CpuTimeLimitsAndWhatTheParentLeaves) {
  using Limit = ToolRun::Options::CpuTimeLimit;
  using Signal = ToolRun::Options::ProfilingSignal;
  using std::chrono::milliseconds;
  // The largest finite limit, far beyond any run: no timer is armed for it.
  constexpr std::uint64_t kLargestLimit = UINT64_MAX - 1;
  // A profiler's timers of 0.3 s, next due 50 ms into the run, so that a
  // run of well under a second meets them in every build.
  const ToolRun::Options::CpuTimers kProfilerTimers = {milliseconds(50), milliseconds(300)};
  struct Row {
    std::optional<Limit> limit = std::nullopt;
    // 1: the endless message, ended by the limit; 0: a long message, shown whole.
    int status;
    // Run in a cross build too: the two ways a limit ends the run, by the
    // soft limit's signal and by the tool's own timer. The other rows,
    // each a second of CPU time or more, hold in the native builds, and
    // the cross builds run them only through their one emulated process.
    bool every_build = false;
    bool limit_signal_blocked = false;
    bool limit_signal_pending = false;
    Signal profiling_signal = Signal::unblocked;
    bool profiling_timers = false;
    milliseconds used_before_start{0};
  } rows[] = {
      {.limit = Limit{1, 30}, .status = 1, .every_build = true},
      {.limit = Limit{1, 1}, .status = 1, .every_build = true},
      {.limit = Limit{1, 3}, .status = 1, .limit_signal_blocked = true},
      {.limit = Limit{2, 2}, .status = 1, .limit_signal_blocked = true},
      {.limit = Limit{1, 3}, .status = 1, .limit_signal_pending = true},
      {.limit = Limit{1, 1}, .status = 1, .profiling_signal = Signal::blocked},
      {.limit = Limit{1, 1}, .status = 1, .profiling_signal = Signal::blocked_and_pending},
      // The launcher left the tool 0.3 s: the run ends 0.1 s before the limit.
      {.limit = Limit{1, 1}, .status = 1, .used_before_start = milliseconds(700)},
      // Less than 0.1 s left: the run ends at once.
      {.limit = Limit{1, 1}, .status = 1, .used_before_start = milliseconds(920)},
      {.limit = Limit{kLargestLimit, kLargestLimit}, .status = 0},
      {.status = 0, .profiling_timers = true},
      {.status = 0, .profiling_signal = Signal::blocked_and_pending},
      {.status = 0, .limit_signal_pending = true},
  };
  constexpr std::int32_t kLongMessageBlocks = 400'000;
  for (const Row& row : rows) {
    if (HostFacts::kCrossBuild && !row.every_build) continue;
    testing::Message trace;
    if (row.limit) trace << "soft " << row.limit->soft << " s, hard " << row.limit->hard << " s";
    if (!row.limit) trace << "no limit";
    if (row.limit_signal_blocked) trace << ", SIGXCPU blocked";
    if (row.limit_signal_pending) trace << ", SIGXCPU blocked, pending";
    if (row.profiling_signal == Signal::blocked) trace << ", SIGPROF blocked";
    if (row.profiling_signal == Signal::blocked_and_pending) trace << ", SIGPROF blocked, pending";
    if (row.profiling_timers) trace << ", the parent's CPU-time timers armed";
    if (row.used_before_start.count() > 0) {
      trace << ", " << row.used_before_start.count() << " ms used before the start";
    }
    SCOPED_TRACE(trace);
    const bool endless = row.status == 1;
    Fixture::Board board;
    write_file(board, "messages/1.MES",
               Fixture::message_header(7, "Sysop", "All", "Faults", 1,
                                       endless ? INT32_MAX : kLongMessageBlocks)
                   .data());
    write_file(board, "messages/1.TX", Fixture::text_block("block").data());
    ToolRun::Options options;
    options.limits.cpu_time_limit = row.limit;
    options.parent.cpu_time_signal_blocked = row.limit_signal_blocked;
    options.parent.cpu_time_signal_pending = row.limit_signal_pending;
    options.parent.profiling_signal = row.profiling_signal;
    if (row.profiling_timers) options.parent.inherited_cpu_timers = kProfilerTimers;
    options.parent.cpu_time_used_before_start = row.used_before_start;
    // A file, so that the tool runs without pause: the limit's clock and the
    // CPU time reported after the run then agree better.
    options.streams.output = ToolRun::Output::regular_file;
    options.limits.timeout = std::chrono::seconds(60);
    Fixture::Snapshot before = board.snapshot();
    ToolRun::Result result = ToolRun::run("postview", board.root(), kAnswer, options);
    ASSERT_EQ(result.setup_failure, "");
    // The one block there is, then the blocks beyond the file's end, empty:
    // as many as the CPU time allowed (none, or only a part, for a run that
    // ends at once), or all the header gives.
    const std::string front = kPostviewHeader + "block\r\n";
    const bool ends_at_once = endless && row.used_before_start + milliseconds(100) >=
                                             std::chrono::seconds(row.limit->soft);
    auto front_then_empty_lines = [&front, ends_at_once](const std::string& output) {
      if (!ends_at_once && output.size() <= front.size()) return false;
      for (std::size_t at = 0; at < output.size(); ++at) {
        const char expected =
            at < front.size() ? front[at] : ((at - front.size()) % 2 == 0 ? '\r' : '\n');
        if (output[at] != expected) return false;
      }
      return true;
    };
    std::string whole = front;
    for (std::int32_t block = 1; block < kLongMessageBlocks; ++block) whole += "\r\n";
    ToolRun::expect_rules_kept(
        "postview", result, before, board.snapshot(),
        {row.status,
         endless ? ToolRun::ExpectedOutput::satisfying("the message's front, then empty lines",
                                                       front_then_empty_lines)
                 : ToolRun::ExpectedOutput(whole),
         {},
         {{ToolRun::Rule::witness,
           "the CPU time of the run is the tool's alone only with no strace in front"}}},
        options);
    if (row.profiling_timers) {
      EXPECT_GT(result.cpu_time, 2 * kProfilerTimers.first)
          << "the run ended before the parent's timers were due";
    }
    if (!endless) continue;
    // The run ends at its soft limit: not long before it, and well before a
    // hard limit above it. The CPU time reported for a process is measured
    // otherwise than the limit's, from which it may differ by a fifth on a
    // busy machine.
    const std::chrono::microseconds soft = std::chrono::seconds(row.limit->soft);
    const std::chrono::microseconds hard = std::chrono::seconds(row.limit->hard);
    EXPECT_GE(result.cpu_time, soft / 2) << "the run ended long before its soft limit";
    if (row.limit->soft < row.limit->hard) {
      EXPECT_LT(result.cpu_time, (soft + hard) / 2) << "the run did not end at its soft limit";
    }
  }
}

// A real-time timer that the caller armed (as `timeout` does) is its own
// deadline for the run, which the tool leaves as it is: its SIGALRM ends
// postview showing an endless message.
TEST(FaultsOfTheBoard, ACallersRealTimeTimerStays) {
  Fixture::Board board;
  write_file(board, "messages/1.MES",
             Fixture::message_header(7, "Sysop", "All", "Faults", 1, INT32_MAX).data());
  write_file(board, "messages/1.TX", Fixture::text_block("block").data());
  ToolRun::Options options;
  options.parent.real_time_timer = std::chrono::milliseconds(200);
  options.streams.output = ToolRun::Output::regular_file;
  options.limits.timeout = std::chrono::seconds(5);
  Fixture::Snapshot before = board.snapshot();
  ToolRun::Result result = ToolRun::run("postview", board.root(), kAnswer, options);
  ASSERT_EQ(result.setup_failure, "");
  EXPECT_TRUE(Unchanged(before, board.snapshot()));
  EXPECT_FALSE(result.timed_out) << "the caller's timer never ended the run";
  EXPECT_EQ(result.signal, SIGALRM);
  EXPECT_EQ(result.errors, "");
  EXPECT_TRUE(
      ToolRun::ExpectedOutput::starting_with(kPostviewHeader + "block\r\n").check(result.output));
}

// Another program at work on the board, as the board software is: it
// creates and removes a file in one directory at once and then every 0.5 s,
// from start() until stop().
class Churn {
 public:
  explicit Churn(std::string directory) : file_(std::move(directory) + "/churn.tmp") {}
  ~Churn() { stop(); }
  Churn(const Churn&) = delete;
  Churn& operator=(const Churn&) = delete;

  void start() {
    child_ = ::fork();
    if (child_ != 0) return;
    for (;;) {
      int made = ::open(file_.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
      if (made >= 0) ::close(made);
      ::unlink(file_.c_str());
      ::usleep(500'000);
    }
  }
  void stop() {
    if (child_ <= 0) return;
    ::kill(child_, SIGKILL);
    while (::waitpid(child_, nullptr, 0) < 0 && errno == EINTR) {
    }
    child_ = -1;
  }

 private:
  std::string file_;
  pid_t child_ = -1;
};

// Where a board lives: in this machine's temporary directory, or on an image
// of a file system of coarse times mounted for the test. Each place is a case
// of its own, which skips by itself where it cannot be mounted.
struct Place {
  const char* name;
  std::optional<MountedImage::Kind> kind;
};

const Place kPlaces[] = {
    {"the temporary directory", std::nullopt},
    {"ext4 of whole seconds", MountedImage::Kind::ext4_whole_seconds},
    {"exFAT through exfat-fuse", MountedImage::Kind::exfat_fuse},
};

void PrintTo(const Place& place, std::ostream* out) { *out << place.name; }

class ListingsOnEachKindOfFileSystem : public testing::TestWithParam<Place> {};

// Opens a board directory to every user, where the file system keeps modes.
void writable_by_all(Fixture::Board& board, const std::string& directory) {
  ::chmod(board.path(directory).c_str(), 0777);
}

void dated_ahead(Fixture::Board& board, const std::string& directory) {
  constexpr long kTwoHours = 2 * 60 * 60;
  timeval now;
  ::gettimeofday(&now, nullptr);
  const timespec ahead[2] = {{now.tv_sec + kTwoHours, 0}, {now.tv_sec + kTwoHours, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, board.path(directory).c_str(), ahead, 0), 0);
}

// A listing's completeness rests on a watch of the directory, not on its
// times against the clock: a board dated ahead of the clock, or on a file
// system of whole seconds, or changed every 0.5 s by another program, is
// listed at once, a missing file is created and each run ends quickly.
TEST_P(ListingsOnEachKindOfFileSystem, CompleteAtOnce) {
  const Place& place = GetParam();
  if (place.kind) {
    SKIP_UNLESS_MOUNTABLE();
  }
  // A run that waited for the clock to pass the times of a file system of
  // whole seconds took a second or more; one that met the churn, nine.
  constexpr std::chrono::milliseconds kQuickRun{500};
  const std::string postview_text_missing = kPostviewHeader + "\r\n\r\n";
  struct Row {
    const char* name;
    const Tool& tool;
    std::vector<BoardFile> files;
    std::string changed;  // the directory another program changes, if any
    bool dated_ahead;     // messages/ dated two hours ahead of the clock
    Expected expected;
  } rows[] = {
      {"markshow, 1.usr missing",
       kMarkshow,
       {},
       "",
       false,
       {0, kMarkshow.empty_answer, {"messages/1.usr"}}},
      {"markshow, messages/ dated ahead, 1.usr missing",
       kMarkshow,
       {},
       "",
       true,
       {0, kMarkshow.empty_answer, {"messages/1.usr"}}},
      {"markshow, messages/ dated ahead",
       kMarkshow,
       kMarkshow.board,
       "",
       true,
       {0, kMarkshow.shown}},
      {"postview, messages/ dated ahead, 1.TX missing",
       kPostview,
       {kPostview.board[0]},
       "",
       true,
       {0, postview_text_missing, {"messages/1.TX"}}},
      {"markshow under churn, 1.usr missing",
       kMarkshow,
       {},
       "messages",
       false,
       {0, kMarkshow.empty_answer, {"messages/1.usr"}}},
      {"postview under churn, 1.TX missing",
       kPostview,
       {kPostview.board[0]},
       "messages",
       false,
       {0, postview_text_missing, {"messages/1.TX"}}},
      {"boardshow under churn", kBoardshow, kBoardshow.board, ".", false, {0, kBoardshow.shown}},
      {"dirshow under churn", kDirshow, kDirshow.board, "areas", false, {0, kDirshow.shown}},
  };
  std::optional<MountedImage::Mount> mount;
  if (place.kind) {
    mount.emplace(*place.kind);
    ASSERT_EQ(mount->failure(), "") << MountedImage::name(*place.kind);
  }
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::optional<Fixture::Board> temporary;
    std::optional<Fixture::Board> mounted;
    static int boards = 0;
    if (mount) {
      mounted.emplace(mount->root() + "/board" + std::to_string(++boards));
    } else {
      temporary.emplace();
    }
    Fixture::Board& board = mount ? *mounted : *temporary;
    writable_by_all(board, ".");
    board.directory("messages");
    for (const BoardFile& file : row.files) board.file(file.path, file.content);
    writable_by_all(board, "messages");
    if (row.dated_ahead) dated_ahead(board, "messages");
    Churn churn(board.path(row.changed));
    ToolRun::Options options = unprivileged();
    if (!row.changed.empty()) {
      options.hooks.at_start = [&] { churn.start(); };
      options.hooks.at_end = [&] { churn.stop(); };
    }
    auto started = std::chrono::steady_clock::now();
    ToolRun::expect_run(row.tool.name, board, kAnswer, row.expected, options);
    EXPECT_LT(std::chrono::steady_clock::now() - started, kQuickRun);
  }
}

// Each place's case is named after it in camel case ("TheTemporaryDirectory").
std::string case_name(const testing::TestParamInfo<Place>& place) {
  std::string name;
  bool word_start = true;
  for (char c : std::string(place.param.name)) {
    auto byte = static_cast<unsigned char>(c);
    if (std::isalnum(byte)) name += word_start ? static_cast<char>(std::toupper(byte)) : c;
    word_start = std::isalnum(byte) == 0;
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(FaultsOfTheBoard, ListingsOnEachKindOfFileSystem,
                         testing::ValuesIn(kPlaces), case_name);

// A board kept on another machine and seen through a file server, while the
// board software there changes it: no watch of this machine sees a change
// made on the server, and the server's time stamps are whole seconds. No
// other build repeats such a run on its own copy of the board, so none of
// these runs is kept as a case for one.
class OnAFileServer : public testing::TestWithParam<FileServer::Kind> {
 private:
  CaseRecord::NotKept not_kept_;
};

// The spellings of `name` in `directory` other than `name` and `other`.
std::vector<std::string> other_spellings(const std::string& directory, const std::string& name,
                                         const std::string& other) {
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    std::string entry_name = entry.path().filename().string();
    if (entry_name != name && entry_name != other &&
        with_case(entry_name, std::tolower) == with_case(name, std::tolower)) {
      found.push_back(entry_name);
    }
  }
  return found;
}

// The server renames the tool's file to another letter case and back, as
// fast as it can, among thousands of other names, in its own directory:
// every run shows the record or ends as after an open that failed, and
// none creates a second spelling beside the file.
TEST_P(OnAFileServer, RenamesOnTheServerMakeNoSecondSpelling) {
  SKIP_WHEN_UNPRIVILEGED("only root may mount the file server");
  SKIP_WHEN_MISSING(FileServer::what_is_missing(GetParam()), "the file server cannot be mounted");
  SKIP_WHEN_EMULATED(
      "a run that misses the file may wait out the stamps' granularity, which the emulated "
      "build's one sequential run of the table cannot afford; the native builds run it");
  BOARDTOOLS_SKIP_IF(GetParam() == FileServer::Kind::sshfs,
                     "sshfs with its default caches answers a listing and the directory's stamps "
                     "from its cache, so a read that missed a name renamed on the server cannot "
                     "be told from a complete one: the limit the README states, which "
                     "-o dir_cache=no lifts (the row below)");
  constexpr int kRuns = 10;
  constexpr int kOtherNames = 2000;
  FileServer::Mount mount(GetParam());
  ASSERT_EQ(mount.failure(), "");
  struct Row {
    const Tool& tool;
    std::vector<BoardFile> files;
    std::string name;   // the file's spelling on the server
    std::string other;  // the spelling it is renamed to and back
    std::vector<Expected> outcomes;
  } rows[] = {
      {kMarkshow,
       {{"messages/1.USR", kMarkshow.board[0].content}},
       "1.USR",
       "1.uSR",
       {{0, kMarkshow.shown}, {1, MarkshowOutput::kDialogue}}},
      {kPostview,
       {kPostview.board[0], {"messages/1.tx", kPostview.board[1].content}},
       "1.tx",
       "1.tX",
       {{0, kPostview.shown}, {0, kPostviewHeader + "\r\n\r\n"}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.tool.name + ", " + row.name + " renamed to " + row.other + " and back");
    Fixture::Board server(mount.underneath() + "/" + row.tool.name);
    writable_by_all(server, ".");
    for (const BoardFile& file : row.files) write_file(server, file.path, file.content);
    for (int other = 0; other < kOtherNames; ++other) {
      server.file("messages/f" + std::to_string(other), "");
    }
    writable_by_all(server, "messages");
    const std::string messages = server.path("messages");
    FileServer::RenameLoop loop(messages, row.name, row.other);
    for (int run = 0; run < kRuns; ++run) {
      SCOPED_TRACE(testing::Message() << "run " << run + 1);
      ToolRun::Options options = unprivileged();
      options.witness.record_file_operations = true;
      bool kept = false;
      options.hooks.at_start = [&] { loop.start(); };
      options.hooks.at_end = [&] { kept = loop.stop(); };
      ToolRun::Result result =
          ToolRun::run(row.tool.name, mount.root() + "/" + row.tool.name, kAnswer, options);
      ASSERT_EQ(result.setup_failure, "");
      ASSERT_TRUE(kept) << row.name << " went under neither name";
      std::vector<std::string> second = other_spellings(messages, row.name, row.other);
      EXPECT_EQ(second, std::vector<std::string>{}) << "a second spelling beside " << row.name;
      for (const std::string& made : second) std::filesystem::remove(messages + "/" + made);
      Expected expected = row.outcomes.front();
      for (const Expected& outcome : row.outcomes) {
        if (outcome.status == result.exit_status && outcome.output.check(result.output)) {
          expected = outcome;
        }
      }
      expected.left_out = {{ToolRun::Rule::board_unchanged,
                            "the server renames the file meanwhile; its spellings are counted"}};
      ToolRun::expect_rules_kept(row.tool.name, result, {}, {}, expected, options);
    }
  }
}

// Another program of the user `id` holding every inotify instance that the
// user may have (fs.inotify.max_user_instances), from construction until
// the object goes, so that a tool run as that user can have no watch.
class WatchesUsedUp {
 public:
  explicit WatchesUsedUp(std::uint32_t id) {
    unsigned long most = 128;
    if (FILE* limit = std::fopen("/proc/sys/fs/inotify/max_user_instances", "r")) {
      if (std::fscanf(limit, "%lu", &most) != 1) most = 128;
      std::fclose(limit);
    }
    int report[2], command[2];
    if (::pipe2(report, O_CLOEXEC) != 0 || ::pipe2(command, O_CLOEXEC) != 0) {
      failure_ = "no pipes";
      return;
    }
    child_ = ::fork();
    if (child_ == 0) {
      ::close(report[0]);
      ::close(command[1]);
      // Descriptors enough for every instance, so that the user's limit ends
      // the making, not this process's.
      const rlimit descriptors = {most + 64, most + 64};
      int made[2] = {0, 0};  // instances, then the error that ended the making
      if (::setrlimit(RLIMIT_NOFILE, &descriptors) != 0 || ::setgroups(0, nullptr) != 0 ||
          ::setresgid(id, id, id) != 0 || ::setresuid(id, id, id) != 0) {
        made[1] = errno;
      } else {
        while (::inotify_init1(IN_CLOEXEC) >= 0) ++made[0];
        made[1] = errno;
      }
      ssize_t ignored = ::write(report[1], made, sizeof made);
      (void)ignored;
      char byte;
      ignored = ::read(command[0], &byte, 1);  // until the pipe closes
      ::_exit(0);
    }
    ::close(report[1]);
    ::close(command[0]);
    command_ = command[1];
    int made[2];
    if (child_ < 0 || ::read(report[0], made, sizeof made) != static_cast<ssize_t>(sizeof made)) {
      failure_ = "the holder of the instances did not report";
    } else if (made[1] != EMFILE || static_cast<unsigned long>(made[0]) > most) {
      failure_ = "the instances were not used up: " + std::to_string(made[0]) + " made, then " +
                 std::strerror(made[1]);
    }
    ::close(report[0]);
  }
  ~WatchesUsedUp() {
    if (command_ >= 0) ::close(command_);
    while (child_ > 0 && ::waitpid(child_, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  WatchesUsedUp(const WatchesUsedUp&) = delete;
  WatchesUsedUp& operator=(const WatchesUsedUp&) = delete;

  // Empty once every instance is held.
  const std::string& failure() const { return failure_; }

 private:
  pid_t child_ = -1;
  int command_ = -1;
  std::string failure_;
};

// The quickest of `runs` runs of markshow with the answer 1 on `board`,
// every one checked with `expected`, made with `options`.
std::chrono::steady_clock::duration quickest_run(Fixture::Board& board, const Expected& expected,
                                                 int runs,
                                                 ToolRun::Options options = unprivileged()) {
  // boardcheck proves a directory complete for its missing files, which on a
  // file server waits out the stamps' granularity: the time is the tool's
  // alone, and boardcheck is held against the tools on local boards.
  options.witness.checked_against_boardcheck = false;
  auto quickest = std::chrono::steady_clock::duration::max();
  for (int run = 0; run < runs; ++run) {
    auto started = std::chrono::steady_clock::now();
    ToolRun::expect_run("markshow", board, kAnswer, expected, options);
    quickest = std::min(quickest, std::chrono::steady_clock::now() - started);
  }
  return quickest;
}

// Nothing changes the board: a file that is there is found at once, and a
// missing one is created within a granularity of the whole-second stamps,
// also where the server's clock runs a day ahead of this machine's or a day
// behind it, which dates its directories so; and the same for a user who
// can have no watch, every inotify instance of theirs taken. Each bound is
// on the time beyond that of a run on a board in the temporary directory,
// which is all start-up here (the witness's, a sanitizer's).
TEST_P(OnAFileServer, FoundAtOnceAndCreatedWithinTheStampsGranularity) {
  SKIP_WHEN_UNPRIVILEGED("only root may mount the file server");
  SKIP_WHEN_MISSING(FileServer::what_is_missing(GetParam()), "the file server cannot be mounted");
  SKIP_WHEN_EMULATED(
      "each create may wait out the stamps' granularity, which the emulated build's one "
      "sequential run of the table cannot afford; the native builds run it");
  constexpr std::chrono::milliseconds kFound{200};
  constexpr std::chrono::milliseconds kCreated{2500};
  constexpr long kDay = 24 * 60 * 60;
  Fixture::Board local;
  write_board(local, kMarkshow);
  const auto start_up = quickest_run(local, {0, kMarkshow.shown}, 3);
  FileServer::Mount mount(GetParam());
  ASSERT_EQ(mount.failure(), "");
  struct Row {
    const char* name;
    std::vector<BoardFile> files;
    long dated;  // seconds ahead of this machine's clock
    Expected expected;
    std::chrono::milliseconds within;
    int runs;  // of which the quickest counts: a found file stays as it is
  } rows[] = {
      {"1.usr there", kMarkshow.board, 0, {0, kMarkshow.shown}, kFound, 3},
      {"1.usr missing", {}, 0, {0, kMarkshow.empty_answer, {"messages/1.usr"}}, kCreated, 1},
      {"1.usr missing, dated a day ahead",
       {},
       kDay,
       {0, kMarkshow.empty_answer, {"messages/1.usr"}},
       kCreated,
       1},
      {"1.usr missing, dated a day behind",
       {},
       -kDay,
       {0, kMarkshow.empty_answer, {"messages/1.usr"}},
       kCreated,
       1},
  };
  // A user of no account here, this test process's own, whose instances
  // may be used up without touching nobody's, which other tests' runs use.
  const auto no_watch_user = static_cast<std::uint32_t>(100'000 + ::getpid() % 100'000);
  int boards = 0;
  for (const Row& row : rows) {
    for (bool watched : {true, false}) {
      SCOPED_TRACE(std::string(row.name) + (watched ? "" : ", no watch to be had"));
      ToolRun::Options options = unprivileged();
      std::optional<WatchesUsedUp> used_up;
      if (!watched) {
        options.command.unprivileged_id = no_watch_user;
        used_up.emplace(no_watch_user);
        ASSERT_EQ(used_up->failure(), "");
      }
      const std::string name = "board" + std::to_string(++boards);
      Fixture::Board server(mount.underneath() + "/" + name);
      writable_by_all(server, ".");
      server.directory("messages");
      for (const BoardFile& file : row.files) write_file(server, file.path, file.content);
      writable_by_all(server, "messages");
      if (row.dated != 0) {
        timeval now;
        ::gettimeofday(&now, nullptr);
        const timespec dated[2] = {{now.tv_sec + row.dated, 0}, {now.tv_sec + row.dated, 0}};
        for (const char* directory : {"messages", "."}) {
          ASSERT_EQ(::utimensat(AT_FDCWD, server.path(directory).c_str(), dated, 0), 0);
        }
      }
      Fixture::Board view(mount.root() + "/" + name);
      EXPECT_LT(quickest_run(view, row.expected, row.runs, options) - start_up, row.within);
    }
  }
}

// The board's side of an exchange loop: messages/ lacks 1.usr, swap/ holds
// the real record as 1.USR, and both hold another file.
void write_exchanged_board(Fixture::Board& server) {
  writable_by_all(server, ".");
  write_file(server, "messages/other", "");
  write_file(server, "swap/other", "");
  write_file(server, "swap/1.USR", kMarkshow.board[0].content);
  writable_by_all(server, "messages");
  writable_by_all(server, "swap");
}

// The names of `directory` in byte order.
std::vector<std::string> names_in(const std::string& directory) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// markshow run `runs` times in `client` while the server exchanges messages/
// and swap/ of `server` as fast as it can: a record shown is always the real
// one, and nothing is created but 1.usr in messages/, or, where a create may
// land in the directory now at the path, beside 1.USR in swap/. Returns how
// many runs left that second spelling (each removed again).
int runs_under_exchanges(const std::string& client, Fixture::Board& server, bool create_holds,
                         int runs) {
  FileServer::ExchangeLoop loop(server.path("messages"), server.path("swap"), "1.USR");
  const std::vector<Expected> outcomes = {{0, kMarkshow.shown, {"messages/1.usr"}},
                                          {0, kMarkshow.empty_answer, {"messages/1.usr"}},
                                          {1, MarkshowOutput::kDialogue, {"messages/1.usr"}}};
  int second_spellings = 0;
  for (int run = 0; run < runs; ++run) {
    SCOPED_TRACE(testing::Message() << "run " << run + 1);
    ToolRun::Options options = unprivileged();
    options.witness.record_file_operations = true;
    // Under the loop a file server never settles: each of the lookup's four
    // reads may wait out the stamps' 2 s, and on a loaded machine traced
    // reads of sftp take seconds more; a hang still meets this bound.
    options.limits.timeout = std::chrono::seconds(40);
    bool kept = false;
    options.hooks.at_start = [&] { loop.start(); };
    options.hooks.at_end = [&] { kept = loop.stop(); };
    ToolRun::Result result = ToolRun::run("markshow", client, kAnswer, options);
    EXPECT_EQ(result.setup_failure, "");
    EXPECT_TRUE(kept) << "the two directories were not put back";
    Expected expected = outcomes.front();
    for (const Expected& outcome : outcomes) {
      if (outcome.status == result.exit_status && outcome.output.check(result.output)) {
        expected = outcome;
      }
    }
    expected.left_out = {{ToolRun::Rule::board_unchanged,
                          "the server exchanges two directories meanwhile; their names are held "
                          "to what may be created"}};
    ToolRun::expect_rules_kept("markshow", result, {}, {}, expected, options);
    std::vector<std::string> in_messages = names_in(server.path("messages"));
    std::vector<std::string> in_swap = names_in(server.path("swap"));
    bool created = std::find(in_messages.begin(), in_messages.end(), "1.usr") != in_messages.end();
    bool beside = std::find(in_swap.begin(), in_swap.end(), "1.usr") != in_swap.end();
    second_spellings += beside ? 1 : 0;
    if (created) std::filesystem::remove(server.path("messages/1.usr"));
    if (beside) std::filesystem::remove(server.path("swap/1.usr"));
    EXPECT_EQ(names_in(server.root()), (std::vector<std::string>{"messages", "swap"}));
    EXPECT_EQ(names_in(server.path("messages")), std::vector<std::string>{"other"});
    EXPECT_EQ(names_in(server.path("swap")), (std::vector<std::string>{"1.USR", "other"}));
    EXPECT_EQ(server.read("swap/1.USR"), kMarkshow.board[0].content);
    EXPECT_FALSE(create_holds && beside) << "an empty 1.usr beside 1.USR";
    if (testing::Test::HasFailure()) break;
  }
  return second_spellings;
}

// On this machine the create lands in the directory that was read, held
// open, wherever the exchanges have put it.
TEST(FaultsOfTheBoard, MessageDirectoryExchangedInALoop) {
  constexpr int kRuns = 40;
  Fixture::Board board;
  write_exchanged_board(board);
  runs_under_exchanges(board.root(), board, true, kRuns);
}

// On a file server the loop runs on the server's side. A create holds
// through bindfs; sshfs addresses nodes by path, so a create may land in the
// directory exchanged in at the path, beside 1.USR: the limit board_path.h
// states, counted here.
TEST_P(OnAFileServer, MessageDirectoryExchangedOnTheServer) {
  SKIP_WHEN_UNPRIVILEGED("only root may mount the file server");
  SKIP_WHEN_MISSING(FileServer::what_is_missing(GetParam()), "the file server cannot be mounted");
  SKIP_WHEN_EMULATED(
      "each create may wait out the stamps' granularity, which the emulated build's one "
      "sequential run of the table cannot afford; the native builds run it");
  constexpr int kRuns = 10;
  FileServer::Mount mount(GetParam());
  ASSERT_EQ(mount.failure(), "");
  Fixture::Board server(mount.underneath() + "/exchanged");
  write_exchanged_board(server);
  bool path_addressed = GetParam() != FileServer::Kind::bindfs_over_ext4_whole_seconds;
  int second = runs_under_exchanges(mount.root() + "/exchanged", server, !path_addressed, kRuns);
  RecordProperty("runs_with_a_second_spelling", second);
  std::cout << "runs that left 1.usr beside 1.USR: " << second << " of " << kRuns << "\n";
}

// boardcheck on a file server notes what the proof of a missing file needs
// there, and on sshfs, which the mount table names, the option it must be
// mounted with; notes count as no problem.
TEST_P(OnAFileServer, BoardcheckNotesWhatTheProofNeedsThere) {
  SKIP_WHEN_UNPRIVILEGED("only root may mount the file server");
  SKIP_WHEN_MISSING(FileServer::what_is_missing(GetParam()), "the file server cannot be mounted");
  FileServer::Mount mount(GetParam());
  ASSERT_EQ(mount.failure(), "");
  Fixture::Board server(mount.underneath() + "/boardcheck");
  Fixture::write_sample_board(server);
  std::string notes =
      "note: the working directory lies on a file system that may change without this host "
      "seeing it (a file server or a FUSE pass-through): there the tools prove a file missing "
      "only once its directory's stamps have stayed the same for one granularity of them, so a "
      "create waits that long, up to 2 seconds\n";
  if (GetParam() != FileServer::Kind::bindfs_over_ext4_whole_seconds) {
    notes +=
        "note: the working directory lies on sshfs: mount it with -o dir_cache=no, or sshfs may "
        "answer the tools' listings from its cache, and the proof of a missing file fails; how "
        "it is mounted cannot be seen from here\n";
  }
  ToolRun::Result result = ToolRun::run("boardcheck", mount.root() + "/boardcheck", "");
  ASSERT_EQ(result.setup_failure, "");
  EXPECT_EQ(result.exit_status, 0) << result.output;
  EXPECT_EQ(result.errors, "");
  EXPECT_TRUE(result.output.ends_with(notes + "no problems\n")) << result.output;
}

INSTANTIATE_TEST_SUITE_P(EachKind, OnAFileServer,
                         testing::Values(FileServer::Kind::bindfs_over_ext4_whole_seconds,
                                         FileServer::Kind::sshfs,
                                         FileServer::Kind::sshfs_without_directory_cache),
                         [](const testing::TestParamInfo<FileServer::Kind>& kind) {
                           switch (kind.param) {
                             case FileServer::Kind::bindfs_over_ext4_whole_seconds:
                               return "bindfs";
                             case FileServer::Kind::sshfs:
                               return "sshfs";
                             case FileServer::Kind::sshfs_without_directory_cache:
                               return "sshfs_no_dir_cache";
                           }
                           return "";
                         });

// A tool run under a clock a day behind, as on a board whose file server's
// clock runs ahead: every time stamp then lies ahead of the tool's clock.
// The clock is set back by libfaketime, preloaded. The rows above show that
// a directory dated ahead takes the same path under the witness. An AddressSanitizer
// build accepts the library loaded ahead of its runtime once told so.
TEST(FaultsOfTheBoard, ToolUnderAClockADayBehind) {
  const std::string library = BOARDTOOLS_LIBFAKETIME;
  BOARDTOOLS_SKIP_IF(library.empty(), "libfaketime cannot be preloaded into this build's tools");
  struct Row {
    const Tool& tool;
    std::vector<BoardFile> files;
    Expected expected;
  } rows[] = {
      {kMarkshow, {}, {0, kMarkshow.empty_answer, {"messages/1.usr"}}},
      {kMarkshow, kMarkshow.board, {0, kMarkshow.shown}},
      {kPostview, {kPostview.board[0]}, {0, kPostviewHeader + "\r\n\r\n", {"messages/1.TX"}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.tool.name + (row.expected.created.empty() ? "" : ", its file missing"));
    Fixture::Board board;
    board.directory("messages");
    for (const BoardFile& file : row.files) write_file(board, file.path, file.content);
    ToolRun::Options options = unprivileged();
    options.parent.launcher = {"/usr/bin/env", "LD_PRELOAD=" + library, "FAKETIME=-1d",
                               "ASAN_OPTIONS=verify_asan_link_order=0"};
    Expected expected = row.expected;
    expected.left_out = {{ToolRun::Rule::witness,
                          "libfaketime opens shared memory in /dev/shm for writing as it starts"}};
    ToolRun::Result result = ToolRun::expect_run(row.tool.name, board, kAnswer, expected, options);
    // libfaketime names its shared memory after the process, which ends
    // before libfaketime removes it; left there, it would fail a later run
    // given the same process ID.
    for (const char* name : {"/dev/shm/faketime_shm_", "/dev/shm/sem.faketime_sem_"}) {
      if (result.process_id > 0) ::unlink((name + std::to_string(result.process_id)).c_str());
    }
    ASSERT_EQ(result.setup_failure, "");
  }
}

// Two runs of markshow at once on a board without its file, each behind the
// witness: the one that finds its spelling made by the other between its
// listing and its exclusive create opens that file as found. The first run,
// once it has asked, gives the second its answer and takes its own, so that
// both go on together: in 64 to 80 rounds of 100 (four runs of this test
// measured) an exclusive create met the other run's file. Every run ends
// with status 0 and the zero record, and one empty file is left.
TEST(FaultsOfTheBoard, TwoRunsAtOnceOnABoardWithoutTheFile) {
  constexpr int kRounds = 100;
  // A line of the witness's record: an exclusive create that found the file.
  auto met_the_file = [](const std::string& record) {
    for (std::size_t at = record.find("EEXIST"); at != std::string::npos;
         at = record.find("EEXIST", at + 1)) {
      std::size_t line = record.rfind('\n', at);
      if (record.find("O_EXCL", line == std::string::npos ? 0 : line) < at) return true;
    }
    return false;
  };
  int met = 0;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(testing::Message() << "round " << round);
    Fixture::Board board;
    board.directory("messages");
    ToolRun::Options options;
    options.streams.input = ToolRun::Input::pipe;
    options.witness.record_file_operations = true;
    ToolRun::Started second = ToolRun::start("markshow", board.root(), kAnswer, options);
    options.hooks.step = ToolRun::Step{kMarkshow.question, [&second] { second.give_input(); }};
    ToolRun::Started first = ToolRun::start("markshow", board.root(), kAnswer, options);
    const ToolRun::Result results[] = {ToolRun::finish(first), ToolRun::finish(second)};
    for (const ToolRun::Result& result : results) {
      ToolRun::expect_rules_kept(
          "markshow", result, {}, {},
          {0,
           kMarkshow.empty_answer,
           {"messages/1.usr"},
           {{ToolRun::Rule::board_unchanged, "the two runs share the board, checked after both"}}},
          options);
    }
    met += met_the_file(results[0].file_operations) || met_the_file(results[1].file_operations);
    EXPECT_TRUE(Unchanged({{"messages", board.snapshot()["messages"]}}, board.snapshot(),
                          {"messages/1.usr"}));
    if (testing::Test::HasFailure()) return;
  }
  EXPECT_GT(met, 0) << "in no round did an exclusive create meet the other run's file";
}

// boardshow tests that its file exists and opens it, from one lookup, without
// creating anything. Here the open by the host path the lookup found fails
// as if the file had gone meanwhile (strace fails that open), and the reads
// of the lookup made again come back empty (the third and fourth getdents64
// of the run): the open fails, nothing is written after the answer, the run
// ends with status 1, and the witness sees no create tried.
TEST(FaultsOfTheBoard, BoardshowNeverCreatesTheFileItTested) {
  SKIP_WHEN_EMULATED(
      "the emulator reads directories of its own first, so the third read is not the open's");
  Fixture::Board board;
  write_board(board, kBoardshow);
  ToolRun::Options options = unprivileged();
  // Which openat of its process opens the file: the one a run with no fault
  // makes with O_NOCTTY, as the tools open every data file.
  options.witness.record_file_operations = true;
  ToolRun::Result plain = ToolRun::run("boardshow", board.root(), kAnswer, options);
  int openats = 0;
  int file_open = 0;
  std::map<std::string, int> openats_by_process;
  std::istringstream record(plain.file_operations);
  for (std::string line; file_open == 0 && std::getline(record, line);) {
    std::string process = line.substr(0, line.find(' '));
    if (line.find(" openat(") == std::string::npos) continue;
    openats = ++openats_by_process[process];
    if (line.find("O_NOCTTY") != std::string::npos) file_open = openats;
  }
  ASSERT_NE(file_open, 0) << "no open of the data file in the record:\n" << plain.file_operations;
  options.witness.injected_fault =
      "openat:error=ENOENT:when=" + std::to_string(file_open) + " getdents64:retval=0:when=3..4";
  ToolRun::expect_run("boardshow", board, kAnswer, {1, BoardshowOutput::kDialogue}, options);
}

// A run that finds each of its files, at its own spelling or at another,
// does so with plain reads, and makes no watch: strace records, and fails,
// every inotify_init1 of the run, so the run still ends as without one.
TEST(FaultsOfTheBoard, ARunThatFindsItsFilesMakesNoWatch) {
  for (const Tool& tool : kTools) {
    for (auto rename : {same_path, swapped_case}) {
      Fixture::Board board;
      write_board(board, tool, rename);
      SCOPED_TRACE(tool.name + (rename == same_path ? "" : ", every name in the other case"));
      ToolRun::Options options = unprivileged();
      options.witness.injected_fault = "inotify_init1:error=EMFILE";
      ToolRun::Result result =
          ToolRun::expect_run(tool.name, board, kAnswer, {0, tool.shown}, options);
      EXPECT_EQ(result.file_operations.find("inotify_init1("), std::string::npos)
          << result.file_operations;
    }
  }
}

}  // namespace
