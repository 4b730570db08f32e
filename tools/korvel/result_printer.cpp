/*
 * Turns the rows of an open dataset into text in one of five layouts. PrintDataSet picks a printer
 * by mode. The list, csv and json printers walk the dataset from First to Eof and write each row
 * as they go. The column and box printer first reads every row into texts through ReadRows, so it
 * can size each column before writing. All value text comes from FieldText, which maps NULL to the
 * caller's null text, fractional numbers to locale-free shortest text and memo bytes from code
 * page 1254 to UTF-8.
 */
#include "tools/korvel/result_printer.h"

#include <algorithm>
#include <charconv>
#include <vector>

#include "platform/db/data_set.h"
#include "platform/db/field.h"
#include "platform/text/code_page_1254.h"
#include "platform/text/unicode_text.h"

namespace korvel::shell {

namespace {

// Numeric types print bare in json; ftBoolean is handled apart by JsonValue, and every other type
// becomes a JSON string.
bool IsNumeric(platform::TFieldType type) {
  switch (type) {
    case platform::ftSmallint:
    case platform::ftInteger:
    case platform::ftWord:
    case platform::ftFloat:
    case platform::ftCurrency:
    case platform::ftBCD:
    case platform::ftAutoInc:
    case platform::ftLargeint:
      return true;
    default:
      return false;
  }
}

// Only these three types go through AsFloat and NumberText; the integer types keep their AsString
// text.
bool IsFractional(platform::TFieldType type) {
  return type == platform::ftFloat || type == platform::ftCurrency || type == platform::ftBCD;
}

// The shortest text that reads back as the same double, with "." as the separator.
std::string NumberText(double value) {
  char buffer[64];
  // std::to_chars with no precision gives the shortest round-trip form and ignores the locale, so
  // 2.5 gives "2.5" and -0.125 gives "-0.125"; it writes no terminator, so result.ptr marks the
  // end.
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

// Display width of a UTF-8 text: its code points.
size_t Width(const std::string& text) {
  size_t width = 0;
  // Each NextUtf8CodePoint call moves pos past one code point, so a two-byte letter counts once
  // and columns are sized by code points rather than byte length.
  for (size_t pos = 0; pos < text.size();) {
    platform::NextUtf8CodePoint(text, pos);
    ++width;
  }
  return width;
}

// The width must be at least Width(text) or the subtraction wraps; PrintColumns keeps this because
// each width is the maximum over its column's texts.
std::string Padded(const std::string& text, size_t width) { return text + std::string(width - Width(text), ' '); }

std::string CsvText(const std::string& text) {
  // A comma, quote, CR or LF anywhere, or a blank at either end, forces quoting; each inner quote
  // is doubled, so a,"b" becomes "a,""b""".
  const bool quote = text.find_first_of(",\"\r\n") != std::string::npos ||
                     (!text.empty() && (text.front() == ' ' || text.back() == ' '));
  if (!quote) return text;
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + '"';
}

std::string JsonString(const std::string& text) {
  std::string out = "\"";
  // Bytes are read unsigned, so UTF-8 bytes of 0x80 and up fail the c < 0x20 test and pass through
  // unchanged; only the control range is escaped.
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          char escape[8];
          std::snprintf(escape, sizeof escape, "\\u%04x", c);
          out += escape;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + '"';
}

std::string JsonValue(const platform::TField& field) {
  // NULL maps to the JSON literal null whatever the shell's null text, so the empty null text
  // passed to FieldText below is never returned.
  if (field.IsNull()) return "null";
  // Numbers are written bare; fractional ones come from NumberText with "." as the separator, so
  // they stay valid JSON numbers.
  if (IsNumeric(field.DataType())) return FieldText(field, "");
  if (field.DataType() == platform::ftBoolean) return field.AsBoolean() ? "true" : "false";
  return JsonString(FieldText(field, ""));
}

// The rows as texts, read once, for the modes that size their columns first.
std::vector<std::vector<std::string>> ReadRows(platform::TDataSet& dataSet, const std::string& null) {
  std::vector<std::vector<std::string>> rows;
  for (dataSet.First(); !dataSet.Eof(); dataSet.Next()) {
    // Each row holds one text per field in field order, so row[i] lines up with Fields()[i] in
    // PrintColumns.
    auto& row = rows.emplace_back();
    for (int i = 0; i < dataSet.FieldCount(); ++i) row.push_back(FieldText(*dataSet.Fields()[i], null));
  }
  return rows;
}

void PrintColumns(platform::TDataSet& dataSet, const TPrintOptions& options, bool box, std::ostream& out) {
  const auto rows = ReadRows(dataSet, options.NullValue);
  const size_t count = static_cast<size_t>(dataSet.FieldCount());
  std::vector<std::string> names;
  std::vector<size_t> widths(count, 0);
  for (size_t i = 0; i < count; ++i) {
    names.push_back(dataSet.Fields()[static_cast<int>(i)]->FieldName());
    // Box mode always prints the names, so their widths count even with Headers off. In a column
    // holding "1", "22" and NULL shown as "NULL", under the name "n", the width is 4.
    if (options.Headers || box) widths[i] = Width(names[i]);
    for (const auto& row : rows) widths[i] = std::max(widths[i], Width(row[i]));
  }
  // Each rule draws widths[i] + 2 horizontal lines, the value plus one blank on each side; a
  // column of width 4 gets six.
  auto line = [&](const char* left, const char* middle, const char* right) {
    out << left;
    for (size_t i = 0; i < count; ++i) {
      for (size_t w = 0; w < widths[i] + 2; ++w) out << "\u2500";
      out << (i + 1 < count ? middle : right);
    }
    out << '\n';
  };
  auto row = [&](const std::vector<std::string>& values) {
    if (box) {
      out << "\u2502";
      for (size_t i = 0; i < count; ++i) out << ' ' << Padded(values[i], widths[i]) << " \u2502";
    } else {
      std::string text;
      // Columns are two blanks apart. Trimming drops the last column's padding, and a row of only
      // blanks is erased whole because find_last_not_of returns npos and npos + 1 is 0.
      for (size_t i = 0; i < count; ++i) text += (i > 0 ? "  " : "") + Padded(values[i], widths[i]);
      text.erase(text.find_last_not_of(' ') + 1);
      out << text;
    }
    out << '\n';
  };
  if (box) {
    line("\u250c", "\u252c", "\u2510");
    row(names);
    line("\u251c", "\u253c", "\u2524");
    for (const auto& r : rows) row(r);
    line("\u2514", "\u2534", "\u2518");
    return;
  }
  if (options.Headers) {
    row(names);
    std::vector<std::string> dashes;
    for (size_t i = 0; i < count; ++i) dashes.emplace_back(widths[i], '-');
    row(dashes);
  }
  for (const auto& r : rows) row(r);
}

void PrintSeparated(platform::TDataSet& dataSet, const TPrintOptions& options, bool csv, std::ostream& out) {
  // List mode writes values unmarked, so a value holding "|" or a line break is not set apart; csv
  // passes both names and values through CsvText.
  const char* separator = csv ? "," : "|";
  const char* end = csv ? "\r\n" : "\n";
  auto text = [&](const std::string& value) { return csv ? CsvText(value) : value; };
  if (options.Headers) {
    for (int i = 0; i < dataSet.FieldCount(); ++i) out << (i > 0 ? separator : "") << text(dataSet.Fields()[i]->FieldName());
    out << end;
  }
  for (dataSet.First(); !dataSet.Eof(); dataSet.Next()) {
    for (int i = 0; i < dataSet.FieldCount(); ++i)
      out << (i > 0 ? separator : "") << text(FieldText(*dataSet.Fields()[i], options.NullValue));
    out << end;
  }
}

void PrintJson(platform::TDataSet& dataSet, std::ostream& out) {
  bool first = true;
  for (dataSet.First(); !dataSet.Eof(); dataSet.Next()) {
    // The bracket opens with the first row and closes only if a row was printed, so an empty
    // result prints nothing at all, not [].
    out << (first ? "[" : ",\n");
    first = false;
    out << '{';
    for (int i = 0; i < dataSet.FieldCount(); ++i) {
      const platform::TField& field = *dataSet.Fields()[i];
      out << (i > 0 ? "," : "") << JsonString(field.FieldName()) << ':' << JsonValue(field);
    }
    out << '}';
  }
  if (!first) out << "]\n";
}

}  // namespace

std::string FieldText(const platform::TField& field, const std::string& null) {
  if (field.IsNull()) return null;
  if (IsFractional(field.DataType())) return NumberText(field.AsFloat());
  // A memo field hands out its stored bytes, code page 1254 text like every string column.
  if (field.DataType() == platform::ftMemo || field.DataType() == platform::ftFmtMemo)
    return platform::Cp1254ToUtf8(field.AsString());
  return field.AsString();
}

void PrintDataSet(platform::TDataSet& dataSet, const TPrintOptions& options, std::ostream& out) {
  // Headers and the null text reach only the list, csv, column and box printers; PrintJson takes
  // neither.
  switch (options.Mode) {
    case TOutputMode::List: PrintSeparated(dataSet, options, false, out); break;
    case TOutputMode::Csv: PrintSeparated(dataSet, options, true, out); break;
    case TOutputMode::Column: PrintColumns(dataSet, options, false, out); break;
    case TOutputMode::Box: PrintColumns(dataSet, options, true, out); break;
    case TOutputMode::Json: PrintJson(dataSet, out); break;
  }
}

}  // namespace korvel::shell
