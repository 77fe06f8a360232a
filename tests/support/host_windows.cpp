/*
 * Carries out the same host calls through the Win32 API. Names cross between bytes and wide
 * characters in path_of and name_of, both using the code page that the narrow file calls use, so a
 * converted name means the same file to either kind of call. Setup failures go through fail, which
 * reads GetLastError and so must directly follow the failed call. TemporaryFile keeps a C runtime
 * descriptor but works on the Windows handle beneath it, and the two share one file position.
 */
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

// The library's handle is the Windows HANDLE itself, carried as an integer.
HANDLE native(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

void write_all(HANDLE file, std::string_view content, const std::string& what) {
  std::size_t done = 0;
  while (done < content.size()) {
    DWORD written = 0;
    // WriteFile takes a 32-bit count, so the content goes out in pieces of at most 1 MiB:
    // 2,500,000 bytes become two of 1,048,576 and one of 402,848. The explicit template argument
    // gives both operands one type and also keeps a `min` macro from windows.h from expanding
    // here.
    DWORD piece = static_cast<DWORD>(std::min<std::size_t>(content.size() - done, 1 << 20));
    if (!::WriteFile(file, content.data() + done, piece, &written, nullptr) || written == 0) {
      fail(what);
    }
    done += written;
  }
}

}  // namespace

namespace Host {

// The code page in which the narrow file calls (CreateFileA, FindFirstFileA)
// read and give names.
UINT file_code_page() { return ::AreFileApisANSI() ? ::GetACP() : ::GetOEMCP(); }

std::filesystem::path path_of(std::string_view name) {
  // The conversion call rejects a length of 0, so an empty name is answered before it.
  if (name.empty()) return {};
  const int length = static_cast<int>(name.size());
  // The first call only counts the characters, the second fills the buffer. As the length is
  // passed, `name` needs no NUL at its end and the count includes none. Without
  // MB_ERR_INVALID_CHARS, bad bytes would be replaced or dropped and the path would name another
  // file.
  int wide = ::MultiByteToWideChar(file_code_page(), MB_ERR_INVALID_CHARS, name.data(), length,
                                   nullptr, 0);
  std::wstring characters(static_cast<std::size_t>(wide), L'\0');
  if (wide == 0 || ::MultiByteToWideChar(file_code_page(), MB_ERR_INVALID_CHARS, name.data(),
                                         length, characters.data(), wide) != wide) {
    fail("a name the file code page cannot hold: " + std::string(name));
  }
  return characters;
}

std::string name_of(const std::filesystem::path& path) {
  const std::wstring characters = path.generic_wstring();
  if (characters.empty()) return {};
  const int length = static_cast<int>(characters.size());
  // UTF-8 reports a character it cannot give as an error, and takes no
  // default character; the other code pages report it in `lost`.
  const UINT page = file_code_page();
  // Without WC_NO_BEST_FIT_CHARS a character missing from the code page could turn into a similar
  // one, such as a letter without its accent, and `lost` would not tell.
  const DWORD flags = page == CP_UTF8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
  BOOL lost = FALSE;
  BOOL* reported = page == CP_UTF8 ? nullptr : &lost;
  int narrow =
      ::WideCharToMultiByte(page, flags, characters.data(), length, nullptr, 0, nullptr, reported);
  std::string name(static_cast<std::size_t>(narrow), '\0');
  if (narrow == 0 ||
      ::WideCharToMultiByte(page, flags, characters.data(), length, name.data(), narrow, nullptr,
                            reported) != narrow ||
      lost) {
    fail("a name the file code page cannot give");
  }
  return name;
}

bool holds_name(std::string_view name) {
  try {
    // Bytes that convert but come back different are refused here; bytes that do not convert at
    // all throw, and the handler below turns that into false.
    if (name_of(path_of(name)) != name) return false;
  } catch (const std::runtime_error&) {
    return false;
  }
  // The code page is not all: Wine keeps a name on a Unix file system in the
  // character set of the Unix locale, which may hold no byte above 127. So a
  // file of the name is made, looked up by the narrow calls, and gone once
  // closed.
  char directory[MAX_PATH + 1];
  DWORD length = ::GetTempPathA(sizeof directory, directory);
  if (length == 0 || length > MAX_PATH) return false;
  // The process ID keeps test processes running at the same time from meeting on one probe name;
  // CREATE_NEW makes the call fail if the name is taken all the same.
  const std::string probe =
      "name-probe-" + std::to_string(::GetCurrentProcessId()) + "-" + std::string(name);
  const std::string path = std::string(directory) + probe;
  HANDLE file = ::CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                              nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  WIN32_FIND_DATAA entry;
  HANDLE search = ::FindFirstFileA(path.c_str(), &entry);
  // Finding the file is not enough: the listed name must equal the one asked for, byte for byte.
  // The search comes before CloseHandle, which deletes the file.
  bool held = search != INVALID_HANDLE_VALUE && probe == entry.cFileName;
  if (search != INVALID_HANDLE_VALUE) ::FindClose(search);
  ::CloseHandle(file);
  return held;
}

std::string make_temporary_directory(const std::string& prefix) {
  char base[MAX_PATH + 1];
  DWORD length = ::GetTempPathA(sizeof base, base);
  // For a buffer that is too small GetTempPathA returns the size it needs, not 0, so both results
  // are failures. The path it gives ends in a backslash, so names are appended directly.
  if (length == 0 || length > MAX_PATH) fail("the temporary directory");
  std::random_device seed;
  std::mt19937 random(seed());
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = std::string(base) + prefix + std::to_string(random() % 1000000000u);
    if (::CreateDirectoryA(name.c_str(), nullptr)) return name;
    // Only a name already taken is worth another number. Another error ends the loop at once, with
    // its code still there for fail to report.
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
  // Throws directly, as no system call has failed and fail would add an unrelated error number.
  throw std::runtime_error("fixture: a FIFO " + path + ": Windows has no FIFOs");
}

bool entry_status(const std::filesystem::path& path, EntryStatus& status) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return false;
  DWORD attributes = data.dwFileAttributes;
  // A link to a directory carries both attributes, so the reparse point is tested first; otherwise
  // it would count as a directory.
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
  // Gives -1 on failure, as lseek does on POSIX.
  if (!::SetFilePointerEx(native(handle), zero, &now, FILE_CURRENT)) return -1;
  return now.QuadPart;
}

bool opened_for_reading_only(std::intptr_t handle) {
  // A write of no bytes still checks that the handle may write.
  DWORD written = 0;
  // Both conditions count: a closed handle also fails the write, but with another error, and so is
  // not taken for a read-only one.
  return !::WriteFile(native(handle), "", 0, &written, nullptr) &&
         ::GetLastError() == ERROR_ACCESS_DENIED;
}

void close(std::intptr_t handle) { ::CloseHandle(native(handle)); }

bool runs_as_root() { return false; }

// Tells the caller that modes may still be overridden, so a check that relies on them cannot go
// ahead.
bool give_up_overriding_modes() { return false; }

}  // namespace Host

namespace Fixture {

// A C runtime descriptor, so that the class is the same on every host; the
// file goes when it is closed.
TemporaryFile::TemporaryFile(std::string_view content) {
  char directory[MAX_PATH + 1], name[MAX_PATH + 1];
  // With 0 as its number, GetTempFileNameA picks an unused name and creates the file, so _open
  // below needs no _O_CREAT.
  if (::GetTempPathA(sizeof directory, directory) == 0 ||
      ::GetTempFileNameA(directory, "fix", 0, name) == 0) {
    fail("a temporary file");
  }
  // _O_BINARY keeps the runtime from translating line ends, so reads through the descriptor give
  // the bytes as written.
  descriptor_ = ::_open(name, _O_RDWR | _O_BINARY | _O_TRUNC | _O_TEMPORARY);
  if (descriptor_ < 0) fail("a temporary file");
  HANDLE file = reinterpret_cast<HANDLE>(::_get_osfhandle(descriptor_));
  write_all(file, content, "a temporary file");
  LARGE_INTEGER start{};
  // The writes moved the position the descriptor shares, so it is set back to byte 0.
  if (!::SetFilePointerEx(file, start, nullptr, FILE_BEGIN)) fail("a temporary file");
}

// _close also closes the Windows handle beneath, which must not be closed separately.
TemporaryFile::~TemporaryFile() { ::_close(descriptor_); }

std::string TemporaryFile::content() const {
  HANDLE file = reinterpret_cast<HANDLE>(::_get_osfhandle(descriptor_));
  std::string all;
  char buffer[4096];
  for (std::uint64_t offset = 0;;) {
    // A positioned read moves the file pointer, so it is put back after.
    OVERLAPPED at{};
    // The 64-bit offset is handed over in two halves: 4,294,971,392 becomes 4096 in Offset and 1
    // in OffsetHigh.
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
