/*
 * Builds boards for tests: it composes fixed-size binary records and text lists as strings and
 * lays them out as files below one root directory. The Record setters write at byte offsets and
 * return the record, so that read_mark, message_area, message_header and text_block can chain
 * them, and records() joins the results into a file's content. Board turns relative names into
 * host paths, makes missing parent directories when it adds entries, and can read the tree back as
 * a Snapshot. A board that made its own temporary directory removes it at the end; one given a
 * root leaves it standing.
 */
#include "fixture.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "host.h"

namespace fs = std::filesystem;

namespace Fixture {
namespace {

// A field must fit the area the layout gives it.
std::string_view fitted(std::string_view value, std::size_t capacity, const char* field) {
  // A value of exactly `capacity` bytes passes. A longer one throws instead of being cut, since it
  // would run into the next field.
  if (value.size() > capacity) {
    throw std::length_error(std::string("fixture: ") + field + " longer than its field");
  }
  return value;
}

// Makes `directory` and those above it inside the board, open to every user
// like the board itself, so a tool run unprivileged may create files there.
void make_directories(const fs::path& directory) {
  // The recursion ends at the first directory that exists, whose mode is left as it is.
  if (directory.empty() || fs::exists(directory)) return;
  make_directories(directory.parent_path());
  fs::create_directory(directory);
  // Set in a step of its own because the process's umask limits the mode a new directory gets.
  fs::permissions(directory, fs::perms::all);
}

}  // namespace

Record& Record::bytes(std::size_t offset, std::string_view value) {
  // A field may end exactly at the end: a byte at offset 9 of a 10-byte record fits. As many bytes
  // are replaced as are written, so a record never changes its size.
  if (offset + value.size() > bytes_.size()) {
    throw std::length_error("fixture: a field runs past the end of its record");
  }
  bytes_.replace(offset, value.size(), value);
  return *this;
}

Record& Record::byte(std::size_t offset, std::uint8_t value) {
  return bytes(offset, std::string(1, static_cast<char>(value)));
}

// Stored with the low byte first, whatever the host's own order: 258 (0x0102) becomes 02 01, and
// -2 becomes FE FF.
Record& Record::int16(std::size_t offset, std::int16_t value) {
  auto bits = static_cast<std::uint16_t>(value);
  std::string little{static_cast<char>(bits & 0xFF), static_cast<char>(bits >> 8)};
  return bytes(offset, little);
}

// Low byte first, as in int16: 1000 (0x3E8) becomes E8 03 00 00.
Record& Record::int32(std::size_t offset, std::int32_t value) {
  auto bits = static_cast<std::uint32_t>(value);
  std::string little;
  for (int shift = 0; shift < 32; shift += 8) little += static_cast<char>((bits >> shift) & 0xFF);
  return bytes(offset, little);
}

Record& Record::counted(std::size_t offset, std::string_view value) {
  // The length is narrowed to one byte, so a value must not exceed 255 bytes; message_header holds
  // its own to 50 at most.
  return counted(offset, static_cast<std::uint8_t>(value.size()), value);
}

// The length is stored as given and not compared with `area`, so a record can claim more or fewer
// bytes than it holds. Bytes after `area` are left untouched.
Record& Record::counted(std::size_t offset, std::uint8_t length, std::string_view area) {
  byte(offset, length);
  return bytes(offset + 1, area);
}

std::string records(std::initializer_list<Record> list) {
  std::string all;
  // Nothing separates the records: of two 10-byte read marks, the second starts at offset 10.
  for (const Record& record : list) all += record.data();
  return all;
}

Record read_mark(std::int32_t high_read, std::uint8_t selected, std::uint8_t mail_waiting,
                 std::uint8_t unused) {
  return Record(10)
      .int32(0, high_read)
      .bytes(4, std::string(4, static_cast<char>(unused)))
      .byte(8, selected)
      .byte(9, mail_waiting);
}

Record message_area(std::string_view name, std::int16_t security_needed, std::string_view flags,
                    char name_padding) {
  // The padding goes in first and the name over it, so a name of 4 bytes is followed by 56 padding
  // characters. The other order would wipe out the name.
  return Record(68)
      .bytes(0, std::string(60, name_padding))
      .bytes(0, fitted(name, 60, "area name"))
      .int16(60, security_needed)
      .bytes(62, fitted(flags, 6, "flags"));
}

Record message_header(std::int32_t message_number, std::string_view from, std::string_view to,
                      std::string_view subject, std::int32_t first_text_block,
                      std::int32_t last_text_block, std::uint8_t unused) {
  // As long as the largest unused gap, bytes 191 to 255; the gaps at 82 and 162 take 21 and 25
  // bytes of it.
  const std::string filler(65, static_cast<char>(unused));
  return Record(256)
      .counted(kFromLengthOffset, fitted(from, 40, "sender"))
      .counted(kToLengthOffset, fitted(to, 40, "recipient"))
      .bytes(82, filler.substr(0, 21))
      .int32(103, first_text_block)
      .int32(107, last_text_block)
      .counted(kSubjectLengthOffset, fitted(subject, 50, "subject"))
      .bytes(162, filler.substr(0, 25))
      .int32(187, message_number)
      .bytes(191, filler);
}

Record text_block(std::string_view text, std::optional<std::uint8_t> length) {
  // A given `length` changes only the leading count byte, not the text. The 127 bytes allowed for
  // text and that byte make up the 128 of a block.
  return Record(128).counted(0, length ? *length : static_cast<std::uint8_t>(text.size()),
                             fitted(text, 127, "block text"));
}

std::string text_list(const std::vector<std::string>& lines, std::string_view line_end) {
  std::string all;
  // The last line gets its line end too, and an empty list gives an empty string.
  for (const std::string& line : lines) {
    all += line;
    all += line_end;
  }
  return all;
}

// Open to every user, so a tool run as an unprivileged user can reach it.
Board::Board() : root_(Host::make_temporary_directory("board-")) {}

Board::Board(std::string root) : root_(std::move(root)), temporary_(false) {
  // Uses root_ because the parameter has been moved from. A directory that already exists is
  // accepted.
  fs::create_directories(Host::path_of(root_));
}

Board::~Board() {
  if (!temporary_) return;
  std::error_code ignored;
  const fs::path root = Host::path_of(root_);
  // Undo any mode a test set, the board's own included, so that everything
  // can be listed and removed by a user who is not root too.
  fs::permissions(root, fs::perms::owner_all, fs::perm_options::add, ignored);
  // The loop body widens a directory's mode before the increment descends into it, so a directory
  // the test had locked can still be listed. Errors go to `ignored`, as a destructor must not
  // throw.
  for (auto it = fs::recursive_directory_iterator(root, ignored);
       it != fs::recursive_directory_iterator(); it.increment(ignored)) {
    // Setting permissions follows a link and would change its target, which may lie outside the
    // board.
    if (!it->is_symlink())
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
  }
  fs::remove_all(root, ignored);
}

std::string Board::path(std::string_view relative) const {
  return root_ + "/" + std::string(relative);
}

Board& Board::file(std::string_view relative, std::string_view content) {
  fs::path target = Host::path_of(path(relative));
  make_directories(target.parent_path());
  Host::write_file(path(relative), content);
  return *this;
}

// Overwrites content at `offset` and keeps the rest of the file. An offset past the end leaves a
// gap that reads as zero bytes.
Board& Board::file_at(std::string_view relative, std::uint64_t offset, std::string_view content) {
  fs::path target = Host::path_of(path(relative));
  make_directories(target.parent_path());
  // Opening for both reading and writing does not truncate, but it fails on a missing file, so an
  // empty one is made first.
  if (!fs::exists(target)) Host::write_file(path(relative), "");
  std::fstream out(target, std::ios::binary | std::ios::in | std::ios::out);
  out.seekp(static_cast<std::streamoff>(offset));
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  // Pushes the buffered bytes out so that a failed write shows in the check below.
  out.flush();
  if (!out) throw std::runtime_error("cannot write at an offset of " + path(relative));
  return *this;
}

Board& Board::directory(std::string_view relative) {
  make_directories(Host::path_of(path(relative)));
  return *this;
}

Board& Board::symlink(std::string_view target, std::string_view relative) {
  fs::path link = Host::path_of(path(relative));
  make_directories(link.parent_path());
  // Unlike the link, the target is not placed under the root: a relative one is resolved from the
  // link's own directory. It need not exist.
  fs::create_symlink(Host::path_of(target), link);
  return *this;
}

Board& Board::mode(std::string_view relative, unsigned mode) {
  // Replaces the whole mode, so 0400 also takes away the owner's right to write.
  fs::permissions(Host::path_of(path(relative)), static_cast<fs::perms>(mode),
                  fs::perm_options::replace);
  return *this;
}

Board& Board::fifo(std::string_view relative) {
  make_directories(Host::path_of(path(relative)).parent_path());
  Host::make_fifo(path(relative));
  return *this;
}

Board& Board::rename(std::string_view from, std::string_view to) {
  // An existing file at `to` is replaced. Parent directories are not made here, so that of `to`
  // must exist.
  fs::rename(Host::path_of(path(from)), Host::path_of(path(to)));
  return *this;
}

bool Board::exists(std::string_view relative) const {
  std::error_code ignored;
  // Looks at the entry itself, so a link whose target is missing still exists.
  return fs::symlink_status(Host::path_of(path(relative)), ignored).type() !=
         fs::file_type::not_found;
}

std::string Board::read(std::string_view relative) const {
  // A missing file reads as an empty string; exists() tells the two apart.
  std::ifstream in(Host::path_of(path(relative)), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

Snapshot Board::snapshot() const {
  Snapshot result;
  const fs::path root = Host::path_of(root_);
  for (const auto& entry :
       fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied)) {
    Host::EntryStatus status;
    // An entry whose status cannot be read is left out of the snapshot.
    if (!Host::entry_status(entry.path(), status)) continue;
    Entry item{};
    item.modified_ns = status.modified_ns;
    item.mode = status.mode;
    if (status.kind == 'l') {
      item.kind = 'l';
      // A link is recorded by its target and not followed, so a changed target shows as changed
      // content.
      item.content = Host::name_of(fs::read_symlink(entry.path()));
    } else if (status.kind == 'd') {
      item.kind = 'd';
    } else if (status.kind != 'f') {
      item.kind = 'o';  // never opened: a FIFO would block the test
    } else {
      item.kind = 'f';
      std::ifstream in(entry.path(), std::ios::binary);
      item.content = std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Keyed by the path below the root, so snapshots of boards in different directories can be
    // compared.
    result[Host::name_of(fs::relative(entry.path(), root))] = item;
  }
  return result;
}

}  // namespace Fixture
