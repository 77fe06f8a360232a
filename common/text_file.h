// Text files read from front to back, one line at a time. A text file takes a
// number of the file-number table shared with record files, reports through
// the same file error status, and is closed by the same RecordFile::close.
//
// Lines are split by the text files' line rule (line_rule.h); the
// end-of-file byte is never consumed by a line.
//
// Nothing is read ahead: between calls the host's read position is the whole
// reading state and stands just behind the bytes consumed so far. No operation
// ends the program, prints anything or throws.
#pragma once

#include <cstddef>
#include <cstdint>

#include "record_file.h"
#include "text_value.h"

namespace TextFile {

// The most `next_line` asks the host for in one read.
inline constexpr std::size_t kPieceSize = 256;

// Opens the existing regular file `path` (a board path, found as
// board_path.h states it) for reading only under `file_number`, positioned
// at its start. A FIFO or device never makes it block, and it never creates
// or writes anything; a directory, device, pipe or socket is refused.
// Another program's lease that bars reading is waited for as
// Platform::open_for_reading states.
// Status: zero on success; bad_file_number, file_already_open (the open file
// stays as it was), or the host's failure, with the slot left free.
void open_for_reading(const TextValue& path, std::int16_t file_number);

// True when no further line can be read: the file is at its physical end or
// at an end-of-file byte. One 1-byte read; when false, one move back by that
// byte, so the position is as before. Status: zero; bad_file_number (then
// true) when the number is not open; the host's failure of the read (then
// true).
bool at_end(std::int16_t file_number);

// The next line, without its line end, and the position moved just behind
// that line end, or in front of the end-of-file byte that stopped it. A line
// longer than TextValue::kMaxLength bytes gives its first kMaxLength bytes;
// the rest of it and its line end are consumed and dropped. Status: zero when
// the line ended at CR or CR LF; short_read when it met the end of the data
// (nothing left gives the empty text, the position unchanged);
// bad_file_number (the empty text) when the number is not open; the host's
// failure of a read, with the bytes taken before it.
TextValue next_line(std::int16_t file_number);

// A text file is closed like a record file, and reports through the same
// file error status.
using RecordFile::close;
using RecordFile::file_error_status;

}  // namespace TextFile
