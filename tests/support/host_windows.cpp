#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <random>
#include <stdexcept>

#include "fixture.h"
#include "host.h"

namespace {

[[noreturn]] void fail(const std::string& what) {
  throw std::runtime_error("fixture: " + what + ": Windows error " +
                           std::to_string(::GetLastError()));
}

HANDLE native(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

void write_all(HANDLE file, std::string_view content, const std::string& what) {
  std::size_t done = 0;
  while (done < content.size()) {
    DWORD written = 0;
    DWORD piece = static_cast<DWORD>(std::min<std::size_t>(content.size() - done, 1 << 20));
    if (!::WriteFile(file, content.data() + done, piece, &written, nullptr) || written == 0) {
      fail(what);
    }
    done += written;
  }
}

}  // namespace

namespace Host {

std::string make_temporary_directory(const std::string& prefix) {
  char base[MAX_PATH + 1];
  DWORD length = ::GetTempPathA(sizeof base, base);
  if (length == 0 || length > MAX_PATH) fail("the temporary directory");
  std::random_device seed;
  std::mt19937 random(seed());
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = std::string(base) + prefix + std::to_string(random() % 1000000000u);
    if (::CreateDirectoryA(name.c_str(), nullptr)) return name;
    if (::GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
  fail("a temporary directory");
}

void write_file(const std::string& path, std::string_view content) {
  HANDLE file = ::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) fail("writing " + path);
  write_all(file, content, "writing " + path);
  if (!::CloseHandle(file)) fail("writing " + path);
}

void make_fifo(const std::string& path) {
  throw std::runtime_error("fixture: a FIFO " + path + ": Windows has no FIFOs");
}

bool entry_status(const std::filesystem::path& path, EntryStatus& status) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return false;
  DWORD attributes = data.dwFileAttributes;
  status.kind = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? 'l'
                : (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0   ? 'd'
                                                                 : 'f';
  ULARGE_INTEGER written;
  written.LowPart = data.ftLastWriteTime.dwLowDateTime;
  written.HighPart = data.ftLastWriteTime.dwHighDateTime;
  status.modified_ns = static_cast<std::int64_t>(written.QuadPart) * 100;
  status.mode = attributes;
  return true;
}

std::int64_t position(std::intptr_t handle) {
  LARGE_INTEGER zero{}, now{};
  if (!::SetFilePointerEx(native(handle), zero, &now, FILE_CURRENT)) return -1;
  return now.QuadPart;
}

bool opened_for_reading_only(std::intptr_t handle) {
  // A write of no bytes still checks that the handle may write.
  DWORD written = 0;
  return !::WriteFile(native(handle), "", 0, &written, nullptr) &&
         ::GetLastError() == ERROR_ACCESS_DENIED;
}

void close(std::intptr_t handle) { ::CloseHandle(native(handle)); }

bool runs_as_root() { return false; }

bool give_up_overriding_modes() { return false; }

}  // namespace Host

namespace Fixture {

// A C runtime descriptor, so that the class is the same on every host; the
// file goes when it is closed.
TemporaryFile::TemporaryFile(std::string_view content) {
  char directory[MAX_PATH + 1], name[MAX_PATH + 1];
  if (::GetTempPathA(sizeof directory, directory) == 0 ||
      ::GetTempFileNameA(directory, "fix", 0, name) == 0) {
    fail("a temporary file");
  }
  descriptor_ = ::_open(name, _O_RDWR | _O_BINARY | _O_TRUNC | _O_TEMPORARY);
  if (descriptor_ < 0) fail("a temporary file");
  HANDLE file = reinterpret_cast<HANDLE>(::_get_osfhandle(descriptor_));
  write_all(file, content, "a temporary file");
  LARGE_INTEGER start{};
  if (!::SetFilePointerEx(file, start, nullptr, FILE_BEGIN)) fail("a temporary file");
}

TemporaryFile::~TemporaryFile() { ::_close(descriptor_); }

std::string TemporaryFile::content() const {
  HANDLE file = reinterpret_cast<HANDLE>(::_get_osfhandle(descriptor_));
  std::string all;
  char buffer[4096];
  for (std::uint64_t offset = 0;;) {
    // A positioned read moves the file pointer, so it is put back after.
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    LARGE_INTEGER zero{}, kept{};
    ::SetFilePointerEx(file, zero, &kept, FILE_CURRENT);
    DWORD got = 0;
    bool read = ::ReadFile(file, buffer, sizeof buffer, &got, &at);
    ::SetFilePointerEx(file, kept, nullptr, FILE_BEGIN);
    if (!read || got == 0) break;
    all.append(buffer, got);
    offset += got;
  }
  return all;
}

}  // namespace Fixture
