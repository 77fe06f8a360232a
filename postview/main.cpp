// postview: shows one message of the message base, its header from
// "messages\1.MES" and its text block by block from "MESSAGES\1.TX".
#include <array>
#include <cstdint>

#include "board_files.h"
#include "console.h"
#include "record_file.h"
#include "text_value.h"

namespace {

using MessageHeader = BoardFiles::MessageHeaders;
using MessageTextBlock = BoardFiles::MessageTexts;

constexpr std::int16_t kHeaderFile = 1;
constexpr std::int16_t kTextFile = 2;

using BlockBuffer = std::array<std::uint8_t, MessageTextBlock::kLength>;

// Writes block `block_number` as one line, then one line feed for each byte
// of the trailing run of line-feed marks taken off its text.
void show_block(std::int32_t block_number, BlockBuffer& block, const TextValue& line_feed) {
  // Deliberately unlike read_record's own rule, which leaves the bytes it does
  // not reach as they were: a block that cannot be read, wholly or in part,
  // shows zero bytes, never the text of an earlier block, which would pass
  // off another message's words as this one's.
  block.fill(0);
  RecordFile::read_record(kTextFile, block_number, block);
  std::int16_t length = first_char_code(field_text(block, MessageTextBlock::kTextLength, 1));
  TextValue text =
      left(field_text(block, MessageTextBlock::kText, MessageTextBlock::kTextCapacity), length);
  int line_feeds = 0;
  while (char_code_at(text, length) == MessageTextBlock::kLineFeedMark) {
    ++line_feeds;
    --length;
    text = left(text, length);
  }
  Console::write_line(text);
  for (int written = 0; written < line_feeds; ++written) Console::write_text(line_feed);
}

// What --help and --version say.
constexpr Console::ToolHelp kHelp = {
    "postview",
    "Shows one message of the bulletin board in the working directory: asks for\n"
    "its header record number, then writes the header from messages\\1.MES and\n"
    "the message text from MESSAGES\\1.TX, every line ended by CR LF.\n",
    "Exit status: 0 when the message was written; 1 when messages\\1.MES is\n"
    "missing, not a regular file or cannot be opened (nothing after the answer),\n"
    "or standard output could not be written.\n",
    BOARDTOOLS_VERSION,
};

}  // namespace

int main(int argc, char** argv) {
  Console::answer_help_or_version(argc, argv, kHelp);
  std::array<std::uint8_t, MessageHeader::kLength> header{};
  BlockBuffer block{};
  TextValue line_feed = char_text(10);

  if (!RecordFile::file_exists(MessageHeader::kPath)) Console::finish(Console::kQuietFailureStatus);
  Console::write_line("Which Record # in message file?");
  std::int16_t record_number = Console::parse_number(Console::read_line(""));

  // The header file was there before the question; if it went meanwhile, it
  // is not made again. A header that cannot be opened ends the run: an
  // all-zero record would pass the failure off as record 0.
  RecordFile::open_existing(MessageHeader::kPath, kHeaderFile, MessageHeader::kLength);
  if (RecordFile::file_error_status() != 0) Console::finish(Console::kQuietFailureStatus);
  RecordFile::open(MessageTextBlock::kPath, kTextFile, MessageTextBlock::kLength);
  RecordFile::read_record(kHeaderFile, record_number, header);
  RecordFile::close({kHeaderFile});

  Console::write_text("  MESSAGE NUMBER");
  Console::write_number_line(RecordFile::int32_at(header, MessageHeader::kMessageNumber));
  Console::write_text("Message From:    ");
  Console::write_line(counted_text(header, MessageHeader::kFrom, MessageHeader::kNameCapacity));
  Console::write_text("Message To:      ");
  Console::write_line(counted_text(header, MessageHeader::kTo, MessageHeader::kNameCapacity));
  Console::write_text("Message Subject: ");
  Console::write_line(
      counted_text(header, MessageHeader::kSubject, MessageHeader::kSubjectCapacity));
  Console::write_line(TextValue());

  std::int32_t first_block = RecordFile::int32_at(header, MessageHeader::kFirstTextBlock);
  std::int32_t last_block = RecordFile::int32_at(header, MessageHeader::kLastTextBlock);
  for (std::int32_t block_number = first_block; block_number <= last_block; ++block_number) {
    show_block(block_number, block, line_feed);
    // The last block may be the largest 32-bit number, which no step may pass.
    if (block_number == last_block) break;
  }
  RecordFile::close({kTextFile});
  Console::finish(0);
}
