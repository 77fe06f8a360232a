// The non-zero values of the file error status that RecordFile and TextFile
// report. Failures of the host are passed on as its own positive error codes,
// so they never equal these.
#pragma once

#include <cstdint>

namespace FileStatus {
inline constexpr std::int16_t bad_file_number = -1;
inline constexpr std::int16_t file_already_open = -2;
inline constexpr std::int16_t invalid_request = -3;
inline constexpr std::int16_t short_read = -4;
}  // namespace FileStatus
