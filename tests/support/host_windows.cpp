#include <windows.h>

#include <cstdlib>
#include <random>

#include "host.h"

namespace Host {
namespace {

HANDLE native(Platform::Handle handle) { return reinterpret_cast<HANDLE>(handle); }

}  // namespace

std::string make_temporary_directory(const std::string& prefix) {
  char base[MAX_PATH + 1];
  DWORD length = ::GetTempPathA(sizeof base, base);
  if (length == 0 || length > MAX_PATH) std::abort();
  std::random_device seed;
  std::mt19937 random(seed());
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = std::string(base) + prefix + std::to_string(random() % 1000000000u);
    if (::CreateDirectoryA(name.c_str(), nullptr)) return name;
    if (::GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
  std::abort();
}

bool entry_status(const std::string& path, EntryStatus& status) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!::GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return false;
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

std::int64_t position(Platform::Handle handle) {
  LARGE_INTEGER zero{}, now{};
  if (!::SetFilePointerEx(native(handle), zero, &now, FILE_CURRENT)) return -1;
  return now.QuadPart;
}

bool opened_for_reading_only(Platform::Handle handle) {
  // A write of no bytes still checks that the handle may write.
  DWORD written = 0;
  return !::WriteFile(native(handle), "", 0, &written, nullptr) &&
         ::GetLastError() == ERROR_ACCESS_DENIED;
}

}  // namespace Host
