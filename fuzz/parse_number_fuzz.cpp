// parse_number over arbitrary text, against a model written from the rules:
// blanks skipped, one optional "-", decimal digits, the value taken modulo
// 65536 as a signed 16-bit number.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "check.h"
#include "console.h"
#include "text_value.h"

namespace {

std::int16_t model(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size() && text[at] == ' ') ++at;
  bool negative = at < text.size() && text[at] == '-';
  if (negative) ++at;
  unsigned value = 0;
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
    value = (value * 10u + static_cast<unsigned>(text[at] - '0')) % 65536u;
  }
  if (negative) value = (65536u - value) % 65536u;
  return static_cast<std::int16_t>(value >= 32768u ? static_cast<int>(value) - 65536
                                                   : static_cast<int>(value));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TextValue text = TextValue::from_bytes(data, size);
  FUZZ_CHECK(Console::parse_number(text) == model(text.view()));
  return 0;
}
