// The list control's exact-match search: the entry of a combo box equal to a text when
// letter case is ignored by Turkish rules ("SINIF" and "sınıf", "İ" and "i" are equal),
// compared with the engine's collation. Both programs fill their lists through it, adding a
// value only when no entry matches, so of two spellings the first one read is kept.
#pragma once

#include <QString>

class QComboBox;

namespace platform {

// The index of the first entry equal to `text` ignoring case, or -1.
int FindEntryIgnoringCase(const QComboBox& list, const QString& text);

}  // namespace platform
