#include "fixture.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "host.h"

namespace fs = std::filesystem;

namespace Fixture {

Record& Record::bytes(std::size_t offset, std::string_view value) {
  bytes_.replace(offset, value.size(), value);
  bytes_.resize(std::max(bytes_.size(), offset + value.size()), '\0');
  return *this;
}

Record& Record::byte(std::size_t offset, std::uint8_t value) {
  return bytes(offset, std::string(1, static_cast<char>(value)));
}

Record& Record::int16(std::size_t offset, std::int16_t value) {
  auto bits = static_cast<std::uint16_t>(value);
  std::string little{static_cast<char>(bits & 0xFF), static_cast<char>(bits >> 8)};
  return bytes(offset, little);
}

Record& Record::int32(std::size_t offset, std::int32_t value) {
  auto bits = static_cast<std::uint32_t>(value);
  std::string little;
  for (int shift = 0; shift < 32; shift += 8) little += static_cast<char>((bits >> shift) & 0xFF);
  return bytes(offset, little);
}

Record& Record::counted(std::size_t offset, std::string_view value) {
  return counted(offset, static_cast<std::uint8_t>(value.size()), value);
}

Record& Record::counted(std::size_t offset, std::uint8_t length, std::string_view area) {
  byte(offset, length);
  return bytes(offset + 1, area);
}

std::string records(std::initializer_list<Record> list) {
  std::string all;
  for (const Record& record : list) all += record.data();
  return all;
}

std::string text_list(const std::vector<std::string>& lines, std::string_view line_end) {
  std::string all;
  for (const std::string& line : lines) {
    all += line;
    all += line_end;
  }
  return all;
}

// Open to every user, so a tool run as an unprivileged user can reach it.
Board::Board() : root_(Host::make_temporary_directory("board-")) {}

Board::Board(std::string root) : root_(std::move(root)), temporary_(false) {
  fs::create_directories(root_);
}

Board::~Board() {
  if (!temporary_) return;
  std::error_code ignored;
  // Undo any mode a test set, so everything can be removed.
  for (auto it = fs::recursive_directory_iterator(root_, ignored);
       it != fs::recursive_directory_iterator(); it.increment(ignored)) {
    if (!it->is_symlink())
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
  }
  fs::remove_all(root_, ignored);
}

std::string Board::path(std::string_view relative) const {
  return root_ + "/" + std::string(relative);
}

Board& Board::file(std::string_view relative, std::string_view content) {
  fs::path target = path(relative);
  fs::create_directories(target.parent_path());
  std::ofstream out(target, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  return *this;
}

Board& Board::directory(std::string_view relative) {
  fs::create_directories(path(relative));
  return *this;
}

Board& Board::symlink(std::string_view target, std::string_view relative) {
  fs::path link = path(relative);
  fs::create_directories(link.parent_path());
  fs::create_symlink(std::string(target), link);
  return *this;
}

Board& Board::mode(std::string_view relative, unsigned mode) {
  fs::permissions(path(relative), static_cast<fs::perms>(mode), fs::perm_options::replace);
  return *this;
}

bool Board::exists(std::string_view relative) const {
  std::error_code ignored;
  return fs::symlink_status(path(relative), ignored).type() != fs::file_type::not_found;
}

std::string Board::read(std::string_view relative) const {
  std::ifstream in(path(relative), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

Snapshot Board::snapshot() const {
  Snapshot result;
  for (const auto& entry :
       fs::recursive_directory_iterator(root_, fs::directory_options::skip_permission_denied)) {
    Host::EntryStatus status;
    if (!Host::entry_status(entry.path().string(), status)) continue;
    Entry item{};
    item.modified_ns = status.modified_ns;
    item.mode = status.mode;
    if (status.kind == 'l') {
      item.kind = 'l';
      item.content = fs::read_symlink(entry.path()).string();
    } else if (status.kind == 'd') {
      item.kind = 'd';
    } else {
      item.kind = 'f';
      std::ifstream in(entry.path(), std::ios::binary);
      item.content = std::string(std::istreambuf_iterator<char>(in), {});
    }
    result[fs::relative(entry.path(), root_).generic_string()] = item;
  }
  return result;
}

}  // namespace Fixture
