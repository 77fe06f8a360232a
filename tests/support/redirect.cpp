#include "redirect.h"

#include <unistd.h>

#include <cstdlib>

namespace Redirect {
namespace {

int temporary(std::string_view content) {
  char name[] = "/tmp/redirect-XXXXXX";
  int file = ::mkstemp(name);
  if (file < 0) std::abort();
  ::unlink(name);
  if (::write(file, content.data(), content.size()) != static_cast<ssize_t>(content.size())) {
    std::abort();
  }
  ::lseek(file, 0, SEEK_SET);
  return file;
}

std::string read_from(int file, off_t offset) {
  std::string all;
  char buffer[4096];
  ssize_t got;
  while ((got = ::pread(file, buffer, sizeof buffer, offset)) > 0) {
    all.append(buffer, static_cast<std::size_t>(got));
    offset += got;
  }
  return all;
}

int descriptor(std::intptr_t value) { return static_cast<int>(value); }

}  // namespace

Output::Output() : saved_(::dup(STDOUT_FILENO)), file_(temporary("")) {
  ::dup2(descriptor(file_), STDOUT_FILENO);
}

Output::~Output() {
  ::dup2(descriptor(saved_), STDOUT_FILENO);
  ::close(descriptor(saved_));
  ::close(descriptor(file_));
}

std::string Output::taken() const { return read_from(descriptor(file_), 0); }

Input::Input(std::string_view content) : saved_(::dup(STDIN_FILENO)), file_(temporary(content)) {
  ::dup2(descriptor(file_), STDIN_FILENO);
}

Input::~Input() {
  ::dup2(descriptor(saved_), STDIN_FILENO);
  ::close(descriptor(saved_));
  ::close(descriptor(file_));
}

std::string Input::rest() const {
  return read_from(descriptor(file_), ::lseek(descriptor(file_), 0, SEEK_CUR));
}

}  // namespace Redirect
