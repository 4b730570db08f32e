// The dataset framework's own errors and their texts.
//
// EDatabaseError (engine/common/database_error.h) is what the framework raises for its own
// faults: an operation in the wrong state, an unknown field or parameter, a missing value.
// Raised about a component, the text is prefixed with "<Name>: " when the component has a
// name. EConvertError reports text that does not convert to a field's or parameter's type;
// EAbort is the silent exception: the default error display shows nothing for it.
//
// Texts are UTF-8, like every name and text of the framework's public side.
#pragma once

#include <exception>
#include <initializer_list>
#include <string>
#include <string_view>

#include "engine/common/database_error.h"
#include "engine/common/delphi_format.h"

namespace platform {

class TComponent;

class EConvertError : public std::exception {
 public:
  explicit EConvertError(std::string message) : message_(std::move(message)) {}
  const std::string& Message() const noexcept { return message_; }
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
};

class EAbort : public std::exception {
 public:
  const char* what() const noexcept override { return "Operation aborted"; }
};

// Raises EAbort.
[[noreturn]] void Abort();

// Raises EDatabaseError with `message`, prefixed by the name of `component` when it has one.
[[noreturn]] void DatabaseError(std::string_view message, const TComponent* component = nullptr);
// The same with `format` filled in by `args` (the message formatter's specifiers).
[[noreturn]] void DatabaseErrorFmt(std::string_view format, std::initializer_list<korvel::FormatArg> args,
                                   const TComponent* component = nullptr);

// The texts of the framework's errors and questions.
namespace texts {
inline constexpr std::string_view kDataSetClosed = "Cannot perform this operation on a closed dataset";
inline constexpr std::string_view kDataSetOpen = "Cannot perform this operation on an open dataset";
inline constexpr std::string_view kDataSetReadOnly = "Cannot modify a read-only dataset";
inline constexpr std::string_view kDataSetEmpty = "Cannot perform this operation on an empty dataset";
inline constexpr std::string_view kNotEditing = "Dataset not in edit or insert mode";
inline constexpr std::string_view kRecordNotFound = "Record not found";
inline constexpr std::string_view kFieldNotFound = "Field '%s' not found";
inline constexpr std::string_view kParameterNotFound = "Parameter '%s' not found";
inline constexpr std::string_view kFieldRequired = "Field '%s' must have a value";
inline constexpr std::string_view kFieldReadOnly = "Field '%s' cannot be modified";
inline constexpr std::string_view kFieldAccessError = "Cannot access field '%s' as type %s";
inline constexpr std::string_view kFieldTypeMismatch = "Type mismatch for field '%s', expecting: %s actual: %s";
inline constexpr std::string_view kFieldSizeMismatch = "Size mismatch for field '%s', expecting: %d actual: %d";
inline constexpr std::string_view kFieldRangeError = "%s is not a valid value for field '%s'. The allowed range is %s to %s";
inline constexpr std::string_view kFieldNameMissing = "Field name missing";
inline constexpr std::string_view kDuplicateFieldName = "Duplicate field name '%s'";
inline constexpr std::string_view kUnknownFieldType = "Field '%s' is of an unknown type";
inline constexpr std::string_view kFieldHasNoDataSet = "Field '%s' has no dataset";
inline constexpr std::string_view kCharacterNotInCodePage = "%s '%s' cannot hold the character '%s' (U+%.4X)";
inline constexpr std::string_view kNoBlobStreams = "Field '%s' cannot be read or written as a BLOB by this dataset";
inline constexpr std::string_view kListIndexError = "List index out of bounds (%d)";
inline constexpr std::string_view kIndexNotFound = "Index '%s' not found";
inline constexpr std::string_view kNoIndexForFields = "No index for fields '%s'";
inline constexpr std::string_view kCircularDataLink = "Circular datalinks are not allowed";
inline constexpr std::string_view kFieldIndexError = "Field index out of range";
inline constexpr std::string_view kIndexFieldMissing = "Cannot access index field '%s'";
inline constexpr std::string_view kDeleteRecordQuestion = "Delete record?";
inline constexpr std::string_view kInvalidIntegerValue = "'%s' is not a valid integer value";
inline constexpr std::string_view kInvalidFloatValue = "'%s' is not a valid floating point value";
inline constexpr std::string_view kInvalidBoolValue = "'%s' is not a valid boolean value for field '%s'";
inline constexpr std::string_view kInvalidDate = "'%s' is not a valid date";
inline constexpr std::string_view kInvalidTime = "'%s' is not a valid time";
inline constexpr std::string_view kInvalidDateTime = "'%s' is not a valid date and time";
inline constexpr std::string_view kDateTimeOutOfRange = "%s is not a valid value for the date and time field '%s'";
}  // namespace texts

}  // namespace platform
