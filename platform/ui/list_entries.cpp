#include "platform/ui/list_entries.h"

#include <QComboBox>

#include "platform/text/collation.h"

namespace platform {

int FindEntryIgnoringCase(const QComboBox& list, const QString& text) {
  const std::u16string_view wanted(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<size_t>(text.size()));
  for (int index = 0; index < list.count(); ++index) {
    const QString entry = list.itemText(index);
    const std::u16string_view held(reinterpret_cast<const char16_t*>(entry.utf16()), static_cast<size_t>(entry.size()));
    if (CollateUtf16(held, wanted, true) == 0) return index;
  }
  return -1;
}

}  // namespace platform
