/*
 * Builds the strace command line that records a tool run's file operations, turns the recorded
 * text back into calls, and judges them. Log owns the temporary directory that strace writes into:
 * command() gives the words to put before the tool's own, and content() fetches the record once
 * the run is over. Both directory_reads and KeepsToTheRules pass that text through calls_of, which
 * joins interrupted calls and parses them into Call values. KeepsToTheRules then replays the calls
 * in the order of the record, because what a descriptor number means depends on the calls before
 * it.
 */
#include "file_witness.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <map>
#include <set>
#include <sstream>

namespace FileWitness {
namespace {

// Every call that opens, writes, closes, or changes an entry or its
// attributes, and each read of a directory's entries or watch of its names.
// A name strace may not know on every host is marked with "?".
constexpr const char* kWatchedCalls =
    "open,openat,?openat2,creat,close,dup2,dup3,getdents64,inotify_add_watch,"
    "write,writev,pwrite64,pwritev,?pwritev2,sendfile,?copy_file_range,splice,"
    "rename,renameat,?renameat2,link,linkat,symlink,symlinkat,unlink,unlinkat,rmdir,"
    "mkdir,mkdirat,mknod,mknodat,truncate,ftruncate,fallocate,"
    "chmod,fchmod,fchmodat,?fchmodat2,chown,fchown,fchownat,lchown,"
    "utime,utimes,futimesat,utimensat";

// Each of these takes the descriptor it writes to as its first argument, which is where
// KeepsToTheRules looks for it.
constexpr const char* kWriteCalls[] = {"write", "writev", "pwrite64", "pwritev", "pwritev2"};
// Calls that write one descriptor from another; none has a place in these tools.
constexpr const char* kTransferCalls[] = {"sendfile", "copy_file_range", "splice"};
// Calls that are never made by a tool that only looks.
constexpr const char* kChangingCalls[] = {
    "creat",     "rename",    "renameat", "renameat2", "link",     "linkat",    "symlink",
    "symlinkat", "rmdir",     "mkdir",    "mkdirat",   "mknod",    "mknodat",   "truncate",
    "ftruncate", "fallocate", "chmod",    "fchmod",    "fchmodat", "fchmodat2", "chown",
    "fchown",    "fchownat",  "lchown",   "utime",     "utimes",   "futimesat", "utimensat"};

// The file each tool may create when it is missing, folded to lower case.
constexpr std::pair<std::string_view, std::string_view> kCreatable[] = {
    {"markshow", "messages/1.usr"},
    {"postview", "messages/1.tx"},
};

// One call as strace wrote it.
struct Call {
  std::string name;
  // Flags are searched for here, so a file whose name contains "O_CREAT" cannot be mistaken for
  // the flag.
  std::string arguments;  // without the quoted strings
  // In the order of the arguments; path_of takes the first as the path.
  std::vector<std::string> strings;
  long result = -1;
  // The whole call, joined again if it was interrupted, for use in failure messages.
  std::string line;
};

// The quoted strings of `text` (escapes kept as strace wrote them), and the
// text with each replaced by "S".
void split_strings(std::string_view text, std::string& rest, std::vector<std::string>& strings) {
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text[at] != '"') {
      rest += text[at];
      continue;
    }
    std::string quoted;
    for (++at; at < text.size() && text[at] != '"'; ++at) {
      // A backslash takes the byte after it along, so an escaped quote inside a name does not end
      // the string.
      if (text[at] == '\\' && at + 1 < text.size()) quoted += text[at++];
      quoted += text[at];
    }
    strings.push_back(quoted);
    rest += 'S';
  }
}

// Splits one line into its parts; false for a line that is not a finished call. For example,
// openat(AT_FDCWD, "messages/1.usr", O_RDONLY) = 3 gives the name openat, the arguments AT_FDCWD,
// S, O_RDONLY, one string and the result 3.
bool parse(const std::string& line, Call& call) {
  std::size_t open = line.find('(');
  // Searched from the end, so that the same characters inside a file name do not cut the arguments
  // short.
  std::size_t equals = line.rfind(") = ");
  if (open == std::string::npos || equals == std::string::npos || equals < open) return false;
  call.name = line.substr(0, open);
  for (char byte : call.name) {
    if (!(std::isalnum(static_cast<unsigned char>(byte)) || byte == '_')) return false;
  }
  split_strings(std::string_view(line).substr(open + 1, equals - open - 1), call.arguments,
                call.strings);
  // The 4 skips the length of ") = ". Parsing stops at the first byte that is no digit, so "-1
  // ENOENT (No such file or directory)" gives -1.
  call.result = std::strtol(line.c_str() + equals + 4, nullptr, 0);
  call.line = line;
  return true;
}

// Finds `flag` only as a whole word: O_DIRECT is not found in O_DIRECTORY, as the byte after the
// match is a letter. A partial match does not end the search, since the full word may still
// follow.
bool has_flag(const std::string& arguments, std::string_view flag) {
  for (std::size_t at = arguments.find(flag); at != std::string::npos;
       at = arguments.find(flag, at + 1)) {
    std::size_t end = at + flag.size();
    bool starts = at == 0 || !(std::isalnum(static_cast<unsigned char>(arguments[at - 1])) ||
                               arguments[at - 1] == '_');
    bool ends =
        end == arguments.size() ||
        !(std::isalnum(static_cast<unsigned char>(arguments[end])) || arguments[end] == '_');
    if (starts && ends) return true;
  }
  return false;
}

// Reads the leading descriptor: "5, S, O_RDONLY" gives 5. Text that starts with no number gives 0,
// so path_of rules out AT_FDCWD before it asks.
long first_number(const std::string& arguments) {
  return std::strtol(arguments.c_str(), nullptr, 0);
}

std::string folded(std::string text) {
  for (char& byte : text) byte = static_cast<char>(std::tolower(static_cast<unsigned char>(byte)));
  return text;
}

bool one_of(const std::string& name, const auto& names) {
  for (std::string_view listed : names) {
    if (name == listed) return true;
  }
  return false;
}

// The calls of the record, an unfinished call joined to its resumption.
std::vector<Call> calls_of(std::string_view log) {
  std::vector<Call> calls;
  std::map<std::string, std::string> unfinished;  // by process id
  std::istringstream lines{std::string(log)};
  for (std::string line; std::getline(lines, line);) {
    std::size_t space = line.find(' ');
    std::string process = line.substr(0, space);
    if (space == std::string::npos ||
        process.find_first_not_of("0123456789") != std::string::npos) {
      continue;
    }
    // strace pads short process ids with blanks, so all blanks before the call are dropped, not
    // just one.
    line.erase(0, line.find_first_not_of(' ', space));
    constexpr std::string_view kUnfinished = " <unfinished ...>";
    if (line.size() >= kUnfinished.size() &&
        line.compare(line.size() - kUnfinished.size(), kUnfinished.size(), kUnfinished) == 0) {
      // Held by process, because calls of several processes may be interrupted at the same time.
      unfinished[process] = line.substr(0, line.size() - kUnfinished.size());
      continue;
    }
    if (line.rfind("<... ", 0) == 0) {
      std::size_t resumed = line.find("resumed>");
      if (resumed == std::string::npos) continue;
      // The 8 is the length of "resumed>". The joined call takes its place in the list where it
      // resumed, which is when its result was known.
      line = unfinished[process] + line.substr(resumed + 8);
      unfinished.erase(process);
    }
    Call call;
    if (parse(line, call)) calls.push_back(call);
  }
  return calls;
}

}  // namespace

std::string_view creatable_file(std::string_view tool) {
  for (const auto& [name, path] : kCreatable) {
    if (name == tool) return path;
  }
  return {};
}

// On failure directory_ stays empty, which command() and the destructor test for. mkdtemp opens
// the directory to its owner alone, hence the wider mode afterwards.
Log::Log() {
  char directory[] = "/tmp/witness-XXXXXX";
  if (::mkdtemp(directory) == nullptr) return;
  directory_ = directory;
  ::chmod(directory, 0777);
}

Log::~Log() {
  if (directory_.empty()) return;
  ::unlink(path().c_str());
  ::rmdir(directory_.c_str());
}

std::vector<std::string> Log::command(const std::string& injected_fault) const {
  const std::string strace = BOARDTOOLS_STRACE;
  if (directory_.empty() || strace.empty() || ::access(strace.c_str(), X_OK) != 0) return {};
  std::string traced = std::string("trace=") + kWatchedCalls;
  // With -f and -o, strace starts each line with the process id that calls_of needs. -qq and
  // signal=none keep other messages out, and -s 0 drops written data, while file names are still
  // printed in full.
  std::vector<std::string> words = {strace, "-f", "--seccomp-bpf", "-qq", "-e", "signal=none", "-s",
                                    "0",    "-o", path()};
  std::istringstream faults(injected_fault);
  for (std::string fault; faults >> fault;) {
    // Only a traced call can be injected into.
    traced.push_back(',');
    // For "read:error=EIO" this adds "read" to the traced calls; a fault without a colon is added
    // whole.
    traced.append(fault, 0, fault.find(':'));
    words.insert(words.end(), {"-e", "inject=" + fault});
  }
  // Added after the loop, when the list of traced calls is complete. The "--" ends strace's own
  // options, so those of the tool are left to the tool.
  words.insert(words.end(), {"-e", traced, "--"});
  return words;
}

std::string Log::content() const {
  int descriptor = ::open(path().c_str(), O_RDONLY | O_CLOEXEC);
  // A record that was never written reads as empty, which KeepsToTheRules reports as a failure.
  if (descriptor < 0) return "";
  std::string all;
  char buffer[4096];
  for (;;) {
    ssize_t got = ::read(descriptor, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    all.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(descriptor);
  return all;
}

DirectoryReads directory_reads(std::string_view log) {
  DirectoryReads reads;
  for (const Call& call : calls_of(log)) {
    bool opens = call.name == "open" || call.name == "openat" || call.name == "openat2";
    if (opens && call.result >= 0 && has_flag(call.arguments, "O_DIRECTORY")) ++reads.opens;
    // getdents64 returns 0 only at the end of a directory, so a listing read in three calls
    // returning 96, 48 and 0 counts once.
    if (call.name == "getdents64" && call.result == 0) ++reads.listings;
    if (call.name == "inotify_add_watch" && call.result >= 0) ++reads.watches;
  }
  return reads;
}

testing::AssertionResult KeepsToTheRules(std::string_view log, std::string_view tool,
                                         bool creates) {
  std::string_view creatable = creatable_file(tool);
  std::set<std::string> created;
  std::set<long> opened;  // descriptors of files the run opened
  std::vector<Call> calls = calls_of(log);
  // Without this check a run that strace did not record would break no rule and pass.
  if (calls.empty()) return testing::AssertionFailure() << "the witness recorded no call";
  auto broken = [](const Call& call, std::string_view rule) {
    return testing::AssertionFailure() << rule << ": " << call.line;
  };
  // Directories the run holds open, by descriptor, so that a name given
  // relative to one is known by its path.
  std::map<long, std::string> directories;
  auto path_of = [&](const Call& call) {
    std::string path = call.strings.empty() ? std::string() : call.strings.front();
    // The calls ending in "at" take a directory descriptor first; openat2 does too but ends
    // otherwise.
    bool relative_to_descriptor = call.name.ends_with("at") || call.name == "openat2";
    if (!relative_to_descriptor || call.arguments.rfind("AT_FDCWD", 0) == 0 || path.empty() ||
        path.front() == '/') {
      return path;
    }
    auto directory = directories.find(first_number(call.arguments));
    // A descriptor that is not known as a directory leaves the name as the tool gave it.
    if (directory == directories.end()) return path;
    // With "messages" open as descriptor 5, the name "1.usr" given relative to 5 becomes
    // "messages/1.usr"; "." is the directory itself.
    return path == "." ? directory->second : directory->second + "/" + path;
  };
  for (const Call& call : calls) {
    const std::string& arguments = call.arguments;
    if (call.name == "open" || call.name == "openat" || call.name == "openat2") {
      // The result is not looked at, so a failed attempt breaks the rule too. It also holds for
      // the creatable file, which must therefore be created through a read-only open.
      if (has_flag(arguments, "O_WRONLY") || has_flag(arguments, "O_RDWR") ||
          has_flag(arguments, "O_TRUNC")) {
        return broken(call, "a file opened with write access");
      }
      std::string path = path_of(call);
      if (call.result >= 0 && has_flag(arguments, "O_DIRECTORY")) directories[call.result] = path;
      if (has_flag(arguments, "O_CREAT")) {
        if (creatable.empty() || folded(path) != creatable) {
          return broken(call, "a file opened to create that the tool may not create");
        }
        // A failed attempt to create the tool's own file passes, even in a run that is to create
        // none.
        if (call.result >= 0 && !creates) {
          return broken(call, "a file created in a run that is to create none");
        }
        if (call.result >= 0) created.insert(path);
      }
      if (call.result >= 0) opened.insert(call.result);
    } else if (call.name == "close") {
      opened.erase(first_number(arguments));
      directories.erase(first_number(arguments));
    } else if (call.name == "dup2" || call.name == "dup3") {
      std::size_t comma = arguments.find(',');
      // For "5, 1" the target is 1; the flags that dup3 adds after it are not read.
      long target = comma == std::string::npos ? -1 : first_number(arguments.substr(comma + 1));
      // A copy of an opened file makes the target count as an opened file as well; a copy of
      // anything else replaces what the target stood for.
      if (call.result >= 0 && opened.count(first_number(arguments)) != 0) {
        opened.insert(target);
      } else if (call.result >= 0) {
        opened.erase(target);
      }
    } else if (one_of(call.name, kTransferCalls)) {
      return broken(call, "a transfer between descriptors");
    } else if (one_of(call.name, kWriteCalls)) {
      long written = first_number(arguments);
      if (written != 1) return broken(call, "a write to a descriptor other than standard output");
      if (opened.count(1) != 0) return broken(call, "a write to a file in standard output's place");
    } else if (call.name == "unlink" || call.name == "unlinkat") {
      // Paths are compared as path_of gives them, letter case included, so the removal must name
      // the file just as its creation did.
      if (call.strings.empty() || created.count(path_of(call)) == 0) {
        return broken(call, "a removal of a file the run did not create");
      }
    } else if (one_of(call.name, kChangingCalls)) {
      // Also judged without the result: the attempt alone breaks the rule.
      return broken(call, "a change to the file system");
    }
  }
  // Calls with no branch above, such as getdents64 and inotify_add_watch, only look and so pass.
  return testing::AssertionSuccess();
}

}  // namespace FileWitness
