/*
 * Swaps a standard descriptor for a temporary file and puts the saved duplicate back at the end.
 */
#include "redirect.h"

#include <unistd.h>

namespace Redirect {

Output::Output() : saved_(::dup(STDOUT_FILENO)), file_("") {
  ::dup2(file_.descriptor(), STDOUT_FILENO);
}

Output::~Output() {
  ::dup2(saved_, STDOUT_FILENO);
  ::close(saved_);
}

std::string Output::taken() const { return file_.content(); }

Input::Input(std::string_view content) : saved_(::dup(STDIN_FILENO)), file_(content) {
  ::dup2(file_.descriptor(), STDIN_FILENO);
}

Input::~Input() {
  ::dup2(saved_, STDIN_FILENO);
  ::close(saved_);
}

// A duplicated descriptor shares its position with the original, so reads from standard input show
// here.
std::string Input::rest() const {
  std::string all = file_.content();
  off_t position = ::lseek(file_.descriptor(), 0, SEEK_CUR);
  return position < 0 ? all : all.substr(static_cast<std::size_t>(position));
}

}  // namespace Redirect
