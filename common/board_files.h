// The board's five data files, described once: where each is (its board
// path, found as board_path.h states it), the length of its records and where
// each field lies in a record. The tools read the files by this description
// and boardcheck checks them by it. Integers are little-endian; a counted
// text is a length byte followed by its field of `capacity` bytes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace BoardFiles {

// One record per message area.
struct MessageAreas {
  static constexpr char kPath[] = "msgareas.bbs";
  static constexpr std::int16_t kLength = 68;
  static constexpr std::size_t kAreaName = 0;  // blank-padded
  static constexpr std::int16_t kAreaNameWidth = 60;
  static constexpr std::size_t kSecurityNeeded = 60;  // signed 16-bit
  // Six one-byte flags.
  static constexpr std::size_t kPrivateAllowed = 62;
  static constexpr std::size_t kForcedPrivate = 63;
  static constexpr std::size_t kForcedPublic = 64;
  static constexpr std::size_t kNetmailAllowed = 65;
  static constexpr std::size_t kIgnoreScanFlags = 66;
  static constexpr std::size_t kForcedNetmail = 67;
};

// One header per message.
struct MessageHeaders {
  static constexpr char kPath[] = "messages\\1.MES";
  static constexpr std::int16_t kLength = 256;
  static constexpr std::size_t kFrom = 0;  // counted text of kNameCapacity
  static constexpr std::size_t kTo = 41;   // counted text of kNameCapacity
  static constexpr std::int16_t kNameCapacity = 40;
  static constexpr std::size_t kFirstTextBlock = 103;  // signed 32-bit
  static constexpr std::size_t kLastTextBlock = 107;   // signed 32-bit
  static constexpr std::size_t kSubject = 111;         // counted text of kSubjectCapacity
  static constexpr std::int16_t kSubjectCapacity = 50;
  static constexpr std::size_t kMessageNumber = 187;  // signed 32-bit
};

// The message texts, in blocks that the headers name by number: a length
// byte, then the text, whose trailing run of bytes kLineFeedMark stands for
// extra line feeds.
struct MessageTexts {
  static constexpr char kPath[] = "MESSAGES\\1.TX";
  static constexpr std::int16_t kLength = 128;
  static constexpr std::size_t kTextLength = 0;
  static constexpr std::size_t kText = 1;
  static constexpr std::int16_t kTextCapacity = 127;
  static constexpr std::int16_t kLineFeedMark = 1;
};

// A text file (line_rule.h): area n is the n-th pair of lines, its name, then
// its access line, the security needed and the area's path split at the
// line's first comma. No header and no count.
struct FileAreas {
  static constexpr char kPath[] = "areas\\farea1.bbs";
  static constexpr int kLinesPerArea = 2;
};

// One record per user.
struct ReadMarks {
  static constexpr char kPath[] = "messages\\1.usr";
  static constexpr std::int16_t kLength = 10;
  static constexpr std::size_t kHighRead = 0;  // signed 32-bit
  static constexpr std::size_t kSelected = 8;
  static constexpr std::size_t kMailWaiting = 9;
};

}  // namespace BoardFiles
