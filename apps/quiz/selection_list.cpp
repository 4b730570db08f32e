/*
 * Keeps a combo box as a sorted list of distinct values and fills it from the first column of a
 * query's rows. AddEntry finds each insertion place with the platform collation, ignoring case
 * first and breaking ties with case. FillList passes every row through AddEntry, then closes the
 * query and sets the first entry as the choice.
 */
#include "apps/quiz/selection_list.h"

#include <QComboBox>
#include <QLabel>

#include "platform/db/data_set.h"
#include "platform/db/field.h"
#include "platform/db/fields.h"
#include "platform/text/collation.h"
#include "platform/ui/list_entries.h"

namespace velimora {

namespace {

int Compare(const QString& a, const QString& b, bool caseInsensitive) {
  // The QString's UTF-16 storage goes to the collation as views, without conversion.
  return platform::CollateUtf16(std::u16string_view(reinterpret_cast<const char16_t*>(a.utf16()), a.size()),
                                std::u16string_view(reinterpret_cast<const char16_t*>(b.utf16()), b.size()),
                                caseInsensitive);
}

}  // namespace

bool AddEntry(QComboBox& list, const QString& text) {
  // A value already present ignoring case is skipped, so the spelling that came first stays.
  if (platform::FindEntryIgnoringCase(list, text) >= 0) return false;
  int place = 0;
  while (place < list.count()) {
    const QString& entry = list.itemText(place);
    int order = Compare(entry, text, true);
    if (order == 0) order = Compare(entry, text, false);
    // A linear scan: the text goes before the first entry that sorts after it, or at the end of
    // the list.
    if (order > 0) break;
    ++place;
  }
  list.insertItem(place, text);
  return true;
}

void FillList(QComboBox& list, platform::TDataSet& query, QLabel& choice) {
  list.clear();
  for (query.First(); !query.Eof(); query.Next()) AddEntry(list, QString::fromStdString(query.Fields()[0]->AsString()));
  query.Close();
  // An empty list keeps its current index at -1, so choice receives an empty text.
  if (list.count() > 0) list.setCurrentIndex(0);
  choice.setText(list.currentText());
}

}  // namespace velimora
