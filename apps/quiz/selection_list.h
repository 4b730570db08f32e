// The selection form's lists of grades, subjects and topics: filled from the first column of
// a query's rows, each value once, kept in alphabetical order.
//
// A value is added unless the list already holds it ignoring letter case (Turkish rules:
// "SINIF" and "sınıf", "İ" and "i" are the same letter), so of two spellings the one that
// comes first in the rows is kept. The list keeps its entries sorted by the engine's
// collation ignoring case, ties broken with case, so the first entry is the alphabetically
// first value whatever order the rows came in.
#pragma once

#include <QString>

class QComboBox;
class QLabel;

namespace platform {
class TDataSet;
}

namespace velimora {

// Adds `text` at its place in the order unless an entry equals it ignoring case; answers
// whether it was added.
bool AddEntry(QComboBox& list, const QString& text);

// Clears the list; adds the first column of every row of the open query, from its first
// row on; closes the query; selects the first entry (an empty list stays without one) and
// copies the list's text into `choice`.
void FillList(QComboBox& list, platform::TDataSet& query, QLabel& choice);

}  // namespace velimora
