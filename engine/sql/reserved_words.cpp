/*
 * Maps reserved words to numeric codes and back. A word's code is its position in kWords plus one,
 * so ACTION is 1. ReservedWordText indexes kWords directly. FindReservedWord upper-cases ASCII
 * letters and binary-searches a copy of the list that is sorted by byte order at compile time.
 */
#include "engine/sql/reserved_words.h"

#include <algorithm>
#include <array>
#include <utility>

namespace korvel {

namespace {

// The order of this list defines the codes. Inserting a word anywhere but the end renumbers every
// word after it.
constexpr std::array<std::string_view, kReservedWordCount> kWords = {
    "ACTION", "ADD", "ALL", "ALLOCATE", "ALTER", "AND", "ANY", "ARE", "AS", "ASC", "ASSERTION", "AT",
    "AUTHORIZATION", "AVG", "BEGIN", "BETWEEN", "BIT", "BIT_LENGTH", "BOTH", "BY", "CASCADE", "CASCADED",
    "CASE", "CAST", "CATALOG", "CHAR", "CHARACTER", "CHAR_LENGTH", "CHARACTER_LENGTH", "CHECK", "CLOSE",
    "COALESCE", "COLLATE", "COLLATION", "COLUMN", "COMMIT", "CONNECT", "CONNECTION", "CONSTRAINT",
    "CONSTRAINTS", "CONTINUE", "CONVERT", "CORRESPONDING", "COUNT", "CREATE", "CROSS", "CURRENT",
    "CURRENT_DATE", "CURRENT_TIME", "CURRENT_TIMESTAMP", "CURRENT_USER", "CURSOR", "DATE", "DAY",
    "DEALLOCATE", "DEC", "DECIMAL", "DECLARE", "DEFAULT", "DEFERRABLE", "DEFERRED", "DELETE", "DESC",
    "DESCRIBE", "DESCRIPTOR", "DIAGNOSTICS", "DISCONNECT", "DISTINCT", "DOMAIN", "DOUBLE", "DROP", "ELSE",
    "END", "END-EXEC", "ESCAPE", "EXCEPT", "EXCEPTION", "EXEC", "EXECUTE", "EXISTS", "EXTERNAL", "EXTRACT",
    "FALSE", "FETCH", "FIRST", "FLOAT", "FOR", "FOREIGN", "FOUND", "FROM", "FULL", "GET", "GLOBAL", "GO",
    "GOTO", "GRANT", "GROUP", "HAVING", "HOUR", "IDENTITY", "IMMEDIATE", "IN", "INDICATOR", "INITIALLY",
    "INNER", "INPUT", "INSENSITIVE", "INSERT", "INT", "INTEGER", "INTERSECT", "INTERVAL", "INTO", "IS",
    "ISOLATION", "JOIN", "KEY", "LANGUAGE", "LAST", "LEADING", "LEFT", "LEVEL", "LIKE", "LOCAL", "LOWER",
    "MATCH", "MAX", "MEMORY", "MIN", "MINUS", "MINUTE", "MODULE", "MONTH", "NAMES", "NATIONAL", "NATURAL",
    "NCHAR", "NEXT", "NO", "NOT", "NULL", "NULLIF", "NUMERIC", "OCTET_LENGTH", "OF", "ON", "ONLY", "OPEN",
    "OPTION", "OR", "ORDER", "OUTER", "OUTPUT", "OVERLAPS", "PAD", "PARTIAL", "POSITION", "PRECISION",
    "PREPARE", "PRESERVE", "PRIMARY", "PRIOR", "PRIVILEGES", "PROCEDURE", "PUBLIC", "READ", "REAL",
    "REFERENCES", "RELATIVE", "RESTRICT", "REVOKE", "RIGHT", "ROLLBACK", "ROWS", "SCHEMA", "SCROLL",
    "SECOND", "SECTION", "SELECT", "SESSION", "SESSION_USER", "SET", "SIZE", "SMALLINT", "SOME", "SPACE",
    "SQL", "SQLCODE", "SQLERROR", "SQLSTATE", "SUBSTRING", "SUM", "SYSTEM_USER", "TABLE", "TEMPORARY",
    "THEN", "TIME", "TIMESTAMP", "TIMEZONE_HOUR", "TIMEZONE_MINUTE", "TO", "TOP", "TRAILING", "TRANSACTION",
    "TRANSLATE", "TRANSLATION", "TRIM", "TRUE", "UNION", "UNIQUE", "UNKNOWN", "UPDATE", "UPPER", "USAGE",
    "USER", "USING", "VALUE", "VALUES", "VARCHAR", "VARYING", "VIEW", "WHEN", "WHENEVER", "WHERE", "WITH",
    "WORK", "WRITE", "YEAR", "ZONE", "PASSWORD", "BLOBBLOCKSIZE", "BLOBCOMPRESSIONMODE",
    "BLOBCOMPRESSIONALGORITHM", "LASTAUTOINC", "MODIFY", "NEW", "INDEX", "NOCASE", "LTRIM", "RTRIM", "POS",
    "LENGTH", "SYSDATE", "NOW", "TODATE", "TOSTRING", "AUTOINDEXES", "NOAUTOINDEXES", "INCREMENT",
    "LASTVALUE", "MAXVALUE", "MINVALUE", "CYCLED", "NOMAXVALUE", "NOMINVALUE", "NOCYCLED", "INITIALVALUE",
    "STARTVALUE", "RENAME", "START", "FLUSH", "AUTOINC", "MIMETOBIN", "ROWNUM", "IF", "TRUNCATE", "ABS",
    "ACOS", "ASIN", "ATAN", "CEIL", "COS", "EXP", "FLOOR", "LOG", "POWER", "RAND", "ROUND", "SIGN", "SIN",
    "SQR", "SQRT", "HALFEVEN", "HALFPOS", "HALFNEG", "HALFDOWN", "HALFUP", "RNDNEG", "RNDPOS", "RNDDOWN",
    "RNDUP",
};

// The words in byte order with their codes, for a binary search.
struct SortedWords {
  // Pairs of each word and its code, with the code taken from the word's position in kWords before
  // sorting.
  std::array<std::pair<std::string_view, int>, kReservedWordCount> items{};
  constexpr SortedWords() {
    // Code i + 1 keeps the numbering that ReservedWordText uses, so both lookups agree.
    for (int i = 0; i < kReservedWordCount; ++i) items[static_cast<size_t>(i)] = {kWords[static_cast<size_t>(i)], i + 1};
    // Sorting is needed because kWords is not in byte order. CHAR_LENGTH comes before
    // CHARACTER_LENGTH in kWords but sorts after it, since '_' is a higher byte than 'A'. The
    // words appended from PASSWORD onwards are out of order as well. Pairs compare by text first.
    std::sort(items.begin(), items.end());
  }
};
// Built during constant evaluation, so no sorting happens at run time.
constexpr SortedWords kSorted;

// Length of the longest word, BLOBCOMPRESSIONALGORITHM.
constexpr size_t kLongest = 24;

}  // namespace

// A code outside 1..kReservedWordCount returns an empty view; code 1 returns "ACTION".
std::string_view ReservedWordText(int code) noexcept {
  if (code < 1 || code > kReservedWordCount) return {};
  return kWords[static_cast<size_t>(code - 1)];
}

int FindReservedWord(std::string_view text) noexcept {
  // Text longer than the longest word cannot match. Rejecting it here also keeps the copy below
  // within the fixed buffer, and empty text returns -1 as well.
  if (text.empty() || text.size() > kLongest) return -1;
  char upper[kLongest];
  for (size_t i = 0; i < text.size(); ++i) {
    const char ch = text[i];
    // Only ASCII a-z are folded. "select" becomes "SELECT", while any other byte, including
    // non-ASCII ones, is kept and can only fail to match.
    upper[i] = (ch >= 'a' && ch <= 'z') ? static_cast<char>(ch - 'a' + 'A') : ch;
  }
  // The key views the local buffer, so it is valid only inside this call.
  const std::string_view key(upper, text.size());
  // The comparison must match the order the items were sorted in: by text, ignoring the code.
  const auto it = std::lower_bound(kSorted.items.begin(), kSorted.items.end(), key,
                                   [](const std::pair<std::string_view, int>& item, std::string_view k) { return item.first < k; });
  // lower_bound gives the first word not less than the key, so equality must still be checked.
  // "SELEC" lands on SELECT but differs from it.
  if (it == kSorted.items.end() || it->first != key) return -1;
  return it->second;
}

}  // namespace korvel
