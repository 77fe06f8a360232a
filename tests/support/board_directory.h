// Test support: a gtest fixture that makes a fresh board directory the
// working directory of the test, as a fresh run would find it (nothing
// listed yet), and leaves no file of the library open.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "board_path.h"
#include "fixture.h"
#include "record_file.h"

class InBoardDirectory : public testing::Test {
 protected:
  void SetUp() override {
    previous_ = std::filesystem::current_path();
    std::error_code failure;
    std::filesystem::current_path(board_.root(), failure);
    ASSERT_FALSE(failure) << failure.message();
    BoardPath::forget_listings();
  }
  void TearDown() override {
    RecordFile::close({});
    BoardPath::forget_listings();
    std::error_code failure;
    std::filesystem::current_path(previous_, failure);
    ASSERT_FALSE(failure) << failure.message();
  }

  Fixture::Board board_;

 private:
  std::filesystem::path previous_;
};
