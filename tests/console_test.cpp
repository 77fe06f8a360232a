/*
 * Runs the console functions and compares what they read, write and return with tables of cases,
 * byte for byte. A Redirect object stands in for standard input or output, so each case makes its
 * own before the call and takes the bytes after it. Calls that end the process, a finish or a
 * failed allocation, run in a child process, where exit status and standard error are checked.
 */
#include "console.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <limits>
#include <string>

#include "byte_assertions.h"
#include "redirect.h"
#include "skips.h"
#include "tool_run.h"

using namespace std::string_literals;

namespace {

std::string bytes(const TextValue& text) { return std::string(text.view()); }

// The smallest value has no positive counterpart in 32 bits, so a conversion that negated first
// would overflow.
TEST(Console, NumberTextIsThePlainForm) {
  struct Case {
    std::int32_t value;
    const char* text;
  } cases[] = {
      {0, "0"},
      {7, "7"},
      {-7, "-7"},
      {-1, "-1"},
      {2147483647, "2147483647"},
      {INT32_MIN, "-2147483648"},
      {static_cast<std::int16_t>(-32768), "-32768"},
  };
  for (const Case& c : cases) EXPECT_EQ(bytes(Console::number_text(c.value)), c.text) << c.value;
}

// A number from 0 up has a blank where the minus would stand, unlike number_text, and one more
// blank follows the digits.
TEST(Console, WriteNumberLineWritesThePrintFormABlankAndALineEnd) {
  struct Case {
    std::int32_t value;
    std::string written;
  } cases[] = {
      {0, " 0 \r\n"},
      {5, " 5 \r\n"},
      {-5, "-5 \r\n"},
      {2147483647, " 2147483647 \r\n"},
      {INT32_MIN, "-2147483648 \r\n"},
  };
  for (const Case& c : cases) {
    Redirect::Output output;
    Console::write_number_line(c.value);
    EXPECT_TRUE(SameBytes(c.written, output.taken())) << c.value;
  }
}

TEST(Console, WritesTextsUnchanged) {
  Redirect::Output output;
  Console::write_text(TextValue());
  Console::write_line(TextValue());
  Console::write_text(TextValue("a\0b\xff"s));
  Console::write_line("x");
  EXPECT_TRUE(
      SameBytes("\r\na\0b\xff"
                "x\r\n"s,
                output.taken()));
}

// Either CR or LF ends a line, and the LF of a CR LF pair stays unread. A line keeps 254 bytes: of
// 300, the other 46 are dropped up to the line end, so "more" is what comes next.
TEST(Console, ReadLineTakesOneLineAndLeavesTheRest) {
  struct Case {
    std::string input;
    std::string line;
    std::string left_unread;
  } cases[] = {
      {"12\r\nrest", "12", "\nrest"},
      {"12\nrest", "12", "rest"},
      {"\n", "", ""},
      {"", "", ""},
      {"abc", "abc", ""},
      {"  a\0\t\xfe \n"s, "  a\0\t\xfe "s, ""},
      {std::string(300, 'x') + "\nmore", std::string(254, 'x'), "more"},
  };
  for (const Case& c : cases) {
    Redirect::Input input(c.input);
    Redirect::Output output;
    TextValue line = Console::read_line("prompt> ");
    EXPECT_TRUE(SameBytes(c.line, line.view()));
    EXPECT_TRUE(SameBytes("prompt> \r\n", output.taken()));
    EXPECT_TRUE(SameBytes(c.left_unread, input.rest()));
  }
}

// Blanks may lead, but not a tab or a plus sign, and the number stops at the first byte that is no
// digit. The value is kept modulo 65536: 99999 - 131072 = -31073.
TEST(Console, ParseNumberWrapsToSixteenBits) {
  struct Case {
    std::string text;
    std::int16_t value;
  } cases[] = {
      {"", 0},
      {"   ", 0},
      {"42", 42},
      {"  42", 42},
      {"42abc", 42},
      {"4 2", 4},
      {"12,5", 12},
      {"-42", -42},
      {" -7 ", -7},
      {"- 42", 0},
      {"-", 0},
      {"--5", 0},
      {"+42", 0},
      {"\t42", 0},
      {"007", 7},
      {"-0", 0},
      {"32767", 32767},
      {"32768", -32768},
      {"65535", -1},
      {"65536", 0},
      {"65537", 1},
      {"-32768", -32768},
      {"-32769", 32767},
      {"99999", -31073},
      {"1.9", 1},
      {"1e3", 1},
      {"0x10", 0},
      {"4294967297", 1},
      {"\0"
       "5"s,
       0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Console::parse_number(TextValue(c.text)), c.value) << '"' << c.text << '"';
  }
}

TEST(ConsoleDeathTest, FinishEndsWithTheLowEightBitsOfTheStatus) {
  EXPECT_EXIT(Console::finish(0), testing::ExitedWithCode(0), "");
  EXPECT_EXIT(Console::finish(1), testing::ExitedWithCode(1), "");
  EXPECT_EXIT(Console::finish(256 + 7), testing::ExitedWithCode(7), "");
}

// An allocation the host cannot give ends the run with status 1 and not a
// word on standard error, never with an exception that aborts with a message.
TEST(ConsoleDeathTest, RunningOutOfMemoryEndsTheRunQuietlyWithStatusOne) {
  SKIP_WHEN_SANITIZED(
      "AddressSanitizer's allocator reports and aborts before any new-handler runs");
  // More than any host can give, known only at run time.
  volatile std::size_t too_much = std::numeric_limits<std::size_t>::max();
  // The pattern ^$ demands an empty standard error. The volatile pointer keeps the compiler from
  // dropping an allocation whose result is unused.
  EXPECT_EXIT(
      {
        void* volatile memory = ::operator new(too_much);
        (void)memory;
      },
      testing::ExitedWithCode(1), "^$");
}

}  // namespace
