// Test support: a gtest fixture that makes a fresh board directory the
// working directory of the test, and leaves no file of the library open.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "fixture.h"
#include "record_file.h"

class InBoardDirectory : public testing::Test {
 protected:
  void SetUp() override {
    char* previous = ::getcwd(nullptr, 0);
    previous_ = previous;
    ::free(previous);
    ASSERT_EQ(::chdir(board_.root().c_str()), 0);
  }
  void TearDown() override {
    RecordFile::close({});
    ASSERT_EQ(::chdir(previous_.c_str()), 0);
  }

  Fixture::Board board_;

 private:
  std::string previous_;
};
