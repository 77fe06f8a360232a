#include "console.h"

#include <cstdlib>
#include <new>

#include "platform.h"

namespace Console {
namespace {

constexpr std::uint8_t kLineEnd[] = {'\r', '\n'};
constexpr int kCarriageReturn = '\r';
constexpr int kLineFeed = '\n';
// The digits of `value`, with `negative_sign` or `positive_sign` before them
// (a zero sign writes none).
TextValue decimal(std::int32_t value, char negative_sign, char positive_sign) {
  char digits[12];
  char* start = digits + sizeof digits;
  bool negative = value < 0;
  std::uint32_t magnitude =
      negative ? 0u - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
  do {
    *--start = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  char sign = negative ? negative_sign : positive_sign;
  if (sign != '\0') *--start = sign;
  return TextValue(
      std::string_view(start, static_cast<std::size_t>(digits + sizeof digits - start)));
}

// Output that cannot reach the reader ends the run: a run whose output was
// lost must not look like a success, nor go on reading and creating files.
void write_or_end(const std::uint8_t* first, std::size_t first_count,
                  const std::uint8_t* second = nullptr, std::size_t second_count = 0) {
  if (!Platform::write_output(first, first_count, second, second_count)) {
    Platform::exit_now(kQuietFailureStatus);
  }
}

}  // namespace

void write_text(const TextValue& text) {
  if (!text.empty()) write_or_end(text.data(), static_cast<std::size_t>(text.length()));
}

void write_line(const TextValue& text) {
  write_or_end(text.data(), static_cast<std::size_t>(text.length()), kLineEnd, sizeof kLineEnd);
}

TextValue number_text(std::int32_t value) { return decimal(value, '-', '\0'); }

void write_number_line(std::int32_t value) {
  TextValue number = decimal(value, '-', ' ');
  constexpr std::uint8_t kBlankAndLineEnd[] = {' ', kLineEnd[0], kLineEnd[1]};
  write_or_end(number.data(), static_cast<std::size_t>(number.length()), kBlankAndLineEnd,
               sizeof kBlankAndLineEnd);
}

TextValue read_line(const TextValue& prompt) {
  write_text(prompt);
  char line[kMaxLineLength];
  std::size_t length = 0;
  for (;;) {
    int byte = Platform::read_input_byte();
    if (byte < 0 || byte == kCarriageReturn || byte == kLineFeed) break;
    if (length < sizeof line) line[length++] = static_cast<char>(byte);
  }
  write_or_end(kLineEnd, sizeof kLineEnd);
  return TextValue(std::string_view(line, length));
}

std::int16_t parse_number(const TextValue& text) {
  std::string_view bytes = text.view();
  std::size_t at = 0;
  while (at < bytes.size() && bytes[at] == ' ') ++at;
  bool negative = at < bytes.size() && bytes[at] == '-';
  if (negative) ++at;
  std::uint32_t accumulator = 0;
  while (at < bytes.size() && bytes[at] >= '0' && bytes[at] <= '9') {
    accumulator = accumulator * 10u + static_cast<std::uint32_t>(bytes[at] - '0');
    ++at;
  }
  if (negative) accumulator = 0u - accumulator;
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(accumulator & 0xFFFFu));
}

void answer_help_or_version(int argc, const char* const* argv, const ToolHelp& help) {
  if (argc != 2) return;
  std::string_view argument(argv[1]);
  if (argument == "--help" || argument == "-h") {
    write_text("Usage: ");
    write_text(TextValue(help.name));
    write_text(TextValue(help.operands));
    write_text("\n");
    write_text(TextValue(help.description));
    write_text(TextValue(help.other_command_lines));
    write_text(
        "\n"
        "  -h, --help  show this help and exit\n"
        "  --version   show the version and exit\n"
        "\n");
    write_text(TextValue(help.exit_status));
    if (Platform::manual_form() == Platform::ManualForm::text_file_beside_program) {
      write_text("See the manual ");
      write_text(TextValue(help.name));
      write_text(".txt beside ");
      write_text(TextValue(help.name));
      write_text(".exe.\n");
    } else {
      write_text("See the manual page ");
      write_text(TextValue(help.name));
      write_text("(1).\n");
    }
  } else if (argument == "--version") {
    write_text(TextValue(help.name));
    write_text(" (boardtools) ");
    write_text(TextValue(help.version));
    write_text("\n");
  } else {
    return;
  }
  finish(0);
}

void finish(int status) { Platform::exit_now(status); }

#if BOARDTOOLS_OWN_ALLOCATION
namespace {

// Memory that cannot be had ends the run quietly with status 1.
void* allocate_or_end(std::size_t size) {
  void* memory = std::malloc(size == 0 ? 1 : size);
  if (memory == nullptr) finish(kQuietFailureStatus);
  return memory;
}

}  // namespace
#else
namespace {

// Memory that cannot be had ends the run quietly with status 1, instead of a
// std::bad_alloc that ends in an abort and a message: the standard operator
// new calls this handler, installed before main, when it runs short.
[[noreturn]] void end_without_memory() { finish(kQuietFailureStatus); }
[[maybe_unused]] const std::new_handler kPreviousNewHandler =
    std::set_new_handler(end_without_memory);

}  // namespace
#endif

}  // namespace Console

#if BOARDTOOLS_OWN_ALLOCATION
// The program's own allocation functions, which replace the standard ones:
// memory that cannot be had ends the run quietly with status 1, so that no
// allocation throws, and none needs a handler installed before main. The
// tools use no other form (nothrow, aligned).
void* operator new(std::size_t size) { return Console::allocate_or_end(size); }
void* operator new[](std::size_t size) { return Console::allocate_or_end(size); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
#endif
