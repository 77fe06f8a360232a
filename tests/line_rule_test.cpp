// The text files' line rule: what each byte is, however the bytes are cut
// into pieces.
#include "line_rule.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

// One letter per byte: t text, f a lone LF, e the CR of a line end, n the LF
// behind it, z the end-of-file byte, b a byte behind it.
char letter(LineRule::Part part) {
  switch (part) {
    case LineRule::Part::text:
      return 't';
    case LineRule::Part::line_feed:
      return 'f';
    case LineRule::Part::line_end:
      return 'e';
    case LineRule::Part::line_end_feed:
      return 'n';
    case LineRule::Part::end_of_data:
      return 'z';
    case LineRule::Part::behind_end:
      return 'b';
  }
  return '?';
}

// The letters of `bytes` fed as two pieces, cut at `cut`.
std::string letters(const std::string& bytes, std::size_t cut) {
  LineRule::Splitter splitter;
  std::string result;
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  for (auto [at, end] : {std::pair{std::size_t{0}, cut}, std::pair{cut, bytes.size()}}) {
    while (at < end) {
      LineRule::Run run = splitter.take(data + at, end - at);
      EXPECT_GE(run.length, 1u);
      EXPECT_LE(run.length, end - at);
      result.append(run.length, letter(run.part));
      at += run.length;
    }
  }
  return result;
}

TEST(LineRule, SplitsTheSameInEveryPieces) {
  struct Case {
    std::string bytes;
    std::string parts;
  };
  const Case cases[] = {
      {"ab\r\ncd\r", "ttentte"},
      {"a\nb\r\r\n", "tfteen"},
      {"\n\r\n\n", "fenf"},
      {"x\r\x1a\r\nyz", "tezbbbb"},
      {"\x1a\x1a", "zb"},
      {"\r\x1a\n", "ezb"},
      {"", ""},
  };
  for (const Case& c : cases) {
    for (std::size_t cut = 0; cut <= c.bytes.size(); ++cut) {
      EXPECT_EQ(letters(c.bytes, cut), c.parts)
          << testing::PrintToString(c.bytes) << " cut at " << cut;
    }
  }
}

}  // namespace
