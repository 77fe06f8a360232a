/*
 * Builds texts from raw bytes and cuts or searches them. The view constructor and `taking` cap the
 * size at kMaxLength, which keeps every length and 1-based position within a signed 16-bit number.
 * The cutting functions work on views of their argument and build a new value, leaving the source
 * unchanged.
 */
#include "text_value.h"

#include <algorithm>

namespace {

// Positions and counts are compared with lengths as unsigned 16-bit numbers.
std::uint16_t as_unsigned(std::int16_t value) { return static_cast<std::uint16_t>(value); }

}  // namespace

TextValue::TextValue(std::string_view bytes) : bytes_(slice(bytes, 0, kMaxLength)) {}

TextValue TextValue::taking(Bytes&& bytes) {
  TextValue text;
  text.bytes_ = std::move(bytes);
  // Cut only after the move, so a text within the limit costs no copy.
  if (text.bytes_.size() > kMaxLength) text.bytes_.resize(kMaxLength);
  return text;
}

TextValue TextValue::from_bytes(const std::uint8_t* bytes, std::size_t count) {
  return TextValue(std::string_view(reinterpret_cast<const char*>(bytes), count));
}

TextValue field_text(std::span<const std::uint8_t> buffer, std::size_t offset, std::int16_t width) {
  // Stops a negative width before the cast to size_t would make it enormous.
  if (width <= 0) return TextValue();
  return TextValue::from_bytes(buffer.data() + offset, static_cast<std::size_t>(width));
}

TextValue counted_text(std::span<const std::uint8_t> buffer, std::size_t offset,
                       std::int16_t capacity) {
  // A length byte of 200 with capacity 60 exceeds the 60-byte field, so `left` returns all 60.
  std::int16_t count = first_char_code(field_text(buffer, offset, 1));
  return left(field_text(buffer, offset + 1, capacity), count);
}

TextValue trim_right(const TextValue& text) {
  std::string_view bytes = text.view();
  std::size_t end = bytes.size();
  while (end > 0 && (bytes[end - 1] == ' ' || bytes[end - 1] == '\0')) --end;
  return TextValue(slice(bytes, 0, end));
}

TextValue left(const TextValue& text, std::int16_t count) {
  if (as_unsigned(count) > as_unsigned(text.length())) return text;
  return TextValue(slice(text.view(), 0, as_unsigned(count)));
}

TextValue mid(const TextValue& text, std::int16_t start, std::int16_t count) {
  if (start == 0 || as_unsigned(start) > as_unsigned(text.length())) return TextValue();
  // At least 1, since `start` lies within the text here. Length 10 and start 8 leave 3 bytes; a
  // count of -1 compares as 65535 and so takes all 3.
  std::uint16_t rest = static_cast<std::uint16_t>(text.length() - start + 1);
  std::uint16_t taken = std::min(as_unsigned(count), rest);
  return TextValue(slice(text.view(), as_unsigned(start) - 1u, taken));
}

std::int16_t find(const TextValue& text, const TextValue& pattern) {
  // Handled apart because a view finds an empty pattern at 0 even in an empty text, which would
  // give position 1 there.
  if (pattern.empty()) return text.empty() ? 0 : 1;
  std::size_t at = text.view().find(pattern.view());
  return static_cast<std::int16_t>(at == std::string_view::npos ? 0 : at + 1);
}

std::int16_t char_code_at(const TextValue& text, std::int16_t position) {
  if (position == 0 || as_unsigned(position) > as_unsigned(text.length())) return -1;
  // Read as unsigned bytes, so 0xFF gives 255 and cannot be mistaken for the -1 above.
  return text.data()[as_unsigned(position) - 1u];
}

std::int16_t first_char_code(const TextValue& text) { return char_code_at(text, 1); }

TextValue char_text(std::int16_t code) {
  char byte = static_cast<char>(static_cast<std::uint8_t>(code & 0xFF));
  return TextValue(std::string_view(&byte, 1));
}
