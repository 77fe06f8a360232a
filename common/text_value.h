// The text value: a byte string of 0 to 32767 bytes in which every byte value
// may stand anywhere, NUL included. Values are copied on assignment and never
// translated. The operations below are total: a position or count out of range
// gives an empty text, the whole text, 0 or -1, never a failure.
//
// Positions are 1-based. Positions, counts and codes are signed 16-bit
// integers; a position or count is compared with a length as an unsigned
// 16-bit number, so a negative one is larger than any length.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "bytes.h"

class TextValue {
 public:
  static constexpr std::size_t kMaxLength = 32767;

  TextValue() = default;
  // The bytes of a literal, without its terminating NUL.
  template <std::size_t N>
  TextValue(const char (&literal)[N])
      : bytes_(std::string_view(literal, N - 1)) {}  // NOLINT: implicit on purpose
  // The first kMaxLength bytes of `bytes`.
  explicit TextValue(std::string_view bytes);
  static TextValue from_bytes(const std::uint8_t* bytes, std::size_t count);
  // Takes `bytes` over without copying them, keeping the first kMaxLength.
  static TextValue taking(Bytes&& bytes);

  std::int16_t length() const { return static_cast<std::int16_t>(bytes_.size()); }
  bool empty() const { return bytes_.empty(); }
  const std::uint8_t* data() const { return reinterpret_cast<const std::uint8_t*>(bytes_.data()); }
  std::string_view view() const { return bytes_.view(); }

  friend bool operator==(const TextValue&, const TextValue&) = default;

 private:
  Bytes bytes_;
};

// The `width` bytes at `offset` of `buffer`, unchanged. The caller keeps
// offset + width within the buffer.
TextValue field_text(std::span<const std::uint8_t> buffer, std::size_t offset, std::int16_t width);

// A length byte L at `offset` followed by `capacity` bytes: the first
// min(L, capacity) of them. The caller keeps offset + 1 + capacity within the buffer.
TextValue counted_text(std::span<const std::uint8_t> buffer, std::size_t offset,
                       std::int16_t capacity);

// The text without its trailing run of blanks and NUL bytes, in any mix.
TextValue trim_right(const TextValue& text);

// The first `count` bytes; the whole text when `count` exceeds its length,
// as every negative count does.
TextValue left(const TextValue& text, std::int16_t count);

// `count` bytes from position `start`, or fewer at the end of the text (all
// of them for a negative count); empty when `start` is 0, negative or beyond
// the end.
TextValue mid(const TextValue& text, std::int16_t start, std::int16_t count);

// Position of the first occurrence of `pattern` in `text`, 0 when there is
// none. An empty pattern is found at 1 in any non-empty text.
std::int16_t find(const TextValue& text, const TextValue& pattern);

// Value 0 to 255 of the byte at `position`, or -1 outside the text.
std::int16_t char_code_at(const TextValue& text, std::int16_t position);

// Value 0 to 255 of the first byte, or -1 for the empty text.
std::int16_t first_char_code(const TextValue& text);

// A text of one byte, the low 8 bits of `code`.
TextValue char_text(std::int16_t code);
