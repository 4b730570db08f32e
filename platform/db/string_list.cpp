/*
 * Implements the line-list operations of string_list.h. TStrings builds Add, AddStrings, Assign,
 * Text and SetText on the six virtual primitives, wrapping bulk edits in BeginUpdate/EndUpdate.
 * TStringList supplies the primitives over a vector and checks each index. Its notifications are
 * sent per edit only while no batch is open, while SetUpdateState sends the single OnChanging and
 * OnChange that bracket a batch.
 */
#include "platform/db/string_list.h"

#include "platform/db/db_errors.h"
#include "platform/db/names.h"

namespace platform {

int TStrings::Add(std::string line) {
  // The new line goes at index Count, which CheckIndex allows only for Insert. The returned value
  // is that index.
  const int index = Count();
  Insert(index, std::move(line));
  return index;
}

void TStrings::AddStrings(const TStrings& other) {
  BeginUpdate();
  // The catch calls EndUpdate before rethrowing, so a failing Add cannot leave the update count
  // raised and silence later notifications.
  try {
    for (int i = 0; i < other.Count(); ++i) Add(other.Get(i));
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TStrings::Assign(const TStrings& other) {
  // Without this check, Clear would empty the source before its lines were copied.
  if (&other == this) return;
  BeginUpdate();
  try {
    Clear();
    for (int i = 0; i < other.Count(); ++i) Add(other.Get(i));
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

// Compares lines exactly, including letter case, unlike IndexOf.
bool TStrings::Equals(const TStrings& other) const {
  if (Count() != other.Count()) return false;
  for (int i = 0; i < Count(); ++i)
    if (Get(i) != other.Get(i)) return false;
  return true;
}

int TStrings::IndexOf(std::string_view line) const {
  for (int i = 0; i < Count(); ++i)
    if (SameName(Get(i), line)) return i;
  return -1;
}

std::string TStrings::Text() const {
  size_t size = 0;
  for (int i = 0; i < Count(); ++i) size += Get(i).size() + 2;
  std::string text;
  text.reserve(size);
  for (int i = 0; i < Count(); ++i) {
    text += Get(i);
    text += "\r\n";
  }
  return text;
}

// Splitting "a\r\n\r\nb" gives "a", "" and "b", since CR LF counts as one break. A break at the
// very end just moves start to the text's size, so no empty last line is added.
void TStrings::SetText(std::string_view text) {
  BeginUpdate();
  try {
    Clear();
    size_t start = 0;
    while (start < text.size()) {
      size_t end = text.find_first_of("\r\n", start);
      if (end == std::string_view::npos) {
        Add(std::string(text.substr(start)));
        break;
      }
      Add(std::string(text.substr(start, end - start)));
      start = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
    }
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TStrings::BeginUpdate() {
  // Only the transition from 0 to 1 opens a batch, so nested calls send nothing.
  if (updateCount_++ == 0) SetUpdateState(true);
}

void TStrings::EndUpdate() {
  // An EndUpdate with no matching BeginUpdate is ignored rather than driving the count negative.
  if (updateCount_ > 0 && --updateCount_ == 0) SetUpdateState(false);
}

void TStrings::SetUpdateState(bool) {}

TStringList::TStringList(std::initializer_list<std::string> lines) : lines_(lines) {}

void TStringList::CheckIndex(int index, bool allowEnd) const {
  // With allowEnd, index Count is also valid, which lets Insert append.
  const int limit = Count() + (allowEnd ? 1 : 0);
  if (index < 0 || index >= limit) DatabaseErrorFmt(texts::kListIndexError, {index});
}

const std::string& TStringList::Get(int index) const {
  CheckIndex(index, false);
  return lines_[static_cast<size_t>(index)];
}

void TStringList::Put(int index, std::string line) {
  CheckIndex(index, false);
  Changing();
  lines_[static_cast<size_t>(index)] = std::move(line);
  Changed();
}

void TStringList::Insert(int index, std::string line) {
  CheckIndex(index, true);
  Changing();
  lines_.insert(lines_.begin() + index, std::move(line));
  Changed();
}

void TStringList::Delete(int index) {
  CheckIndex(index, false);
  Changing();
  lines_.erase(lines_.begin() + index);
  Changed();
}

void TStringList::Clear() {
  // Clearing an empty list is no change and sends no notification.
  if (lines_.empty()) return;
  Changing();
  lines_.clear();
  Changed();
}

void TStringList::Changing() {
  if (UpdateCount() == 0 && OnChanging) OnChanging(this);
}

void TStringList::Changed() {
  if (UpdateCount() == 0 && OnChange) OnChange(this);
}

// Sent once per batch, even if the batch changes nothing.
void TStringList::SetUpdateState(bool updating) {
  if (updating) {
    if (OnChanging) OnChanging(this);
  } else if (OnChange) {
    OnChange(this);
  }
}

}  // namespace platform
