// Test support: assertions that compare bytes and board snapshots, and say
// where and how they differ.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "fixture.h"

// Equal bytes; otherwise the first differing offset and both sides in hex.
testing::AssertionResult SameBytes(std::string_view expected, std::string_view actual);

// Every file and link of `before` is in `after` with the same bytes, mode and
// modification time, every directory is still there, and `after` holds
// nothing else but the `created` files, each of them empty.
testing::AssertionResult Unchanged(const Fixture::Snapshot& before, const Fixture::Snapshot& after,
                                   const std::vector<std::string>& created = {});
