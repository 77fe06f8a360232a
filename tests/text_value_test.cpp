/*
 * Checks the text value and the functions that cut, search and convert it, mostly through tables
 * of inputs and expected results. A text holds any byte, NUL included, up to 32767 of them, and
 * positions count from 1. Arguments out of range are no error: depending on the function they give
 * the empty text, the whole text, 0 or -1. Expected texts with a NUL inside are built with an
 * explicit length, as a C string would end at that NUL.
 */
#include "text_value.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>

#include "byte_assertions.h"
#include "tool_run.h"

using namespace std::string_literals;

namespace {

TextValue text(const std::string& content) { return TextValue(content); }

// The span only points into `content`, so the string must outlive its use; a temporary is good
// only until the end of the full expression.
std::span<const std::uint8_t> buffer_of(const std::string& content) {
  return {reinterpret_cast<const std::uint8_t*>(content.data()), content.size()};
}

TEST(TextValue, HoldsEveryByteValueAndAtMost32767Bytes) {
  // The length has to come from the size of the literal's array, less the closing NUL; counting up
  // to the first NUL would give 1.
  EXPECT_EQ(TextValue("a\0b").length(), 3);
  EXPECT_TRUE(SameBytes("a\0b"s, TextValue("a\0b").view()));
  EXPECT_TRUE(TextValue().empty());
  EXPECT_EQ(TextValue(""), TextValue());

  std::string all;
  for (int value = 0; value < 256; ++value) all += static_cast<char>(value);
  TextValue every = text(all);
  TextValue copy = every;
  // Assigning to the original must not reach the copy, which is checked for all 256 byte values
  // afterwards.
  every = TextValue("other");
  EXPECT_TRUE(SameBytes(all, copy.view()));
  // Position 256 holds byte 255, which must come back as 255 and not as -1, the code for no
  // character.
  EXPECT_EQ(char_code_at(copy, 256), 255);

  // Longer input is cut, not refused. The limit is the largest std::int16_t, so a length or
  // position always fits that type.
  EXPECT_EQ(text(std::string(40000, 'x')).length(), 32767);
  std::string raw(40000, 'y');
  EXPECT_EQ(
      TextValue::from_bytes(reinterpret_cast<const std::uint8_t*>(raw.data()), raw.size()).length(),
      32767);
}

TEST(TextValue, FieldTextCopiesTheWholeFieldUnchanged) {
  // Fourteen bytes, with fields that include blanks, a NUL and a line end. Offset 2 with width 4
  // gives "AB \0": nothing is trimmed.
  const std::string record = "xxAB \0yy\x01\xff\r\nzz"s;
  struct Case {
    std::size_t offset;
    std::int16_t width;
    std::string expected;
  } cases[] = {
      {2, 4, "AB \0"s},       {0, 0, ""},      {7, 0, ""},
      {8, 4, "\x01\xff\r\n"}, {0, 14, record}, {13, 1, "z"},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(SameBytes(c.expected, field_text(buffer_of(record), c.offset, c.width).view()))
        << "offset " << c.offset << ", width " << c.width;
  }
}

TEST(TextValue, CountedTextTakesTheLengthByteUpToTheCapacity) {
  std::string area40;
  for (int i = 0; i < 40; ++i) area40 += static_cast<char>('A' + i % 26);
  // The byte at `offset` is the length and the text starts right behind it; the smaller of length
  // and capacity counts. 0xc8 is 200, so with capacity 40 all 40 letters are taken. 0xff must
  // count as 255, not -1, and is cut to 3.
  struct Case {
    const char* name;
    std::string record;
    std::size_t offset;
    std::int16_t capacity;
    std::string expected;
  } cases[] = {
      {"length 0",
       "\x00"s
       "abcdef",
       0, 6, ""},
      {"length 3",
       "\x03"
       "abcdef   ",
       0, 9, "abc"},
      {"blank and NUL inside",
       "\x04"
       "a \0b"s
       "cd",
       0, 6, "a \0b"s},
      {"length equals capacity",
       "\x05"
       "abcde",
       0, 5, "abcde"},
      {"length 200, capacity 40", "\xc8" + area40, 0, 40, area40},
      {"length 255",
       "\xff"
       "abc",
       0, 3, "abc"},
      {"at an offset",
       "zz\x02"
       "xyq",
       2, 3, "xy"},
      {"capacity 0", "\x05", 0, 0, ""},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(
        SameBytes(c.expected, counted_text(buffer_of(c.record), c.offset, c.capacity).view()))
        << c.name;
  }
}

TEST(TextValue, TrimRightDropsOnlyTheTrailingBlanksAndNuls) {
  // Trimming stops at the first byte from the right that is neither blank nor NUL. "ab\t " loses
  // its blank but keeps the tab, and a NUL between letters stays.
  struct Case {
    std::string input;
    std::string expected;
  } cases[] = {
      {"", ""},
      {"   ", ""},
      {" \0 \0"s, ""},
      {"ab \0 "s, "ab"},
      {"a\0b  "s, "a\0b"s},
      {"  ab", "  ab"},
      {"ab\t", "ab\t"},
      {"ab\t ", "ab\t"},
      {"ab\r\n ", "ab\r\n"},
      {"\xff\0"s, "\xff"},
      {"x", "x"},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(SameBytes(c.expected, trim_right(text(c.input)).view())) << '"' << c.input << '"';
  }
}

TEST(TextValue, LeftTakesTheWholeTextForLargeOrNegativeCounts) {
  // A negative count acts like a very large one, as if read unsigned: -1 becomes 65535, more than
  // any text holds.
  struct Case {
    std::string input;
    std::int16_t count;
    std::string expected;
  } cases[] = {
      {"abcde", 0, ""},
      {"abcde", 3, "abc"},
      {"abcde", 5, "abcde"},
      {"abcde", 6, "abcde"},
      {"abcde", -1, "abcde"},
      {"abcde", -32768, "abcde"},
      {"abcde", 32767, "abcde"},
      {"", 3, ""},
      {"", 0, ""},
      {"a\0b"s, 2, "a\0"s},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(SameBytes(c.expected, left(text(c.input), c.count).view()))
        << '"' << c.input << "\", " << c.count;
  }
}

TEST(TextValue, MidComparesStartAndCountAsUnsigned) {
  // As unsigned, -1 is 65535. As a start that lies past the end and gives the empty text; as a
  // count it means all the rest, so start 2 of abcde gives bcde. Start 0 is before the first
  // position and gives nothing.
  struct Case {
    std::string input;
    std::int16_t start, count;
    std::string expected;
  } cases[] = {
      {"abcde", 1, 32767, "abcde"}, {"abcde", 2, 2, "bc"},       {"abcde", 4, 5, "de"},
      {"abcde", 5, 32767, "e"},     {"abcde", 5, 1, "e"},        {"abcde", 3, 3, "cde"},
      {"abcde", 0, 3, ""},          {"abcde", 1, 0, ""},         {"abcde", 6, 1, ""},
      {"abcde", -1, 2, ""},         {"abcde", -32768, 1, ""},    {"abcde", 32767, 1, ""},
      {"abcde", 2, -1, "bcde"},     {"abcde", 3, -32768, "cde"}, {"", 1, 32767, ""},
      {"a\0b\0"s, 2, 2, "\0b"s},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(SameBytes(c.expected, mid(text(c.input), c.start, c.count).view()))
        << '"' << c.input << "\", " << c.start << ", " << c.count;
  }
}

TEST(TextValue, FindGivesTheLeftmostExactOccurrence) {
  // 0 means not found. An empty pattern is found at 1, except in an empty text. In "abcabd" the
  // failed match of "abd" at 1 must not hide the one at 4.
  struct Case {
    std::string input, pattern;
    std::int16_t position;
  } cases[] = {
      {"abc,def", ",", 4}, {"abcdef", ",", 0},   {"a,b,c", ",", 2},  {"abc", "", 1},
      {"", "", 0},         {"", "a", 0},         {"ab", "abc", 0},   {"ABC", "b", 0},
      {"aab", "ab", 2},    {"abcabd", "abd", 4}, {"aaa", "aa", 1},   {"abca", "ca", 3},
      {"abc", "abc", 1},   {"abcab", "abc", 1},  {"xyab", "abc", 0}, {"a\0b\0c"s, "\0c"s, 4},
      {"a\0b"s, "b", 3},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(find(text(c.input), text(c.pattern)), c.position)
        << '"' << c.pattern << "\" in \"" << c.input << '"';
  }
}

TEST(TextValue, CharCodesAreUnsignedBytesOrMinusOne) {
  // Split after \x01 because the d would otherwise be read as a further hex digit of the escape.
  const TextValue sample = text(
      "ab\x01"
      "d\xfe");
  struct Case {
    std::int16_t position, code;
  } cases[] = {
      {1, 97}, {3, 1}, {5, 254}, {0, -1}, {6, -1}, {-1, -1}, {-32768, -1}, {32767, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(char_code_at(sample, c.position), c.code) << c.position;
  EXPECT_EQ(char_code_at(TextValue(), 1), -1);

  // An empty text gives -1 while a leading NUL gives 0, so the two can be told apart.
  struct First {
    std::string input;
    std::int16_t code;
  } firsts[] = {{"", -1},
                {"A", 65},
                {"\xff"
                 "a",
                 255},
                {"\0a"s, 0}};
  for (const First& f : firsts) {
    EXPECT_EQ(first_char_code(text(f.input)), f.code) << '"' << f.input << '"';
    EXPECT_EQ(first_char_code(text(f.input)), char_code_at(text(f.input), 1));
  }
}

TEST(TextValue, CharTextKeepsTheLowEightBits) {
  // The result is one byte long, even for a NUL. 266 is 256 + 10 and gives a line feed; -32768 has
  // a low byte of zero, 32767 one of 0xff.
  struct Case {
    std::int16_t code;
    std::string expected;
  } cases[] = {
      {10, "\n"},   {65, "A"},     {266, "\n"},     {0, "\0"s},      {256, "\0"s},
      {-1, "\xff"}, {255, "\xff"}, {-32768, "\0"s}, {32767, "\xff"},
  };
  for (const Case& c : cases)
    EXPECT_TRUE(SameBytes(c.expected, char_text(c.code).view())) << c.code;
}

}  // namespace
