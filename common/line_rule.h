// The line rule of the board's text files, in one splitter that every reader
// of them shares: a line ends at CR or CR LF; an LF anywhere else is a byte of
// its line; the byte 0x1A ends the data, and what lies behind it belongs to no
// line. Every other byte belongs to its line unchanged.
#pragma once

#include <cstddef>
#include <cstdint>

namespace LineRule {

inline constexpr std::uint8_t kCarriageReturn = 0x0D;
inline constexpr std::uint8_t kLineFeed = 0x0A;
// The end-of-file byte, in front of which all reading stops.
inline constexpr std::uint8_t kEndOfFileByte = 0x1A;

// What a run of bytes is under the rule.
enum class Part {
  text,           // bytes of a line, none of them CR, LF or the end-of-file byte
  line_feed,      // one LF that ends nothing: a byte of its line
  line_end,       // the CR that ends a line
  line_end_feed,  // the LF right behind that CR, part of the same line end
  end_of_data,    // the end-of-file byte
  behind_end,     // bytes behind the end-of-file byte
};

struct Run {
  Part part;
  std::size_t length;  // at least 1
};

// Splits the bytes of a text file, handed over in pieces of any size from
// its front, into runs; a run never spans two pieces.
class Splitter {
 public:
  // The run at the front of `bytes` (`count` > 0), which follow the bytes
  // taken so far.
  Run take(const std::uint8_t* bytes, std::size_t count);
  // What a run of zero bytes of any length is, taken as the next bytes: text,
  // or bytes behind the end; for bytes that are not in memory (a file's hole).
  Part take_zeros();

 private:
  bool after_carriage_return_ = false;
  bool ended_ = false;
};

}  // namespace LineRule
