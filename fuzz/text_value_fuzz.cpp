// The field operations over arbitrary record bytes. The first bytes of an
// input choose the arguments (offsets, widths, positions, counts, a pattern);
// the rest is the record buffer and, read as one text, the text operated on.
// Every result is compared with a model written from the rules, in which a
// position or count is compared with a length as an unsigned 16-bit number.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "check.h"
#include "text_value.h"

namespace {

class Arguments {
 public:
  Arguments(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  std::int16_t int16() {
    auto low = static_cast<unsigned>(byte());
    auto high = static_cast<unsigned>(byte());
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(low | high << 8));
  }
  std::uint8_t byte() { return taken_ < size_ ? data_[taken_++] : 0; }
  std::span<const std::uint8_t> rest() const { return {data_ + taken_, size_ - taken_}; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t taken_ = 0;
};

std::string_view as_view(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

unsigned as_unsigned(std::int16_t value) { return static_cast<std::uint16_t>(value); }

std::string_view model_left(std::string_view text, std::int16_t count) {
  return as_unsigned(count) > text.size() ? text : text.substr(0, as_unsigned(count));
}

std::string_view model_mid(std::string_view text, std::int16_t start, std::int16_t count) {
  if (start == 0 || as_unsigned(start) > text.size()) return {};
  std::size_t rest = text.size() - as_unsigned(start) + 1;
  std::size_t taken = as_unsigned(count) > rest ? rest : as_unsigned(count);
  return text.substr(as_unsigned(start) - 1, taken);
}

std::string_view model_trim_right(std::string_view text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.remove_suffix(1);
  return text;
}

// The scan as the rules state it, byte by byte.
std::int16_t model_find(std::string_view text, std::string_view pattern) {
  if (pattern.empty()) return text.empty() ? 0 : 1;
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text[at] != pattern[0]) continue;
    if (text.size() - at - 1 < pattern.size() - 1) return 0;
    std::size_t matched = 1;
    while (matched < pattern.size() && text[at + matched] == pattern[matched]) ++matched;
    if (matched == pattern.size()) return static_cast<std::int16_t>(at + 1);
  }
  return 0;
}

std::int16_t model_char_code_at(std::string_view text, std::int16_t position) {
  if (position == 0 || as_unsigned(position) > text.size()) return -1;
  return static_cast<std::uint8_t>(text[as_unsigned(position) - 1]);
}

// An offset and a width inside a buffer of `size` bytes, as the record
// formats guarantee them.
struct Field {
  std::size_t offset;
  std::int16_t width;
};

Field field_within(std::size_t size, std::uint16_t offset_choice, std::uint16_t width_choice,
                   std::size_t reserved) {
  if (size < reserved) return {0, -1};
  std::size_t room = size - reserved;
  std::size_t offset = offset_choice % (room + 1);
  std::size_t width = width_choice % (room - offset + 1);
  if (width > TextValue::kMaxLength) width = TextValue::kMaxLength;
  return {offset, static_cast<std::int16_t>(width)};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Arguments arguments(data, size);
  auto offset_choice = static_cast<std::uint16_t>(arguments.int16());
  auto width_choice = static_cast<std::uint16_t>(arguments.int16());
  std::int16_t start = arguments.int16();
  std::int16_t count = arguments.int16();
  std::int16_t code = arguments.int16();
  std::uint8_t pattern_length = arguments.byte();
  std::span<const std::uint8_t> record = arguments.rest();
  std::string_view bytes = as_view(record);

  Field field = field_within(record.size(), offset_choice, width_choice, 0);
  if (field.width >= 0) {
    TextValue taken = field_text(record, field.offset, field.width);
    FUZZ_CHECK(taken.view() == bytes.substr(field.offset, static_cast<std::size_t>(field.width)));
  }
  Field counted = field_within(record.size(), offset_choice, width_choice, 1);
  if (counted.width >= 0) {
    std::size_t length = record[counted.offset];
    std::size_t capacity = static_cast<std::size_t>(counted.width);
    TextValue taken = counted_text(record, counted.offset, counted.width);
    FUZZ_CHECK(taken.view() ==
               bytes.substr(counted.offset + 1, length < capacity ? length : capacity));
  }

  TextValue text(bytes);
  std::string_view held = bytes.substr(0, TextValue::kMaxLength);
  FUZZ_CHECK(text.view() == held);
  FUZZ_CHECK(static_cast<std::size_t>(text.length()) == held.size());

  FUZZ_CHECK(trim_right(text).view() == model_trim_right(held));
  FUZZ_CHECK(left(text, count).view() == model_left(held, count));
  FUZZ_CHECK(mid(text, start, count).view() == model_mid(held, start, count));
  FUZZ_CHECK(char_code_at(text, start) == model_char_code_at(held, start));
  FUZZ_CHECK(first_char_code(text) == model_char_code_at(held, 1));

  // The pattern is either cut out of the text, so that it is found, or taken
  // from its front bytes and altered at its end, so that it often is not.
  std::string pattern(model_mid(held, start, static_cast<std::int16_t>(pattern_length % 8)));
  if ((pattern_length & 0x80) != 0 && !pattern.empty()) pattern.back() = static_cast<char>(code);
  std::int16_t found = find(text, TextValue(pattern));
  FUZZ_CHECK(found == model_find(held, pattern));

  TextValue single = char_text(code);
  FUZZ_CHECK(single.length() == 1 && single.data()[0] == (as_unsigned(code) & 0xFFu));
  return 0;
}
