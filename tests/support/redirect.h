// Test support: points the test process's own standard input or output at a
// temporary file for the life of the object, so library calls that use them
// can be checked byte for byte.
#pragma once

#include <string>
#include <string_view>

#include "fixture.h"

namespace Redirect {

class Output {
 public:
  Output();
  ~Output();
  // Everything written to standard output so far.
  std::string taken() const;

 private:
  int saved_;
  Fixture::TemporaryFile file_;
};

class Input {
 public:
  explicit Input(std::string_view content);
  ~Input();
  // What is still unread.
  std::string rest() const;

 private:
  int saved_;
  Fixture::TemporaryFile file_;
};

}  // namespace Redirect
