/*
 * Collects the distinct values of one question column among the rows whose chosen columns equal
 * the given strings, for the editor's three lists. Distinct walks the whole table through the
 * component passed in, keeps each value the first time it appears, and then orders the values with
 * CollateUtf16 on UTF-16 text.
 */
#include "apps/editor/question_lists.h"

#include <QString>

#include <algorithm>
#include <set>

#include "engine/access/table.h"
#include "platform/db/field.h"
#include "platform/text/collation.h"

namespace platform {

TQuestionLists::TQuestionLists(korvel::TKRVTable& table) : table_(table) {}

std::vector<std::string> TQuestionLists::Distinct(TQuestionColumn column, const std::vector<TCondition>& conditions) {
  // The first call opens the table read-only; later calls refresh it, so rows written since the
  // previous call are counted.
  if (!table_.Active()) {
    table_.SetReadOnly(true);
    table_.Open();
  } else {
    table_.Refresh();
  }
  std::set<std::string> seen;
  std::vector<std::u16string> values;
  TField* field = table_.Fields()[column];
  for (table_.First(); !table_.Eof(); table_.Next()) {
    // A row passes only when every condition matches exactly, byte for byte; an empty condition
    // list lets every row through.
    const bool matches = std::all_of(conditions.begin(), conditions.end(), [&](const TCondition& condition) {
      return table_.Fields()[condition.first]->AsString() == condition.second;
    });
    if (!matches) continue;
    std::string value = field->AsString();
    // Duplicates are judged on the UTF-8 bytes, so "İLK" and "ilk" both stay in the result.
    if (seen.insert(value).second) values.push_back(QString::fromStdString(value).toStdU16String());
  }
  std::sort(values.begin(), values.end(),
            [](const std::u16string& a, const std::u16string& b) { return CollateUtf16(a, b, false) < 0; });
  std::vector<std::string> out;
  out.reserve(values.size());
  for (const std::u16string& value : values) out.push_back(QString::fromStdU16String(value).toStdString());
  return out;
}

}  // namespace platform
