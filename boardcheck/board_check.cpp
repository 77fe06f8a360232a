#include "board_check.h"

#include <initializer_list>
#include <string>
#include <vector>

#include "board_path.h"
#include "console.h"
#include "platform.h"
#include "text_value.h"

namespace BoardCheck {
namespace {

using Headers = BoardFiles::MessageHeaders;
constexpr std::size_t kHeaderLength = static_cast<std::size_t>(Headers::kLength);
constexpr std::int64_t kBlockLength = BoardFiles::MessageTexts::kLength;

// The counted texts of a header that postview shows.
struct CountedField {
  const char* name;
  std::size_t offset;  // of the length byte
  int capacity;
};
constexpr CountedField kCountedFields[] = {
    {"from", Headers::kFrom, Headers::kNameCapacity},
    {"to", Headers::kTo, Headers::kNameCapacity},
    {"subject", Headers::kSubject, Headers::kSubjectCapacity}};

constexpr std::int64_t kLongestLine = static_cast<std::int64_t>(TextValue::kMaxLength);

// Pieces in which every file is read.
constexpr std::size_t kPieceSize = std::size_t{64} * 1024;

std::int32_t int32_at(const std::uint8_t* bytes) {
  std::uint32_t value =
      static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
      static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
  return static_cast<std::int32_t>(value);
}

std::string number(std::int64_t value) { return std::to_string(value); }

// "1 record", "5 records".
std::string counted(std::int64_t count, const char* singular, const char* plural) {
  return format("{} {}", {number(count), count == 1 ? singular : plural});
}

}  // namespace

std::string format(const char* pattern, std::initializer_list<std::string_view> values) {
  std::string result;
  const std::string_view* value = values.begin();
  for (const char* at = pattern; *at != '\0'; ++at) {
    if (at[0] == '{' && at[1] == '}' && value != values.end()) {
      result += *value++;
      ++at;
    } else {
      result += *at;
    }
  }
  return result;
}

std::string shown(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string result;
  for (char byte : bytes) {
    auto value = static_cast<unsigned char>(byte);
    if (value >= 0x20 && value < 0x7F) {
      result += byte;
    } else {
      result += "\\x";
      result += kDigits[value >> 4];
      result += kDigits[value & 0xF];
    }
  }
  return result;
}

void HeaderFindings::feed(const std::uint8_t* bytes, std::size_t count) {
  while (count > 0) {
    if (partial_count_ == 0 && count >= kHeaderLength) {
      check(bytes);
      bytes += kHeaderLength;
      count -= kHeaderLength;
      continue;
    }
    std::size_t wanted = kHeaderLength - partial_count_;
    std::size_t taken = count < wanted ? count : wanted;
    for (std::size_t at = 0; at < taken; ++at) partial_[partial_count_ + at] = bytes[at];
    partial_count_ += taken;
    bytes += taken;
    count -= taken;
    if (partial_count_ == kHeaderLength) {
      check(partial_);
      partial_count_ = 0;
    }
  }
}

void HeaderFindings::feed_zeros(std::int64_t count) {
  static constexpr std::uint8_t kZeros[kHeaderLength] = {};
  if (partial_count_ > 0) {
    std::int64_t rest = static_cast<std::int64_t>(kHeaderLength - partial_count_);
    std::int64_t taken = count < rest ? count : rest;
    feed(kZeros, static_cast<std::size_t>(taken));
    count -= taken;
  }
  // An all-zero header names blocks 0 to 0, within every text file that is
  // there, and has no overlong field: it is counted and holds no finding.
  std::int64_t whole = count / static_cast<std::int64_t>(kHeaderLength);
  headers_ += whole;
  feed(kZeros, static_cast<std::size_t>(count % static_cast<std::int64_t>(kHeaderLength)));
}

void HeaderFindings::finish() {
  if (partial_count_ == 0) return;
  for (std::size_t at = partial_count_; at < sizeof partial_; ++at) partial_[at] = 0;
  check(partial_);
  partial_count_ = 0;
}

void HeaderFindings::check(const std::uint8_t* header) {
  ++headers_;
  std::int64_t first = int32_at(header + Headers::kFirstTextBlock);
  std::int64_t last = int32_at(header + Headers::kLastTextBlock);
  if (first <= last) {
    if (last - first + 1 > kManyBlocks && many_.count++ == 0) {
      many_.header = headers_;
      many_.from = first;
      many_.to = last;
    }
    if (text_blocks_ >= 0 && last > text_blocks_ && beyond_.count++ == 0) {
      beyond_.header = headers_;
      beyond_.from = first > text_blocks_ ? first : text_blocks_ + 1;
      beyond_.to = last;
    }
  }
  for (const CountedField& field : kCountedFields) {
    int length = header[field.offset];
    if (length > field.capacity && overlong_.count++ == 0) {
      overlong_.header = headers_;
      overlong_.field = field.name;
      overlong_.from = length;
      overlong_.to = field.capacity;
    }
  }
}

std::string HeaderFindings::lines(std::string_view text_path) const {
  std::string result;
  auto headers = [](const First& first) {
    return first.count == 1 ? format("header {}", {number(first.header)})
                            : format("{} headers, the first header {},",
                                     {number(first.count), number(first.header)});
  };
  if (beyond_.count > 0) {
    result += format(
        "  {} names blocks {} to {}, beyond block {}, the last of {}: postview shows each as an "
        "empty line\n",
        {headers(beyond_), number(beyond_.from), number(beyond_.to), number(text_blocks_),
         text_path});
  }
  if (many_.count > 0) {
    result += format(
        "  {} names {} blocks, {} to {}, more than a million: postview writes a line for each\n",
        {headers(many_), number(many_.to - many_.from + 1), number(many_.from), number(many_.to)});
  }
  if (overlong_.count > 0) {
    result += format(
        "  {} has the length byte {} in its {} text, longer than its field of {} bytes: "
        "postview shows the whole field{}\n",
        {headers(overlong_), number(overlong_.from), overlong_.field, number(overlong_.to),
         overlong_.count > 1 ? format(" (of each such text)", {}) : std::string()});
  }
  return result;
}

int HeaderFindings::problems() const {
  return static_cast<int>(beyond_.count > 0) + static_cast<int>(many_.count > 0) +
         static_cast<int>(overlong_.count > 0);
}

void ListFindings::end_line() {
  if (line_length_ > kLongestLine && long_lines_++ == 0) {
    first_long_line_ = lines_;
    first_long_length_ = line_length_;
  }
  in_line_ = false;
  line_length_ = 0;
}

void ListFindings::start_line() {
  if (in_line_) return;
  in_line_ = true;
  ++lines_;
}

void ListFindings::feed(const std::uint8_t* bytes, std::size_t count) {
  while (count > 0) {
    LineRule::Run run = splitter_.take(bytes, count);
    switch (run.part) {
      case LineRule::Part::text:
        start_line();
        line_length_ += static_cast<std::int64_t>(run.length);
        break;
      case LineRule::Part::line_feed:
        start_line();
        if (lone_line_feeds_++ == 0) first_lone_line_feed_line_ = lines_;
        ++line_length_;
        break;
      case LineRule::Part::line_end:
        start_line();
        end_line();
        break;
      case LineRule::Part::line_end_feed:
        break;
      case LineRule::Part::end_of_data:
        end_offset_ = offset_;
        if (in_line_) end_line();
        break;
      case LineRule::Part::behind_end:
        behind_end_ += static_cast<std::int64_t>(run.length);
        break;
    }
    offset_ += static_cast<std::int64_t>(run.length);
    bytes += run.length;
    count -= run.length;
  }
}

void ListFindings::feed_zeros(std::int64_t count) {
  if (count <= 0) return;
  // Zero bytes hold no CR, LF or end-of-file byte.
  if (splitter_.take_zeros() == LineRule::Part::text) {
    start_line();
    line_length_ += count;
  } else {
    behind_end_ += count;
  }
  offset_ += count;
}

void ListFindings::finish() {
  if (in_line_) end_line();
}

std::string ListFindings::lines() const {
  std::string result;
  if (lone_line_feeds_ > 0) {
    result += format(
        "  {} LF alone, the first in line {}: dirshow ends lines at CR only, so it reads the "
        "lines they end as one\n",
        {counted(lone_line_feeds_, "line end is", "line ends are"),
         number(first_lone_line_feed_line_)});
  }
  if (lines_ % BoardFiles::FileAreas::kLinesPerArea != 0) {
    std::string area = number(lines_ / BoardFiles::FileAreas::kLinesPerArea + 1);
    result += format(
        "  line {}, the name of area {}, has no second line: dirshow ends with status 1 for "
        "area {}\n",
        {number(lines_), area, area});
  }
  if (long_lines_ > 0) {
    result += format(
        "  line {} is {} bytes long, more than the {} a text value holds{}: dirshow keeps the "
        "first {} bytes of each\n",
        {number(first_long_line_), number(first_long_length_), number(kLongestLine),
         long_lines_ > 1 ? format(" ({} such lines)", {number(long_lines_)}) : std::string(),
         number(kLongestLine)});
  }
  if (behind_end_ > 0) {
    result += format("  {} behind the end-of-file byte at offset {}: dirshow reads none of them\n",
                     {counted(behind_end_, "byte lies", "bytes lie"), number(end_offset_)});
  }
  return result;
}

int ListFindings::problems() const {
  return static_cast<int>(lone_line_feeds_ > 0) +
         static_cast<int>(lines_ % BoardFiles::FileAreas::kLinesPerArea != 0) +
         static_cast<int>(long_lines_ > 0) + static_cast<int>(behind_end_ > 0);
}

namespace {

// How a file's bytes are looked at.
enum class Analysis {
  read_only,   // read through, so that a read failure shows; no byte is looked at
  headers,     // read through HeaderFindings
  size_only,   // only its size is taken: no check looks at its bytes
  area_lines,  // read through ListFindings; counted in areas, not records
};

// What a tool does when its file is not there, when it creates it, and when
// it cannot read it.
struct DataFile {
  const char* path;  // as the tools write it
  const char* tool;
  std::int64_t record_length;  // 0 for the list
  const char* unit;            // "record", "block"
  const char* units;
  const char* not_there;
  const char* when_created;  // nullptr: the tool never creates it
  const char* unreadable;
  Analysis analysis;
};

// The five files, in the order of the report.
constexpr DataFile kDataFiles[] = {
    {BoardFiles::MessageAreas::kPath, "boardshow", BoardFiles::MessageAreas::kLength, "record",
     "records", "boardshow writes \"msgareas.bbs File Not Found.\" and ends with status 1", nullptr,
     "boardshow ends with status 1 after the answer", Analysis::read_only},
    {Headers::kPath, "postview", Headers::kLength, "record", "records",
     "postview ends with status 1, writing nothing", nullptr,
     "postview ends with status 1 after the answer", Analysis::headers},
    {BoardFiles::MessageTexts::kPath, "postview", kBlockLength, "block", "blocks",
     "postview shows every block as an empty line", "and shows every block as an empty line",
     "postview shows every block as an empty line", Analysis::size_only},
    {BoardFiles::FileAreas::kPath, "dirshow", 0, "area", "areas",
     "dirshow ends with status 1, writing nothing", nullptr,
     "dirshow ends with status 1, writing nothing", Analysis::area_lines},
    {BoardFiles::ReadMarks::kPath, "markshow", BoardFiles::ReadMarks::kLength, "record", "records",
     "markshow ends with status 1 after the answer", "and shows the zero record",
     "markshow ends with status 1 after the answer", Analysis::read_only},
};
// The text file, looked up first: the headers are held against its blocks.
constexpr const DataFile& kTexts = kDataFiles[2];
static_assert(kTexts.analysis == Analysis::size_only);

// The directory as a report names it.
std::string directory_name(const std::string& directory) {
  return directory.empty() ? format("the checked directory", {}) : shown(directory);
}

const char* kind_name(const std::string& host_path, Platform::EntryKind kind) {
  switch (kind) {
    case Platform::EntryKind::regular:
      return "a regular file";
    case Platform::EntryKind::directory:
      return "a directory";
    case Platform::EntryKind::missing:
      return "a dangling link";
    case Platform::EntryKind::other:
      break;
  }
  switch (Platform::special_kind(host_path)) {
    case Platform::SpecialKind::fifo:
      return "a FIFO";
    case Platform::SpecialKind::device:
      return "a device";
    case Platform::SpecialKind::socket:
      return "a socket";
    case Platform::SpecialKind::unknown:
      break;
  }
  return "neither a regular file nor a directory";
}

// The problem line of a step where several entries match one component.
std::string several_matches(const BoardPath::Step& step) {
  std::string passed_over;
  for (const BoardPath::Match& match : step.matches) {
    if (match.name == step.serving) continue;
    passed_over += format(passed_over.empty() ? "{} ({})" : ", {} ({})",
                          {shown(match.name),
                           kind_name(Platform::join_path(step.directory, match.name), match.kind)});
  }
  return format(
      "  several entries match {} in {}: {} serves; passed over: {}\n",
      {shown(step.component), directory_name(step.directory), shown(step.serving), passed_over});
}

// One file's line and the problems under it, as they are found.
struct FileReport {
  std::string line;
  std::string problems;  // lines, each ended by LF
  int problem_count = 0;
  void add(const std::string& problem_line) {
    problems += problem_line;
    ++problem_count;
  }
  void add_lines(const std::string& lines, int count) {
    problems += lines;
    problem_count += count;
  }
};

// A file that cannot be read: the host's reason, and whose the file is when
// the refusal may be why.
std::string unreadable_reason(const std::string& host_path, std::int64_t code) {
  if (code == Platform::not_regular_code()) return format("it is no longer a regular file", {});
  std::string reason = Platform::failure_text(code);
  std::int64_t owner = Platform::owner_of(host_path);
  std::int64_t user = Platform::running_user();
  if (code == Platform::access_refused_code() && owner >= 0 && user >= 0 && owner != user) {
    reason += format(" ({} belongs to user {}, the check runs as user {})",
                     {shown(host_path), number(owner), number(user)});
  }
  return reason;
}

std::size_t components(std::string_view path) {
  std::size_t count = 1;
  for (char byte : path) {
    if (byte == '\\') ++count;
  }
  return count;
}

// The file's line when its lookup found no regular file; counts as a problem.
void describe_not_found(const DataFile& file, const BoardPath::Report& report, FileReport& result) {
  ++result.problem_count;
  const BoardPath::Step& stop = report.steps.back();
  if (report.outcome == BoardPath::Outcome::absent) {
    if (file.when_created == nullptr) {
      result.line = format("{}: missing: {}", {file.path, file.not_there});
      return;
    }
    result.line = format("{}: missing: {} creates it, empty, as {}, {}",
                         {file.path, file.tool, shown(report.host_path), file.when_created});
    std::int64_t owner = Platform::owner_of(stop.directory);
    std::int64_t user = Platform::running_user();
    if (owner >= 0 && user >= 0 && owner != user) {
      result.add(format(
          "  the file made would belong to user {}, who runs this check, while {} belongs to "
          "user {}: run the check and the tools as the board's user\n",
          {number(user), directory_name(stop.directory), number(owner)}));
    }
    return;
  }
  std::string what;
  for (const BoardPath::Match& match : stop.matches) {
    std::string host_path = Platform::join_path(stop.directory, match.name);
    what += format(what.empty() ? "{} is {}" : ", {} is {}",
                   {shown(host_path), kind_name(host_path, match.kind)});
  }
  if (report.outcome == BoardPath::Outcome::other_kinds_only) {
    result.line = format("{}: not a regular file: {}; {}", {file.path, what, file.not_there});
    return;
  }
  switch (stop.listing) {
    case BoardPath::Listing::unlistable:
      result.line = format(
          "{}: cannot be listed: {} cannot be listed, and no entry of the exact name {} serves; "
          "{}",
          {file.path, directory_name(stop.directory), shown(stop.component), file.not_there});
      return;
    case BoardPath::Listing::unsettled:
      result.line = format(
          "{}: unsettled: {} changed during every listing, and no entry matching {} serves; {}",
          {file.path, directory_name(stop.directory), shown(stop.component), file.not_there});
      return;
    case BoardPath::Listing::listed:
      break;
  }
  bool last = report.steps.size() == components(file.path);
  result.line = format(last ? "{}: missing: no regular file matches {} in {}{}{}{}; {}"
                            : "{}: missing: no directory matches {} in {}{}{}{}; {}",
                       {file.path, shown(stop.component), directory_name(stop.directory),
                        what.empty() ? "" : " (", what, what.empty() ? "" : ")", file.not_there});
}

// Reads the file `host_path` once from front to back, handing each piece
// of data to `findings.feed` and each hole, as the number of zero bytes it
// reads as, to `findings.feed_zeros`, so that a sparse file takes as long as
// its data; gives the size read, or a failure code.
template <typename Findings>
std::int64_t read_through(const std::string& host_path, Findings& findings) {
  Platform::Handle handle = Platform::open_for_reading(host_path);
  if (handle < 0) return handle;
  static std::uint8_t piece[kPieceSize];
  std::int64_t offset = 0;
  for (;;) {
    Platform::DataExtent data = Platform::data_extent(handle, offset);
    if (data.start < 0) {
      Platform::close(handle);
      return data.start;
    }
    if (data.start > offset) {
      findings.feed_zeros(data.start - offset);
      offset = data.start;
    }
    if (data.end <= offset) break;
    while (offset < data.end) {
      std::int64_t wanted = data.end - offset;
      std::int64_t got = Platform::read_at(handle, piece,
                                           wanted < static_cast<std::int64_t>(sizeof piece)
                                               ? static_cast<std::size_t>(wanted)
                                               : sizeof piece,
                                           offset);
      if (got < 0) {
        Platform::close(handle);
        return got;
      }
      if (got == 0) break;  // the file shrank meanwhile
      findings.feed(piece, static_cast<std::size_t>(got));
      offset += got;
    }
    if (offset < data.end) break;
  }
  Platform::close(handle);
  return offset;
}

// The size of the file `host_path`, opened as the tools open it, or a
// failure code; for a file whose bytes no check looks at.
std::int64_t size_of(const std::string& host_path) {
  Platform::Handle handle = Platform::open_for_reading(host_path);
  if (handle < 0) return handle;
  std::int64_t size = Platform::file_size(handle);
  Platform::close(handle);
  return size;
}

// The findings of a file whose bytes no check looks at.
struct Ignore {
  void feed(const std::uint8_t*, std::size_t) {}
  void feed_zeros(std::int64_t) {}
};

// The problems of every step where several entries match and one serves.
FileReport several_matches_of(const BoardPath::Report& report) {
  FileReport result;
  for (const BoardPath::Step& step : report.steps) {
    if (step.matches.size() > 1 && !step.serving.empty()) result.add(several_matches(step));
  }
  return result;
}

// The line of `file`, which `report` looked up, and the problems under it;
// `text_size` is the text file's size, or a failure code.
FileReport file_report(const DataFile& file, const BoardPath::Report& report,
                       std::int64_t text_size) {
  FileReport result = several_matches_of(report);
  if (report.outcome != BoardPath::Outcome::found) {
    describe_not_found(file, report, result);
    return result;
  }
  std::int64_t text_blocks = text_size >= 0 ? (text_size + kBlockLength - 1) / kBlockLength : -1;
  HeaderFindings headers(text_blocks);
  ListFindings list;
  std::int64_t size = text_size;
  switch (file.analysis) {
    case Analysis::read_only: {
      Ignore ignore;
      size = read_through(report.host_path, ignore);
    } break;
    case Analysis::headers:
      size = read_through(report.host_path, headers);
      headers.finish();
      break;
    case Analysis::size_only:
      break;
    case Analysis::area_lines:
      size = read_through(report.host_path, list);
      list.finish();
      break;
  }
  if (size < 0) {
    result.line = format("{}: cannot be read: {}; {}",
                         {file.path, unreadable_reason(report.host_path, size), file.unreadable});
    ++result.problem_count;
    return result;
  }
  if (file.analysis == Analysis::area_lines) {
    result.line = format("{}: found as {}, {}", {file.path, shown(report.host_path),
                                                 counted(list.areas(), file.unit, file.units)});
    result.add_lines(list.lines(), list.problems());
    return result;
  }
  std::int64_t whole = size / file.record_length;
  std::int64_t rest = size % file.record_length;
  result.line = format("{}: found as {}, {} of {} bytes",
                       {file.path, shown(report.host_path), counted(whole, file.unit, file.units),
                        number(file.record_length)});
  if (rest != 0) {
    result.add(format(
        "  ends inside {} {}: {} of its {} bytes are there; {} shows them with zeros behind\n",
        {file.unit, number(whole + 1), number(rest), number(file.record_length), file.tool}));
  }
  if (file.analysis == Analysis::headers) {
    result.add_lines(headers.lines(kTexts.path), headers.problems());
  }
  return result;
}

void write(const std::string& text) {
  for (std::size_t at = 0; at < text.size(); at += TextValue::kMaxLength) {
    Console::write_text(TextValue(std::string_view(text).substr(at, TextValue::kMaxLength)));
  }
}

std::int64_t write_report(const FileReport& report) {
  write(format("{}\n{}", {report.line, report.problems}));
  return report.problem_count;
}

}  // namespace

std::int64_t check_board() {
  BoardPath::Report texts = BoardPath::report(TextValue(kTexts.path));
  std::int64_t text_size = -1;
  if (texts.outcome == BoardPath::Outcome::found) text_size = size_of(texts.host_path);
  std::int64_t problems = 0;
  for (const DataFile& file : kDataFiles) {
    if (&file == &kTexts) {
      problems += write_report(file_report(file, texts, text_size));
    } else {
      problems +=
          write_report(file_report(file, BoardPath::report(TextValue(file.path)), text_size));
    }
  }
  write(problems == 0   ? format("no problems\n", {})
        : problems == 1 ? format("1 problem\n", {})
                        : format("{} problems\n", {number(problems)}));
  return problems;
}

bool enter(const std::string& directory, std::string& why) {
  int result = Platform::change_directory(directory);
  if (result == 0) return true;
  why = Platform::failure_text(result);
  return false;
}

void stop(std::string_view message) {
  std::string line = format("boardcheck: {}\n", {message});
  Platform::write_error_output(reinterpret_cast<const std::uint8_t*>(line.data()), line.size());
  Console::finish(2);
}

}  // namespace BoardCheck
