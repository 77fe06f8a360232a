#include "board_check.h"

#include <algorithm>
#include <initializer_list>
#include <optional>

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

Bytes number(std::int64_t value) { return decimal_text(value); }

// "1 record", "5 records".
Bytes counted(std::int64_t count, const char* singular, const char* plural) {
  return format("{} {}", {number(count), count == 1 ? singular : plural});
}

// The clause saying what `tool` does, with `values` in its further "{}".
Bytes does(ToolDoes what, std::string_view tool,
           std::initializer_list<std::string_view> values = {}) {
  Bytes pattern = format(words_of(what), {tool});
  return format(pattern.c_str(), values);
}

}  // namespace

Bytes format(const char* pattern, std::initializer_list<std::string_view> values) {
  Bytes result;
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

Bytes shown(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  Bytes result;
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

Bytes HeaderFindings::lines(std::string_view text_path) const {
  Bytes result;
  auto headers = [](const First& first) {
    return first.count == 1 ? format("header {}", {number(first.header)})
                            : format("{} headers, the first header {},",
                                     {number(first.count), number(first.header)});
  };
  if (beyond_.count > 0) {
    result += format(
        "  {} names blocks {} to {}, beyond block {}, the last of {}: {}; the two files do not "
        "belong together: restore both from one backup\n",
        {headers(beyond_), number(beyond_.from), number(beyond_.to), number(text_blocks_),
         text_path, does(ToolDoes::shows_each_empty, "postview")});
  }
  if (many_.count > 0) {
    result += format(
        "  {} names {} blocks, {} to {}, more than a million: {}; no message is that long, so {} "
        "damaged: restore the file from a backup\n",
        {headers(many_), number(many_.to - many_.from + 1), number(many_.from), number(many_.to),
         does(ToolDoes::writes_line_each, "postview"),
         many_.count > 1 ? "those headers are" : "the header is"});
  }
  if (overlong_.count > 0) {
    result += format(
        "  {} has the length byte {} in its {} text, longer than its field of {} bytes: {}; {} "
        "damaged: restore the file from a backup\n",
        {headers(overlong_), number(overlong_.from), overlong_.field, number(overlong_.to),
         does(ToolDoes::shows_whole_field, "postview",
              {overlong_.count > 1 ? format(" (of each such text)", {}) : Bytes()}),
         overlong_.count > 1 ? "those headers are" : "the header is"});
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
        ended_by_line_feed_ = false;
        break;
      case LineRule::Part::line_feed:
        start_line();
        if (lone_line_feeds_++ == 0) first_lone_line_feed_line_ = lines_;
        ++line_length_;
        ended_by_line_feed_ = true;
        break;
      case LineRule::Part::line_end:
        start_line();
        end_line();
        ++carriage_returns_;
        ended_by_line_feed_ = false;
        break;
      case LineRule::Part::line_end_feed:
        ended_by_line_feed_ = false;
        break;
      case LineRule::Part::end_of_data:
        end_offset_ = offset_;
        ended_ = true;
        ended_after_line_feed_ = ended_by_line_feed_;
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
    ended_by_line_feed_ = false;
  } else {
    behind_end_ += count;
  }
  offset_ += count;
}

void ListFindings::finish() {
  if (in_line_) end_line();
}

bool ListFindings::line_feeds_explain_odd_lines() const {
  // Each lone LF made a line end adds a line, but for one that ends the data.
  std::int64_t lines_at_line_feeds = lines_ + lone_line_feeds_ - (ended_by_line_feed_ ? 1 : 0);
  return lone_line_feeds_ > 0 && lines_at_line_feeds % BoardFiles::FileAreas::kLinesPerArea == 0;
}

namespace {

// True when `path` can stand in a shell command unquoted, as it is.
bool plain_in_a_command(std::string_view path) {
  if (path.empty() || path[0] == '-') return false;
  return std::ranges::all_of(path, [](char byte) {
    return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
           (byte >= '0' && byte <= '9') || byte == '.' || byte == '_' || byte == '-' ||
           byte == '/' || byte == '+';
  });
}

}  // namespace

Bytes ListFindings::lines(std::string_view host_path) const {
  Bytes result;
  if (lone_line_feeds_ > 0) {
    // The command puts a CR before every LF, which is right only where no
    // CR is; an end-of-file byte that ends the list behind an LF is the
    // last line sed sees, left as it is.
    Bytes command;
    if (carriage_returns_ == 0 && plain_in_a_command(host_path)) {
      if (!ended_) {
        command =
            format(": the list has no CR at all, so sed -i 's/$/\\r/' {} does it", {host_path});
      } else if (ended_after_line_feed_ && behind_end_ == 0) {
        command =
            format(": the list has no CR at all, so sed -i '$!s/$/\\r/' {} does it", {host_path});
      }
    }
    result += format("  {} LF alone, the first in line {}: {}; convert them to CR LF{}\n",
                     {counted(lone_line_feeds_, "line end is", "line ends are"),
                      number(first_lone_line_feed_line_),
                      does(ToolDoes::reads_lines_as_one, "dirshow"), command});
  }
  if (lines_ % BoardFiles::FileAreas::kLinesPerArea != 0) {
    Bytes area = number(lines_ / BoardFiles::FileAreas::kLinesPerArea + 1);
    Bytes ends = does(ToolDoes::ends_for_area, "dirshow", {area});
    if (line_feeds_explain_odd_lines()) {
      result += format(
          "  (line {}, the name of area {}, has no second line: {}; CR LF line ends mend it)\n",
          {number(lines_), area, ends});
    } else {
      result += format(
          "  line {}, the name of area {}, has no second line: {}; add the area's second line, "
          "or remove its name\n",
          {number(lines_), area, ends});
    }
  }
  if (long_lines_ > 0) {
    result += format(
        "  line {} is {} bytes long, more than the {} a text value holds{}: {}; shorten {} to {} "
        "bytes or fewer\n",
        {number(first_long_line_), number(first_long_length_), number(kLongestLine),
         long_lines_ > 1 ? format(" ({} such lines)", {number(long_lines_)}) : Bytes(),
         does(ToolDoes::keeps_first_bytes, "dirshow", {number(kLongestLine)}),
         long_lines_ > 1 ? "them" : "it", number(kLongestLine)});
  }
  if (behind_end_ > 0) {
    result += format(
        "  {} behind the end-of-file byte at offset {}: {}; nothing to do, unless they hold areas "
        "meant to be shown: then remove the end-of-file byte\n",
        {counted(behind_end_, "byte lies", "bytes lie"), number(end_offset_),
         does(ToolDoes::reads_none_behind, "dirshow")});
  }
  return result;
}

int ListFindings::problems() const {
  return static_cast<int>(lone_line_feeds_ > 0) +
         static_cast<int>(lines_ % BoardFiles::FileAreas::kLinesPerArea != 0 &&
                          !line_feeds_explain_odd_lines()) +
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
  ToolDoes not_there;
  std::optional<ToolDoes> when_created;  // none: the tool never creates it
  ToolDoes unreadable;
  Analysis analysis;
  // What to do when the tool would create it; every other file that is
  // missing is restored from a backup.
  const char* created_to_do = nullptr;
};

// The five files, in the order of the report.
constexpr DataFile kDataFiles[] = {
    {BoardFiles::MessageAreas::kPath, "boardshow", BoardFiles::MessageAreas::kLength, "record",
     "records", ToolDoes::says_not_found, std::nullopt, ToolDoes::ends_after_answer,
     Analysis::read_only},
    {Headers::kPath, "postview", Headers::kLength, "record", "records",
     ToolDoes::ends_writing_nothing, std::nullopt, ToolDoes::ends_after_answer, Analysis::headers},
    {BoardFiles::MessageTexts::kPath, "postview", kBlockLength, "block", "blocks",
     ToolDoes::shows_blocks_empty, ToolDoes::creates_showing_blocks_empty,
     ToolDoes::shows_blocks_empty, Analysis::size_only,
     "restore it from a backup, or the messages' texts stay lost"},
    {BoardFiles::FileAreas::kPath, "dirshow", 0, "area", "areas", ToolDoes::ends_writing_nothing,
     std::nullopt, ToolDoes::ends_writing_nothing, Analysis::area_lines},
    {BoardFiles::ReadMarks::kPath, "markshow", BoardFiles::ReadMarks::kLength, "record", "records",
     ToolDoes::ends_after_answer, ToolDoes::creates_showing_zero_record,
     ToolDoes::ends_after_answer, Analysis::read_only,
     "nothing to do, unless its read marks are wanted: then restore it from a backup"},
};
constexpr std::size_t kFileCount = sizeof kDataFiles / sizeof kDataFiles[0];
// The text file, which postview reaches only through the header file; the
// headers are held against its blocks.
constexpr const DataFile& kHeaderFile = kDataFiles[1];
constexpr const DataFile& kTexts = kDataFiles[2];
static_assert(kTexts.analysis == Analysis::size_only);

// The directory as a report names it.
Bytes directory_name(const Bytes& directory) {
  return directory.empty() ? format("the checked directory", {}) : shown(directory);
}

const char* kind_name(const Bytes& host_path, Platform::EntryKind kind) {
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

// One file's line and the problems under it, as they are found.
struct FileReport {
  Bytes line;
  Bytes problems;  // lines, each ended by LF
  int problem_count = 0;
  // The tool can read the file (for the header file: postview goes on to
  // the text file); else how it fails, as a later line names it.
  bool usable = true;
  Bytes failing;  // "is missing", "cannot be read", ...
  void add(const Bytes& problem_line) {
    problems += problem_line;
    ++problem_count;
  }
  void add_lines(const Bytes& lines, int count) {
    problems += lines;
    problem_count += count;
  }
};

// The several-matches steps already reported, and the file whose line
// reports each: one directory in two spellings is one thing to fix.
struct SeenStep {
  Bytes directory;
  Bytes component;  // ASCII letters in lower case
  const char* reported_under;
};
using SeenSteps = List<SeenStep>;

Bytes lower_case(std::string_view name) {
  Bytes result(name);
  for (char& byte : result) {
    if (byte >= 'A' && byte <= 'Z') byte = static_cast<char>(byte - 'A' + 'a');
  }
  return result;
}

// The problem lines of a step where several entries match one component:
// counted under the first file whose lookup meets it, pointed to under the
// others. `last` is true for the file's own name.
void several_matches(const BoardPath::Step& step, bool last, const char* file_path, SeenSteps& seen,
                     FileReport& result) {
  Bytes component = lower_case(step.component);
  for (const SeenStep& earlier : seen) {
    if (earlier.directory == step.directory && earlier.component == component) {
      result.problems +=
          format("  (several entries match {} in {}: as under {})\n",
                 {shown(step.component), directory_name(step.directory), earlier.reported_under});
      return;
    }
  }
  seen.push_back({step.directory, component, file_path});
  Bytes passed_over;
  std::size_t others = 0;
  bool all_directories = !last;
  for (const BoardPath::Match& match : step.matches) {
    if (match.name == step.serving) continue;
    ++others;
    Bytes host_path = Platform::join_path(step.directory, match.name);
    if (Platform::entry_kind(host_path) != Platform::EntryKind::directory) all_directories = false;
    passed_over += format(passed_over.empty() ? "{} ({})" : ", {} ({})",
                          {shown(match.name), kind_name(host_path, match.kind)});
  }
  Bytes to_do =
      all_directories
          ? format("the tools use {}: merge {} into it, or remove {} not meant",
                   {shown(step.serving), others > 1 ? "the others" : "the other",
                    others > 1 ? "those" : "the one"})
          : format("the tools {} {}: rename or remove {} not meant",
                   {last ? "read" : "use", shown(step.serving), others > 1 ? "those" : "the one"});
  result.add(format("  several entries match {} in {}: {} serves; passed over: {}; {}\n",
                    {shown(step.component), directory_name(step.directory), shown(step.serving),
                     passed_over, to_do}));
}

// A file that cannot be read: the host's reason, and whose the file is when
// the refusal may be why.
Bytes unreadable_reason(const Bytes& host_path, std::int64_t code) {
  if (code == Platform::not_regular_code()) return format("it is no longer a regular file", {});
  Bytes reason = Platform::failure_text(code);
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

// How `name` differs from `wanted` by one letter, ASCII letter case aside
// ("a letter missing", "a letter added", "a letter changed"), or nullptr
// when it is not that close.
const char* near_by_one(std::string_view name, std::string_view wanted) {
  Bytes a = lower_case(name);
  Bytes b = lower_case(wanted);
  if (a == b) return nullptr;
  std::size_t front = 0;
  while (front < a.size() && front < b.size() && a[front] == b[front]) ++front;
  std::size_t back = 0;
  while (back < a.size() - front && back < b.size() - front &&
         a[a.size() - 1 - back] == b[b.size() - 1 - back]) {
    ++back;
  }
  std::size_t a_rest = a.size() - front - back;
  std::size_t b_rest = b.size() - front - back;
  if (a_rest == 0 && b_rest == 1) return "a letter missing";
  if (a_rest == 1 && b_rest == 0) return "a letter added";
  if (a_rest == 1 && b_rest == 1) return "a letter changed";
  return nullptr;
}

// The clause naming the entries of `directory` one letter from `component`,
// or empty: a name mistyped or cut in a copy is the likeliest missing file.
Bytes near_names(const Bytes& directory, std::string_view component) {
  const List<Bytes>* listed = BoardPath::listed_names(directory);
  if (listed == nullptr) return {};
  List<Bytes> names;
  for (const Bytes& name : *listed) {
    if (near_by_one(name, component) != nullptr) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  if (names.empty()) return {};
  Bytes found;
  for (const Bytes& name : names) {
    found += format(found.empty() ? "{} ({})" : ", {} ({})",
                    {shown(name), near_by_one(name, component)});
  }
  std::size_t count = names.size();
  return format(
      "; {} {} in {}: if {} the one meant, rename it to {}, else restore it from a "
      "backup",
      {found, count > 1 ? "are" : "is", directory_name(directory),
       count > 1 ? "one of them is" : "it is", shown(component)});
}

// The words that send the operator to the spellings passed over on the way
// to the directory searched last, where the file may lie; empty when none
// was.
Bytes passed_over_on_the_way(const BoardPath::Report& report) {
  for (std::size_t at = 0; at + 1 < report.steps.size(); ++at) {
    const BoardPath::Step& step = report.steps[at];
    if (step.matches.size() > 1 && !step.serving.empty()) {
      return format("if it lies in a spelling passed over above, merge that one in; else ", {});
    }
  }
  return {};
}

// The line of a file whose last component a proved listing shows absent.
void describe_absent(const DataFile& file, const BoardPath::Report& report, bool advise,
                     bool reached, FileReport& result) {
  const BoardPath::Step& stop = report.steps.back();
  result.failing = format("is missing", {});
  if (!reached) {
    result.line = format("{}: missing", {file.path});
    return;
  }
  Bytes near = advise ? near_names(stop.directory, stop.component) : "";
  if (near.empty() && advise) {
    near = format("; {}{}", {passed_over_on_the_way(report),
                             file.when_created ? file.created_to_do : "restore it from a backup"});
  }
  if (!file.when_created) {
    result.line = format("{}: missing: {}{}", {file.path, does(file.not_there, file.tool), near});
    return;
  }
  result.line =
      format("{}: missing: {}{}",
             {file.path, does(*file.when_created, file.tool, {shown(report.host_path)}), near});
  std::int64_t owner = Platform::owner_of(stop.directory);
  std::int64_t user = Platform::running_user();
  if (owner >= 0 && user >= 0 && owner != user) {
    result.add(
        format("  the file made would belong to user {}, who runs this check, while {} belongs to "
               "user {}: run the check and the tools as the board's user\n",
               {number(user), directory_name(stop.directory), number(owner)}));
  }
}

// The line of a file whose lookup met a directory it could not list, or
// one that changed during every listing; false for a listed one.
bool describe_unlisted(const DataFile& file, const BoardPath::Step& stop, const Bytes& tool_does,
                       bool reached, FileReport& result) {
  switch (stop.listing) {
    case BoardPath::Listing::unlistable:
      result.failing = format("cannot be listed", {});
      result.line = format(
          "{}: cannot be listed: {} cannot be listed, and no entry of the exact name {} serves{}{}",
          {file.path, directory_name(stop.directory), shown(stop.component), tool_does,
           reached ? "; run the check and the tools as a user who may list it" : ""});
      return true;
    case BoardPath::Listing::unsettled:
      result.failing = format("is unsettled", {});
      result.line = format(
          "{}: unsettled: {} changed during every listing, and no entry matching {} serves{}{}",
          {file.path, directory_name(stop.directory), shown(stop.component), tool_does,
           reached ? "; check again once nothing renames entries there" : ""});
      return true;
    case BoardPath::Listing::listed:
      break;
  }
  return false;
}

// The file's line when its lookup found no regular file; counts as a problem.
// `advise` is false when none of the five files is found: the note on the
// directory then says what to do. `reached` is false when the tool ends
// before it would look for the file.
void describe_not_found(const DataFile& file, const BoardPath::Report& report, bool advise,
                        bool reached, FileReport& result) {
  ++result.problem_count;
  result.usable = false;
  if (report.outcome == BoardPath::Outcome::absent) {
    describe_absent(file, report, advise, reached, result);
    return;
  }
  const BoardPath::Step& stop = report.steps.back();
  Bytes what;
  for (const BoardPath::Match& match : stop.matches) {
    Bytes host_path = Platform::join_path(stop.directory, match.name);
    what += format(what.empty() ? "{} is {}" : ", {} is {}",
                   {shown(host_path), kind_name(host_path, match.kind)});
  }
  Bytes tool_does = reached ? format("; {}", {does(file.not_there, file.tool)}) : Bytes();
  if (report.outcome == BoardPath::Outcome::other_kinds_only) {
    result.failing = format("is not a regular file", {});
    result.line = format("{}: not a regular file: {}{}{}",
                         {file.path, what, tool_does,
                          reached && advise ? "; put the file in its place, from a backup" : ""});
    return;
  }
  if (describe_unlisted(file, stop, tool_does, reached, result)) return;
  result.failing = format("is missing", {});
  bool last = report.steps.size() == components(file.path);
  Bytes to_do;
  if (reached && advise) {
    if (stop.matches.empty()) to_do = near_names(stop.directory, stop.component);
    if (to_do.empty()) {
      to_do = format("; {}restore it from a backup", {passed_over_on_the_way(report)});
    }
  }
  result.line = format(last ? "{}: missing: no regular file matches {} in {}{}{}{}{}{}"
                            : "{}: missing: no directory matches {} in {}{}{}{}{}{}",
                       {file.path, shown(stop.component), directory_name(stop.directory),
                        what.empty() ? "" : " (", what, what.empty() ? "" : ")", tool_does, to_do});
}

// Reads the file `host_path` once from front to back, handing each piece
// of data to `findings.feed` and each hole, as the number of zero bytes it
// reads as, to `findings.feed_zeros`, so that a sparse file takes as long as
// its data; gives the size read, or a failure code.
template <typename Findings>
std::int64_t read_through(const Bytes& host_path, Findings& findings) {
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
std::int64_t size_of(const Bytes& host_path) {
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

// What the report knows of the board when it reaches a file's line.
struct Context {
  bool any_found = false;               // any of the five files is found
  const FileReport* headers = nullptr;  // the header file's, once written
  SeenSteps seen;
};

// The line of `file`, which `report` looked up, and the problems under it;
// `text_size` is the text file's size, or a failure code.
FileReport file_report(const DataFile& file, const BoardPath::Report& report,
                       std::int64_t text_size, Context& context) {
  FileReport result;
  for (std::size_t at = 0; at < report.steps.size(); ++at) {
    const BoardPath::Step& step = report.steps[at];
    if (step.matches.size() > 1 && !step.serving.empty()) {
      several_matches(step, at + 1 == components(file.path), file.path, context.seen, result);
    }
  }
  // postview looks for the text file only once it has opened the header file.
  const FileReport* stops =
      &file == &kTexts && context.headers != nullptr && !context.headers->usable ? context.headers
                                                                                 : nullptr;
  Bytes not_reached = stops == nullptr ? Bytes()
                                       : does(ToolDoes::does_not_reach, file.tool,
                                              {kHeaderFile.path, stops->failing});
  if (report.outcome != BoardPath::Outcome::found) {
    describe_not_found(file, report, context.any_found, stops == nullptr, result);
    if (stops != nullptr) {
      // The tool's stop is counted once, under the file it stops at.
      --result.problem_count;
      result.line +=
          format(report.outcome == BoardPath::Outcome::absent ? ": {}" : "; {}", {not_reached});
    }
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
    result.usable = false;
    result.failing = format("cannot be read", {});
    result.line = format("{}: cannot be read: {}; {}",
                         {file.path, unreadable_reason(report.host_path, size),
                          stops == nullptr ? does(file.unreadable, file.tool) : not_reached});
    if (stops == nullptr) ++result.problem_count;
    return result;
  }
  if (file.analysis == Analysis::area_lines) {
    result.line = format("{}: found as {}, {}", {file.path, shown(report.host_path),
                                                 counted(list.areas(), file.unit, file.units)});
    result.add_lines(list.lines(report.host_path), list.problems());
    return result;
  }
  std::int64_t whole = size / file.record_length;
  std::int64_t rest = size % file.record_length;
  result.line = format(
      "{}: found as {}, {} of {} bytes{}",
      {file.path, shown(report.host_path), counted(whole, file.unit, file.units),
       number(file.record_length), stops == nullptr ? Bytes() : format("; {}", {not_reached})});
  if (rest != 0) {
    result.add(format(
        "  ends inside {} {}: {} of its {} bytes are there; {}; the rest of the file is lost to "
        "the tools: restore it from a backup, or let them show zeros\n",
        {file.unit, number(whole + 1), number(rest), number(file.record_length),
         does(ToolDoes::shows_zeros_behind, file.tool)}));
  }
  if (file.analysis == Analysis::headers) {
    result.add_lines(headers.lines(kTexts.path), headers.problems());
  }
  return result;
}

void write(const Bytes& text) {
  for (std::size_t at = 0; at < text.size(); at += TextValue::kMaxLength) {
    Console::write_text(TextValue(slice(text, at, TextValue::kMaxLength)));
  }
}

std::int64_t write_report(const FileReport& report) {
  write(format("{}\n{}", {report.line, report.problems}));
  return report.problem_count;
}

// The notes: advice that counts as no problem, each line begun by "note: ".
Bytes notes(std::string_view directory, bool any_found) {
  Bytes result;
  Bytes where = directory.empty() ? format("the working directory", {}) : shown(directory);
  if (!any_found) {
    result += format(
        "note: none of the five files is found: {} does not look like a board's home directory; "
        "check that it is the directory that holds msgareas.bbs and the directories messages "
        "and areas, and give that one\n",
        {where});
  }
  Platform::FileSystemFacts facts = Platform::file_system_of("");
  if (facts.examined && !facts.watch_is_proof) {
    result += format(
        "note: {} lies on a file system that may change without this host seeing it (a file "
        "server or a FUSE pass-through): there the tools prove a file missing only once its "
        "directory's stamps have stayed the same for one granularity of them, so a create "
        "waits that long, up to 2 seconds\n",
        {where});
    if (facts.fuse_subtype == "sshfs") {
      result += format(
          "note: {} lies on sshfs: mount it with -o dir_cache=no, or sshfs may answer the tools' "
          "listings from its cache, and the proof of a missing file fails; how it is mounted "
          "cannot be seen from here\n",
          {where});
    }
  }
  return result;
}

}  // namespace

std::int64_t check_board(std::string_view directory) {
  List<BoardPath::Report> lookups;
  Context context;
  for (const DataFile& file : kDataFiles) {
    lookups.push_back(BoardPath::report(TextValue(file.path)));
    if (lookups.back().outcome == BoardPath::Outcome::found) context.any_found = true;
  }
  const BoardPath::Report& texts = lookups[static_cast<std::size_t>(&kTexts - kDataFiles)];
  std::int64_t text_size = -1;
  if (texts.outcome == BoardPath::Outcome::found) text_size = size_of(texts.host_path);
  std::int64_t problems = 0;
  FileReport headers;
  for (std::size_t at = 0; at < kFileCount; ++at) {
    FileReport report = file_report(kDataFiles[at], lookups[at], text_size, context);
    problems += write_report(report);
    if (&kDataFiles[at] == &kHeaderFile) {
      headers = report;
      context.headers = &headers;
    }
  }
  write(notes(directory, context.any_found));
  write(problems == 0   ? format("no problems\n", {})
        : problems == 1 ? format("1 problem\n", {})
                        : format("{} problems\n", {number(problems)}));
  return problems;
}

bool enter(const Bytes& directory, Bytes& why) {
  int result = Platform::change_directory(directory);
  if (result == 0) return true;
  why = Platform::failure_text(result);
  return false;
}

void stop(std::string_view message) {
  Bytes line = format("boardcheck: {}\n", {message});
  Platform::write_error_output(reinterpret_cast<const std::uint8_t*>(line.data()), line.size());
  Console::finish(2);
}

}  // namespace BoardCheck
