/*
 * Puts the byte string and the list through the same steps as std::string and std::vector and
 * compares the results, so the standard types serve as the model. The inputs lean towards what
 * breaks hand-written storage: embedded NULs, lengths around the switch from inner to allocated
 * storage, and arguments that point into the object being grown. Copies must be independent and a
 * moved-from object must be empty. The last test asks for impossible sizes in child processes,
 * because a shortage ends the process.
 */
#include "bytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "skips.h"

using namespace std::string_literals;

namespace {

TEST(Bytes, HoldsEveryByteValueAcrossGrowthCopyAndMove) {
  // Lengths on both sides of the bytes kept inside the object.
  for (std::size_t length : {0U, 1U, 15U, 16U, 17U, 300U}) {
    SCOPED_TRACE(testing::Message() << "length " << length);
    std::string expected;
    Bytes bytes;
    for (std::size_t at = 0; at < length; ++at) {
      // 7 and 256 share no factor, so 256 steps in a row give 256 different values, and length 300
      // covers them all. Position 0 is NUL, and position 37 gives 259 % 256 = 3.
      char byte = static_cast<char>(at * 7 % 256);  // NUL included
      expected += byte;
      bytes.push_back(byte);
    }
    EXPECT_EQ(bytes.view(), expected);
    EXPECT_EQ(bytes.c_str()[length], '\0');
    Bytes copy = bytes;
    Bytes moved = std::move(bytes);
    EXPECT_TRUE(bytes.empty());  // NOLINT(bugprone-use-after-move): a move leaves it empty
    // A moved-from object must still hand out a terminated empty string, not a null pointer.
    EXPECT_EQ(bytes.c_str()[0], '\0');
    EXPECT_EQ(copy.view(), expected);
    EXPECT_EQ(moved.view(), expected);
    moved = copy;
    // Overwriting the source right after the assignment shows that the two share no storage: moved
    // must keep the old bytes.
    copy = Bytes("other");
    EXPECT_EQ(moved.view(), expected);
    EXPECT_EQ(copy, "other");
  }
}

TEST(Bytes, AppendsItsOwnBytesWhileGrowing) {
  Bytes bytes("0123456789abcdef");  // already beyond the bytes kept inside
  // The view points into the buffer that growth replaces, so append has to copy from the old
  // buffer before releasing it. Four doublings take 16 bytes to 256.
  for (int round = 0; round < 4; ++round) bytes.append(bytes.view());
  std::string expected = "0123456789abcdef";
  for (int round = 0; round < 4; ++round) expected += expected;
  EXPECT_EQ(bytes.view(), expected);
  Bytes small("ab");
  // The same overlap within the short storage: the view is "b", which gives "abb".
  small.append(small.view().substr(1));
  EXPECT_EQ(small, "abb");
}

TEST(Bytes, JoinsResizesAndOrdersAsItsBytes) {
  Bytes joined = "dir" + Bytes("/") + "name"s;
  EXPECT_EQ(joined, "dir/name");
  joined.resize(3);
  EXPECT_EQ(joined, "dir");
  // The two added bytes must be NUL. The buffer held "dir/name" before, so growth that only raised
  // the length could bring back "/n".
  joined.resize(5);
  EXPECT_EQ(joined.view(), "dir\0\0"s);
  // Order goes by byte value, so 'M' (77) comes before 'm' (109). When one value is the beginning
  // of the other, the shorter comes first, even if the rest is a NUL.
  EXPECT_LT(Bytes("1.MES"), Bytes("1.mes"));
  EXPECT_LT(Bytes("a"), Bytes("a\0"s));
  EXPECT_EQ(Bytes("a\0b"s), "a\0b"s);
  EXPECT_NE(Bytes("a\0b"s), Bytes("a"));
}

TEST(Slice, ClampsEveryStartAndCount) {
  struct Case {
    std::size_t start, count;
    std::string_view expected;
  };
  // A start at or past the end gives an empty slice, where std::string_view::substr would throw
  // for 99. From start 2 only one byte is left, so count 99 gives "c".
  const Case kCases[] = {{0, 3, "abc"}, {1, 2, "bc"},
                         {2, 99, "c"},  {3, 1, ""},
                         {99, 1, ""},   {0, std::string_view::npos, "abc"},
                         {1, 0, ""},    {std::string_view::npos, std::string_view::npos, ""}};
  for (const Case& each : kCases) {
    EXPECT_EQ(slice("abc", each.start, each.count), each.expected)
        << "start " << each.start << ", count " << each.count;
  }
}

TEST(DecimalText, WritesEverySign) {
  EXPECT_EQ(decimal_text(0), "0");
  EXPECT_EQ(decimal_text(-7), "-7");
  EXPECT_EQ(decimal_text(std::numeric_limits<std::int64_t>::max()), "9223372036854775807");
  // The smallest value has no positive counterpart in 64 bits, so negating it before writing the
  // digits would overflow.
  EXPECT_EQ(decimal_text(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808");
}

TEST(List, KeepsItsItemsThroughGrowthInsertEraseAndSort) {
  List<Bytes> list;
  std::vector<std::string> expected;
  for (int at = 0; at < 40; ++at) {
    // 41 is prime, so the 40 items differ and arrive unsorted: 0, 37, 33 and so on.
    Bytes item = decimal_text(at * 37 % 41);
    // The expected text is taken first, because the even steps move the item away.
    expected.push_back(std::string(item.view()));
    if (at % 2 == 0) {
      list.push_back(std::move(item));
    } else {
      list.emplace_back(item.view());
    }
  }
  list.push_back(list[0]);  // an item of the list itself, while it grows
  expected.push_back(expected[0]);
  // The list goes from 41 items to 42 here and to 37 after the erase. Both shift later items,
  // which own their bytes, so a slip would lose or double one.
  list.insert(list.begin() + 3, Bytes("inserted"));
  expected.insert(expected.begin() + 3, "inserted");
  list.erase(list.begin() + 10, list.begin() + 15);
  expected.erase(expected.begin() + 10, expected.begin() + 15);
  // The items are text, so "10" sorts before "2" in both containers.
  std::sort(list.begin(), list.end());
  std::sort(expected.begin(), expected.end());
  List<Bytes> copy = list;
  ASSERT_EQ(copy.size(), expected.size());
  for (std::size_t at = 0; at < expected.size(); ++at) EXPECT_EQ(copy[at], expected[at]) << at;
  EXPECT_TRUE(copy == list);
  List<Bytes> moved = std::move(list);
  EXPECT_TRUE(list.empty());  // NOLINT(bugprone-use-after-move): a move leaves it empty
  EXPECT_TRUE(moved == copy);
  moved.clear();
  EXPECT_TRUE(moved.empty());
}

// Memory that cannot be had ends the run with status 1 and not a word, also
// for a size no host can give.
TEST(BytesDeathTest, RunningOutOfMemoryEndsTheRunQuietlyWithStatusOne) {
  SKIP_WHEN_SANITIZED("AddressSanitizer's allocator reports and aborts on such a request");
  // More than any host can give, known only at run time.
  volatile std::size_t too_much = std::numeric_limits<std::size_t>::max() / 2;
  // With a 64-bit size_t, too_much is 2^63 - 1. As a count of 8-byte items it no longer fits when
  // turned into bytes, so the list has to notice the overflow as well as a refused allocation.
  const std::function<void()> kShortages[] = {
      [&] { Bytes().reserve(too_much); },
      [&] { Bytes().resize(too_much); },
      [&] { List<Bytes>().reserve(too_much); },
      [&] { List<std::uint64_t>().reserve(too_much); },
  };
  for (const auto& shortage : kShortages) {
    // The call runs in a child process, so its exit does not end the tests. The pattern is matched
    // against the child's standard error and accepts only silence.
    EXPECT_EXIT(shortage(), testing::ExitedWithCode(1), "^$");
  }
}

}  // namespace
