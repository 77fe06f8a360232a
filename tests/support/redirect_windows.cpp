#include <windows.h>

#include <cstdlib>
#include <string>

#include "redirect.h"

namespace Redirect {
namespace {

HANDLE native(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }
std::intptr_t value(HANDLE handle) { return reinterpret_cast<std::intptr_t>(handle); }

// A temporary file, removed when its handle closes, holding `content` and
// positioned at its start.
HANDLE temporary(std::string_view content) {
  char directory[MAX_PATH + 1], name[MAX_PATH + 1];
  if (::GetTempPathA(sizeof directory, directory) == 0 ||
      ::GetTempFileNameA(directory, "rdr", 0, name) == 0) {
    std::abort();
  }
  HANDLE file =
      ::CreateFileA(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (file == INVALID_HANDLE_VALUE) std::abort();
  DWORD written = 0;
  if (!content.empty() &&
      (!::WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr) ||
       written != content.size())) {
    std::abort();
  }
  LARGE_INTEGER start{};
  ::SetFilePointerEx(file, start, nullptr, FILE_BEGIN);
  return file;
}

// Everything from `offset` to the end; the file's position is left as it was.
std::string read_from(HANDLE file, std::int64_t offset) {
  LARGE_INTEGER zero{}, kept{};
  ::SetFilePointerEx(file, zero, &kept, FILE_CURRENT);
  LARGE_INTEGER from;
  from.QuadPart = offset;
  ::SetFilePointerEx(file, from, nullptr, FILE_BEGIN);
  std::string all;
  char buffer[4096];
  DWORD got = 0;
  while (::ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) all.append(buffer, got);
  ::SetFilePointerEx(file, kept, nullptr, FILE_BEGIN);
  return all;
}

std::int64_t position(HANDLE file) {
  LARGE_INTEGER zero{}, now{};
  ::SetFilePointerEx(file, zero, &now, FILE_CURRENT);
  return now.QuadPart;
}

}  // namespace

Output::Output() : saved_(value(::GetStdHandle(STD_OUTPUT_HANDLE))), file_(value(temporary(""))) {
  ::SetStdHandle(STD_OUTPUT_HANDLE, native(file_));
}

Output::~Output() {
  ::SetStdHandle(STD_OUTPUT_HANDLE, native(saved_));
  ::CloseHandle(native(file_));
}

std::string Output::taken() const { return read_from(native(file_), 0); }

Input::Input(std::string_view content)
    : saved_(value(::GetStdHandle(STD_INPUT_HANDLE))), file_(value(temporary(content))) {
  ::SetStdHandle(STD_INPUT_HANDLE, native(file_));
}

Input::~Input() {
  ::SetStdHandle(STD_INPUT_HANDLE, native(saved_));
  ::CloseHandle(native(file_));
}

std::string Input::rest() const { return read_from(native(file_), position(native(file_))); }

}  // namespace Redirect
