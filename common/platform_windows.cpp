#include <windows.h>

#include <cstring>

#include "platform.h"

namespace Platform {
namespace {

// The one place where a Windows error code becomes our failure value: the
// negated code, which always fits the file error status.
int failure(DWORD code) {
  if (code == ERROR_SUCCESS || code > 0x7FFF) code = ERROR_GEN_FAILURE;
  return -static_cast<int>(code);
}

int last_failure() { return failure(::GetLastError()); }

// The interface keeps a handle as an integer wide enough for it.
HANDLE native(Handle handle) {
  return reinterpret_cast<HANDLE>(handle);  // NOLINT(performance-no-int-to-ptr)
}

Handle value(HANDLE handle) { return reinterpret_cast<Handle>(handle); }

const char* host_name(const Bytes& host_path) {
  return host_path.empty() ? "." : host_path.c_str();
}

// Set before main: the process never shows a dialog, neither a
// critical-error box for a drive without a medium nor one for a crash.
struct QuietErrors {
  QuietErrors() {
    ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
  }
} quiet_errors;

// A wildcard would widen a directory search, a colon would name a drive or a
// data stream: such a host path names no board entry.
bool plain(const Bytes& host_path) {
  return host_path.view().find_first_of("*?:\"<>|") == std::string_view::npos;
}

// The volume and file number of the file open as `handle`; all zero when
// they cannot be told.
FileIdentity identity_by_handle(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION information;
  if (::GetFileInformationByHandle(handle, &information) == FALSE) return {};
  return {
      information.dwVolumeSerialNumber,
      (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow};
}

EntryKind kind_of(HANDLE handle) {
  if (::GetFileType(handle) != FILE_TYPE_DISK) return EntryKind::other;
  BY_HANDLE_FILE_INFORMATION information;
  if (::GetFileInformationByHandle(handle, &information) == FALSE) return EntryKind::other;
  return (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? EntryKind::directory
                                                                        : EntryKind::regular;
}

// Opens `host_path` for reading only (a directory too, following links) and
// keeps the handle only for a regular disk file; a device or pipe is refused
// and closed. Other programs may go on reading, writing, renaming and
// deleting the file meanwhile.
Handle open_regular(const Bytes& host_path, DWORD disposition) {
  if (!plain(host_path)) return failure(ERROR_INVALID_NAME);
  HANDLE handle = ::CreateFileA(
      host_name(host_path), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, disposition, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return last_failure();
  if (kind_of(handle) != EntryKind::regular) {
    ::CloseHandle(handle);
    return not_regular_code();
  }
  return value(handle);
}

HANDLE standard(DWORD which) {
  HANDLE handle = ::GetStdHandle(which);
  return handle == nullptr ? INVALID_HANDLE_VALUE : handle;
}

// The most one host call moves; a console takes no more at once.
constexpr DWORD kLargestTransfer = 32768;

DWORD transfer_size(std::size_t count) {
  return count < kLargestTransfer ? static_cast<DWORD>(count) : kLargestTransfer;
}

// Writes all of `bytes`; a pipe in no-wait mode that takes nothing is waited
// for. False when the output fails for good.
bool write_all(HANDLE output, const std::uint8_t* bytes, std::size_t count) {
  while (count > 0) {
    DWORD written = 0;
    if (::WriteFile(output, bytes, transfer_size(count), &written, nullptr) == FALSE) return false;
    if (written == 0) {
      ::Sleep(1);
      continue;
    }
    bytes += written;
    count -= written;
  }
  return true;
}

bool is_console(HANDLE handle) {
  DWORD mode = 0;
  return ::GetConsoleMode(handle, &mode) != FALSE;
}

// A console hands over a typed line as a whole, `12` CR LF, and keeps what a
// read leaves of it for the next reader: a read of the CR alone would leave
// the LF to the program that reads the console next (cmd, which takes it for
// an empty command and shows its prompt twice). So the line goes to one read
// here, and what the caller leaves of it ends with the process.
int read_console_byte(HANDLE console) {
  static std::uint8_t line[kLargestTransfer];
  static DWORD held = 0;
  static DWORD next = 0;
  if (next == held) {
    DWORD got = 0;
    if (::ReadFile(console, line, sizeof line, &got, nullptr) == FALSE || got == 0) return -1;
    held = got;
    next = 0;
  }
  return line[next++];
}

}  // namespace

EntryKind entry_kind(const Bytes& host_path) { return entry_status(host_path).kind; }

EntryStatus entry_status(const Bytes& host_path) {
  if (!plain(host_path)) return {};
  // No access asked: this only looks at the entry, whatever its kind.
  HANDLE handle =
      ::CreateFileA(host_name(host_path), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return {};
  EntryStatus status = {kind_of(handle), identity_by_handle(handle)};
  ::CloseHandle(handle);
  return status;
}

SpecialKind special_kind(const Bytes& host_path) {
  if (!plain(host_path)) return SpecialKind::unknown;
  HANDLE handle =
      ::CreateFileA(host_name(host_path), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return SpecialKind::unknown;
  DWORD type = ::GetFileType(handle);
  ::CloseHandle(handle);
  if (type == FILE_TYPE_PIPE) return SpecialKind::fifo;
  if (type == FILE_TYPE_CHAR) return SpecialKind::device;
  return SpecialKind::unknown;
}

// Windows files have owners, but no user numbers to compare.
std::int64_t owner_of(const Bytes&) { return -1; }

std::int64_t running_user() { return -1; }

// Every directory's watch here is proof when it can be had (read_directory
// never finds one blind), and the host has no FUSE.
FileSystemFacts file_system_of(const Bytes&) { return {true, true, {}}; }

Bytes join_path(const Bytes& directory, std::string_view name) {
  Bytes result = directory;
  if (!result.empty()) result += '\\';
  result += name;
  return result;
}

int change_directory(const Bytes& host_path) {
  return ::SetCurrentDirectoryA(host_name(host_path)) != FALSE ? 0 : last_failure();
}

namespace {

// Nanoseconds since 1970 of a Windows file time (100 ns since 1601).
std::int64_t nanoseconds(LARGE_INTEGER time) {
  constexpr std::int64_t kFrom1601To1970 = 116'444'736'000'000'000;
  return (time.QuadPart - kFrom1601To1970) * 100;
}

// The identity and stamps of the directory `host_path`; false when it cannot
// be examined.
bool examine(const Bytes& host_path, DirectoryStamps& stamps) {
  HANDLE handle =
      ::CreateFileA(host_name(host_path), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION information;
  FILE_BASIC_INFO times;
  bool examined =
      ::GetFileInformationByHandle(handle, &information) != FALSE &&
      ::GetFileInformationByHandleEx(handle, FileBasicInfo, &times, sizeof times) != FALSE;
  ::CloseHandle(handle);
  if (!examined) return false;
  stamps.device = information.dwVolumeSerialNumber;
  stamps.inode =
      (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
  stamps.changed = nanoseconds(times.ChangeTime);
  stamps.modified = nanoseconds(times.LastWriteTime);
  return true;
}

}  // namespace

// A change notification set on the directory before the read plays the
// watch's part. Names ignore letter case here, so no other spelling can stand
// beside a name, and a directory is named by its path: none is held.
DirectoryRead read_directory(const Bytes& host_path, ReadKind kind, DirectoryHandle /*held*/) {
  if (!plain(host_path)) return {};
  HANDLE watch = INVALID_HANDLE_VALUE;
  DirectoryRead result;
  if (kind == ReadKind::watched) {
    watch = ::FindFirstChangeNotificationA(
        host_name(host_path), FALSE, FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME);
    result.watch = watch == INVALID_HANDLE_VALUE ? Watch::refused : Watch::quiet;
  }
  result.before.done = examine(host_path, result.before.stamps);
  result.before.at = monotonic_clock();
  WIN32_FIND_DATAA entry;
  HANDLE search = ::FindFirstFileA(join_path(host_path, "*").c_str(), &entry);
  bool whole;
  if (search == INVALID_HANDLE_VALUE) {
    whole = ::GetLastError() == ERROR_FILE_NOT_FOUND;
  } else {
    for (;;) {
      const char* name = entry.cFileName;
      if (!(name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))) {
        result.names.emplace_back(name);
      }
      if (::FindNextFileA(search, &entry) == FALSE) {
        whole = ::GetLastError() == ERROR_NO_MORE_FILES;
        break;
      }
    }
    ::FindClose(search);
  }
  if (kind == ReadKind::watched) {
    result.after.done = examine(host_path, result.after.stamps);
    result.after.at = monotonic_clock();
    // Examined by its path: the path names what was read.
    result.path_names_it = result.after.done;
    if (watch != INVALID_HANDLE_VALUE) {
      if (::WaitForSingleObject(watch, 0) != WAIT_TIMEOUT) result.watch = Watch::saw_change;
      ::FindCloseChangeNotification(watch);
    }
  }
  if (!whole) return {};
  result.listed = true;
  return result;
}

void release_directory(DirectoryHandle /*directory*/) {}

std::int64_t monotonic_clock() {
  LARGE_INTEGER count;
  LARGE_INTEGER frequency;
  ::QueryPerformanceCounter(&count);
  ::QueryPerformanceFrequency(&frequency);
  constexpr std::int64_t kNanosecondsPerSecond = 1'000'000'000;
  std::int64_t seconds = count.QuadPart / frequency.QuadPart;
  std::int64_t rest = count.QuadPart % frequency.QuadPart;
  return seconds * kNanosecondsPerSecond + rest * kNanosecondsPerSecond / frequency.QuadPart;
}

void pause(std::int64_t duration) {
  constexpr std::int64_t kNanosecondsPerMillisecond = 1'000'000;
  ::Sleep(
      static_cast<DWORD>((duration + kNanosecondsPerMillisecond - 1) / kNanosecondsPerMillisecond));
}

// The file system matches names without regard to case, so no other spelling
// can stand beside a file just created: only its size is looked at.
int remove_created(Handle handle, const Bytes& directory_path, DirectoryHandle /*held*/,
                   std::string_view name) {
  LARGE_INTEGER size{};
  bool empty = ::GetFileSizeEx(native(handle), &size) != FALSE && size.QuadPart == 0;
  ::CloseHandle(native(handle));
  if (!empty) return failure(ERROR_FILE_EXISTS);
  return ::DeleteFileA(host_name(join_path(directory_path, name))) != FALSE ? 0 : last_failure();
}

Handle open_for_reading(const Bytes& host_path) { return open_regular(host_path, OPEN_EXISTING); }

Handle open_for_reading(const Bytes& host_path, FileIdentity& identity) {
  Handle handle = open_regular(host_path, OPEN_EXISTING);
  if (handle >= 0) identity = identity_by_handle(native(handle));
  return handle;
}

Handle create_new(const Bytes& directory_path, DirectoryHandle /*held*/, std::string_view name) {
  return open_regular(join_path(directory_path, name), CREATE_NEW);
}

std::int64_t read_at(Handle handle, std::uint8_t* buffer, std::size_t count, std::int64_t offset) {
  // A positioned read moves the file pointer of a synchronous handle, so the
  // pointer is put back where it stood.
  LARGE_INTEGER zero{};
  LARGE_INTEGER kept{};
  if (::SetFilePointerEx(native(handle), zero, &kept, FILE_CURRENT) == FALSE) return last_failure();
  std::size_t done = 0;
  int result = 0;
  while (done < count) {
    OVERLAPPED at{};
    ULARGE_INTEGER position;
    position.QuadPart = static_cast<std::uint64_t>(offset) + done;
    at.Offset = position.LowPart;
    at.OffsetHigh = position.HighPart;
    DWORD got = 0;
    if (::ReadFile(native(handle), buffer + done, transfer_size(count - done), &got, &at) ==
        FALSE) {
      if (::GetLastError() != ERROR_HANDLE_EOF) result = last_failure();
      break;
    }
    if (got == 0) break;
    done += got;
  }
  if (::SetFilePointerEx(native(handle), kept, nullptr, FILE_BEGIN) == FALSE && result == 0) {
    result = last_failure();
  }
  return result < 0 ? result : static_cast<std::int64_t>(done);
}

std::int64_t read_some(Handle handle, std::uint8_t* buffer, std::size_t count) {
  DWORD got = 0;
  if (::ReadFile(native(handle), buffer, transfer_size(count), &got, nullptr) == FALSE) {
    return ::GetLastError() == ERROR_HANDLE_EOF ? 0 : last_failure();
  }
  return got;
}

std::int64_t file_size(Handle handle) {
  LARGE_INTEGER size;
  if (::GetFileSizeEx(native(handle), &size) == FALSE) return last_failure();
  return size.QuadPart;
}

// The holes of a sparse file go untold here: it reads as data throughout.
DataExtent data_extent(Handle handle, std::int64_t offset) {
  std::int64_t size = file_size(handle);
  if (size < 0) return {size, size};
  return {offset, size};
}

int seek_relative(Handle handle, std::int64_t delta) {
  LARGE_INTEGER distance;
  distance.QuadPart = delta;
  return ::SetFilePointerEx(native(handle), distance, nullptr, FILE_CURRENT) != FALSE
             ? 0
             : last_failure();
}

int close(Handle handle) { return ::CloseHandle(native(handle)) != FALSE ? 0 : last_failure(); }

bool write_output(const std::uint8_t* first, std::size_t first_count, const std::uint8_t* second,
                  std::size_t second_count) {
  HANDLE output = standard(STD_OUTPUT_HANDLE);
  if (output == INVALID_HANDLE_VALUE) return false;
  // A short text and its line end go out in one write, as on a POSIX host.
  std::uint8_t joined[512];
  if (second_count > 0 && first_count + second_count <= sizeof joined) {
    std::memcpy(joined, first, first_count);
    std::memcpy(joined + first_count, second, second_count);
    return write_all(output, joined, first_count + second_count);
  }
  return write_all(output, first, first_count) && write_all(output, second, second_count);
}

bool write_error_output(const std::uint8_t* bytes, std::size_t count) {
  HANDLE errors = standard(STD_ERROR_HANDLE);
  return errors != INVALID_HANDLE_VALUE && write_all(errors, bytes, count);
}

int read_input_byte() {
  HANDLE input = standard(STD_INPUT_HANDLE);
  if (input == INVALID_HANDLE_VALUE) return -1;
  if (is_console(input)) return read_console_byte(input);
  for (;;) {
    std::uint8_t byte;
    DWORD got = 0;
    if (::ReadFile(input, &byte, 1, &got, nullptr) != FALSE) {
      if (got == 1) return byte;
      return -1;
    }
    // A pipe in no-wait mode that is empty for now: wait for the byte.
    if (::GetLastError() != ERROR_NO_DATA) return -1;
    ::Sleep(1);
  }
}

void exit_now(int status) { ::ExitProcess(static_cast<UINT>(status & 0xFF)); }

ManualForm manual_form() { return ManualForm::text_file_beside_program; }

int missing_code() { return failure(ERROR_FILE_NOT_FOUND); }

int exists_code() { return failure(ERROR_FILE_EXISTS); }

int not_regular_code() { return failure(ERROR_BAD_FILE_TYPE); }

int access_refused_code() { return failure(ERROR_ACCESS_DENIED); }

Bytes failure_text(std::int64_t code) {
  char buffer[256];
  DWORD length =
      ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                       static_cast<DWORD>(-code), 0, buffer, sizeof buffer, nullptr);
  Bytes text(std::string_view(buffer, length));
  // Without the trailing full stop and line end the host puts behind it.
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == '.')) {
    text.resize(text.size() - 1);
  }
  if (text.empty()) text = "error " + decimal_text(-code);
  return text;
}

}  // namespace Platform
