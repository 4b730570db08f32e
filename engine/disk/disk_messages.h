// Messages of the database file that carry the native code of their caller, so they stand
// outside the catalogue (which maps one code to one text).
#pragma once

#include <string_view>

namespace korvel::diskmsg {

inline constexpr std::string_view kCannotReadFromFile =
    "Cannot Read from file: '%s' Position = %d, Count = %d, FilePosition = %d, FileSize = %d, ErrorCode:%d. "
    "ErrorMessage: %s";
inline constexpr std::string_view kCannotWriteToFile =
    "Cannot Write to file: '%s' Position = %d, Count = %d, FilePosition = %d, FileSize = %d, ErrorCode:%d. "
    "ErrorMessage: %s";
inline constexpr std::string_view kWrongPageType = "Wrong page type. Found '%s', but wanted: '%s'";
inline constexpr std::string_view kDatabaseFileNotOpened = "Error - database file is not opened.";
inline constexpr std::string_view kDatabaseIsLocked = "Database is locked";

// The text shown in place of a system message when a read ends at the end of the file, and
// when a file is held by another process.
inline constexpr std::string_view kEndOfFile = "The file ends before the bytes asked for";
inline constexpr std::string_view kFileInUse = "The file is in use by another process";

}  // namespace korvel::diskmsg
