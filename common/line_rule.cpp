/*
 * Names one run per call, carrying two flags between calls so that a CR LF pair cut across pieces
 * is still recognised.
 */
#include "line_rule.h"

#include <cstring>
#include <initializer_list>

namespace LineRule {

Run Splitter::take(const std::uint8_t* bytes, std::size_t count) {
  if (ended_) return {Part::behind_end, count};
  bool after_carriage_return = after_carriage_return_;
  // Cleared first, so in CR LF LF the second LF is a line_feed.
  after_carriage_return_ = false;
  switch (bytes[0]) {
    case kCarriageReturn:
      after_carriage_return_ = true;
      return {Part::line_end, 1};
    case kLineFeed:
      return {after_carriage_return ? Part::line_end_feed : Part::line_feed, 1};
    case kEndOfFileByte:
      ended_ = true;
      return {Part::end_of_data, 1};
    default:
      break;
  }
  std::size_t end = count;
  // Each search stops at the nearest find so far: "ab\nc\r" takes end from 5 to 4 to 2.
  for (std::uint8_t stop : {kCarriageReturn, kLineFeed, kEndOfFileByte}) {
    const void* found = std::memchr(bytes, stop, end);
    if (found != nullptr) {
      end = static_cast<std::size_t>(static_cast<const std::uint8_t*>(found) - bytes);
    }
  }
  return {Part::text, end};
}

Part Splitter::take_zeros() {
  after_carriage_return_ = false;
  return ended_ ? Part::behind_end : Part::text;
}

}  // namespace LineRule
