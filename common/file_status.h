// The non-zero values of the file error status and the range of file
// numbers, as RecordFile (record_file.h) gives them and the file-number table
// beneath it keeps them.
#pragma once

#include <cstdint>

// Non-zero values of the file error status. Failures of the host are passed
// on as its own positive error codes, so they never equal these.
namespace FileStatus {
inline constexpr std::int16_t bad_file_number = -1;
inline constexpr std::int16_t file_already_open = -2;
inline constexpr std::int16_t invalid_request = -3;
inline constexpr std::int16_t short_read = -4;
}  // namespace FileStatus

namespace RecordFile {

inline constexpr std::int16_t kFirstFileNumber = 1;
inline constexpr std::int16_t kLastFileNumber = 15;

}  // namespace RecordFile
