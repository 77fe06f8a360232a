// Files of fixed-length records read by 1-based record number, the table of
// 15 file numbers shared with text files, and the file error status through
// which every file operation reports failure. No operation ends the program,
// prints anything or throws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>

#include "file_status.h"
#include "text_value.h"

namespace RecordFile {

// True when `path` names an existing regular file, found as board_path.h
// states it, after symbolic links are followed; a directory, device, pipe or
// socket does not count. Sets the status to zero.
bool file_exists(const TextValue& path);

// Opens `path` as a record file under `file_number` with records of
// `record_length` bytes (-1 stands for 128). The file is found, or created
// empty when it is missing, as board_path.h states it; only a regular file
// opens, and a FIFO or device never makes the open block. The file is held
// open for reading only, found or created, read-only or not: no record is
// ever written, and no other program's read lease is broken. Another
// program's lease that bars reading is waited for, up to 50 s.
// Status: zero on success; bad_file_number,
// file_already_open (the open file stays as it was), invalid_request for
// length 0, or the host's failure (also for an entry that is not a regular
// file), with the slot left free.
void open(const TextValue& path, std::int16_t file_number, std::int16_t record_length);

// As `open`, but never creates anything: a missing file fails with the
// host's "not found". For a file that was tested for existence earlier and
// may have gone since.
void open_existing(const TextValue& path, std::int16_t file_number, std::int16_t record_length);

// Reads record `record_number` (counted from 1) into the front of `buffer`,
// as many bytes as the buffer holds. Bytes the read does not reach keep what
// they held. Status: zero when the buffer was filled; short_read when the
// record lies partly or wholly beyond the end, or `record_number` is 0 or
// less (then nothing is read); bad_file_number when the number is not open.
void read_record(std::int16_t file_number, std::int32_t record_number,
                 std::span<std::uint8_t> buffer);

// Closes each listed open file, the last listed first; numbers that are not
// open are skipped without touching the status. An empty list closes every
// open file, from 15 down to 1. The slot of a file is freed even when its
// close fails, since the host releases the handle either way; a failing
// close records its failure and stops there, the rest left open.
void close(std::initializer_list<std::int16_t> file_numbers);

// The status left by the latest file operation; zero means success.
std::int16_t file_error_status();

// Little-endian integers of a record buffer; the caller keeps the field
// within the buffer.
std::int16_t int16_at(std::span<const std::uint8_t> buffer, std::size_t offset);
std::int32_t int32_at(std::span<const std::uint8_t> buffer, std::size_t offset);

}  // namespace RecordFile
