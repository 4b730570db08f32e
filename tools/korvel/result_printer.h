// Printing the rows of any dataset in the shell's output modes.
//
//   list    values separated by "|", one row a line
//   csv     values separated by ",", quoted with '"' (a quote doubled) when they hold a
//           comma, a quote, a line break or leading or trailing blanks; line ends CRLF
//   column  values left-aligned in columns as wide as their widest value or name, two
//           blanks apart, the names underlined with dashes
//   box     the column layout framed with box-drawing lines
//   json    an array of objects, one per row, with the column names as keys; numbers and
//           booleans bare, NULL as null, other values as JSON strings
// Headers (the column names) print in list, csv, column and box modes when asked; json
// always names them. NULL prints as the null text (empty unless set), except in json. Values
// are the fields' texts in UTF-8; numbers use "." as the decimal separator, whatever the
// engine's format settings, so that output reads back as numbers.
#pragma once

#include <ostream>
#include <string>

namespace platform {
class TDataSet;
class TField;
}  // namespace platform

namespace korvel::shell {

enum class TOutputMode { List, Csv, Column, Box, Json };

struct TPrintOptions {
  TOutputMode Mode = TOutputMode::List;
  bool Headers = false;
  std::string NullValue;
};

// Prints every row of the open dataset, from its first row on.
void PrintDataSet(platform::TDataSet& dataSet, const TPrintOptions& options, std::ostream& out);

// The text the shell shows for a field's value (UTF-8; numbers with "."), NULL as `null`.
std::string FieldText(const platform::TField& field, const std::string& null);

}  // namespace korvel::shell
