/*
 * Swaps the process's standard handle for that of a temporary file, so code that asks Windows for
 * the handle meanwhile gets the file. The destructors set the saved handle back before the file
 * member closes.
 */
#include <io.h>
#include <windows.h>

#include "redirect.h"

namespace Redirect {
namespace {

HANDLE of(const Fixture::TemporaryFile& file) {
  return reinterpret_cast<HANDLE>(::_get_osfhandle(file.descriptor()));
}

// Windows handles keep to 32 bits, so the saved one fits the int.
int saved_handle(DWORD which) { return HandleToLong(::GetStdHandle(which)); }

}  // namespace

Output::Output() : saved_(saved_handle(STD_OUTPUT_HANDLE)), file_("") {
  ::SetStdHandle(STD_OUTPUT_HANDLE, of(file_));
}

// The saved handle is the original and not a duplicate, so it is set back and not closed.
Output::~Output() { ::SetStdHandle(STD_OUTPUT_HANDLE, LongToHandle(saved_)); }

std::string Output::taken() const { return file_.content(); }

Input::Input(std::string_view content) : saved_(saved_handle(STD_INPUT_HANDLE)), file_(content) {
  ::SetStdHandle(STD_INPUT_HANDLE, of(file_));
}

Input::~Input() { ::SetStdHandle(STD_INPUT_HANDLE, LongToHandle(saved_)); }

std::string Input::rest() const {
  std::string all = file_.content();
  LARGE_INTEGER zero{}, position{};
  if (!::SetFilePointerEx(of(file_), zero, &position, FILE_CURRENT)) return all;
  // Reads through the standard handle move this same position, so the bytes before it are those
  // already consumed.
  return all.substr(static_cast<std::size_t>(position.QuadPart));
}

}  // namespace Redirect
