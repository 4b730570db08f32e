/*
 * Runs the dataset's life cycle over a ring of bufferCount_ + 1 record buffers from
 * AllocRecordBuffer. Of these, recordCount_ hold fetched records, activeRecord_ is the current one
 * and currentRecord_ is the one the descendant's cursor stands on (-1 when none). Opening fills
 * the ring and moves rotate it. The editing calls wrap the descendant's Internal operations with
 * events, state changes and a Resync. State and field changes reach every attached data source
 * through DataEvent unless DisableControls holds them back. TTempState swaps the state and record
 * buffer for calculated fields, filters and old values.
 */
#include "platform/db/data_set.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <utility>

#include "platform/db/application_exception.h"
#include "platform/db/data_link.h"
#include "platform/db/data_source.h"
#include "platform/db/db_errors.h"
#include "platform/db/field.h"
#include "platform/db/index_defs.h"

namespace platform {

namespace {

// SetBufferCount clamps every count into [1, 1024].
constexpr int kMaxBufferCount = 1024;

// Field kinds that the same field class serves under two type numbers.
bool CompatibleTypes(TFieldType field, TFieldType def) {
  // For example, a TMemoField binds to an ftFmtMemo definition, and a TBlobField binds to an
  // ftTypedBinary one.
  if (field == def) return true;
  auto isString = [](TFieldType t) { return t == ftString || t == ftFixedChar; };
  auto isMemo = [](TFieldType t) { return t == ftMemo || t == ftFmtMemo; };
  auto isBinaryBlob = [](TFieldType t) {
    return t == ftBlob || t == ftParadoxOle || t == ftDBaseOle || t == ftTypedBinary;
  };
  return (isString(field) && isString(def)) || (isMemo(field) && isMemo(def)) ||
         (isBinaryBlob(field) && isBinaryBlob(def));
}

// Types whose native buffer depends on Size.
bool IsSized(TFieldType t) {
  return t == ftString || t == ftFixedChar || t == ftWideString || t == ftBytes || t == ftVarBytes || t == ftGuid;
}

}  // namespace

TDataSet::TDataSet(TComponent* owner) : TComponent(owner), fields_(this), fieldDefs_(this) {}

TDataSet::~TDataSet() {
  Destroying();
  // The descendant's destructor closed the dataset while its operations still existed.
  assert(!Active() && buffers_.empty());
  while (!dataSources_.empty()) dataSources_.back()->SetDataSet(nullptr);
  // Fields this dataset owns are deleted with its components; every field forgets it
  // first, so that none reaches back into a dataset being destroyed.
  for (TField* field : fields_.fields_) field->dataSet_ = nullptr;
  // The owned fields themselves are deleted afterwards by ~TComponent, already detached from this
  // dataset.
  fields_.fields_.clear();
}

// ---- Opening and closing ----------------------------------------------------------------

void TDataSet::SetActive(bool active) {
  // While loading, the request is only remembered; Loaded opens the dataset once every property
  // has been set.
  if (HasState(csLoading)) {
    streamedActive_ = active;
    return;
  }
  if (active == Active()) return;
  // BeforeOpen may throw before anything is touched. A throwing OpenCursor is undone by OpenFailed
  // and rethrown, so the state stays dsInactive and AfterOpen never fires.
  if (active) {
    Fire(BeforeOpen);
    try {
      OpenCursor(false);
    } catch (...) {
      OpenFailed();
      throw;
    }
    SetState(dsBrowse);
    Fire(AfterOpen);
    // Only a dataset that fetched a record reports AfterScroll on opening.
    if (!IsEmpty()) DoAfterScroll();
    return;
  }
  // Closing during destruction fires neither BeforeClose nor AfterClose.
  const bool destroying = HasState(csDestroying);
  if (!destroying) Fire(BeforeClose);
  // Closing drops a row being edited or inserted.
  if (state_ == dsEdit || state_ == dsInsert) InternalCancel();
  // SetState comes before CloseCursor, so links go inactive through deUpdateState while the
  // buffers still exist.
  SetState(dsInactive);
  CloseCursor();
  if (!destroying) Fire(AfterClose);
}

void TDataSet::Loaded() {
  TComponent::Loaded();
  if (streamedActive_) {
    streamedActive_ = false;
    SetActive(true);
  }
}

// If closing throws, the state is forced to dsInactive and the cursor is closed without events. A
// second failure is swallowed, since this function is noexcept.
void TDataSet::CloseForDestruction() noexcept {
  Destroying();
  try {
    SetActive(false);
  } catch (...) {
    state_ = dsInactive;
    try {
      CloseCursor();
    } catch (...) {
      // Nothing can be reported from a destructor.
    }
  }
}

void TDataSet::OpenCursor(bool infoQuery) {
  if (infoQuery) {
    InternalInitFieldDefs();
  } else {
    DoInternalOpen();
  }
}

void TDataSet::DoInternalOpen() {
  // With no fields before opening, the fields made during the open are deleted by CloseCursor;
  // fields that existed beforehand survive closing.
  defaultFields_ = FieldCount() == 0;
  InternalOpen();
  // Must be set before UpdateBufferCount, which does nothing until it is.
  internalOpenComplete_ = true;
  ClearBuffers();
  UpdateBufferCount();
  GetNextRecords();
  // ActivateBuffers cleared bof_ during the first fetch, so a freshly opened dataset is marked as
  // standing at its start again.
  bof_ = true;
}

// The state is assigned directly rather than through SetState, so no deUpdateState is sent for a
// dataset that never reached dsBrowse.
void TDataSet::OpenFailed() noexcept {
  state_ = dsInactive;
  try {
    CloseCursor();
  } catch (...) {
    // The error that stopped the open is the one to report.
  }
}

void TDataSet::CloseCursor() {
  internalOpenComplete_ = false;
  ClearBuffers();
  FreeBuffers();
  InternalClose();
  // With false, BindFields only resets calcFieldsSize_; the fields keep their field numbers and
  // offsets.
  BindFields(false);
  if (defaultFields_) DestroyFields();
  defaultFields_ = false;
  calcFieldsSize_ = 0;
}

void TDataSet::InitFieldDefs() {
  if (IsCursorOpen()) {
    InternalInitFieldDefs();
    return;
  }
  // Without an open cursor, the definitions come from an info-only open, which calls
  // InternalInitFieldDefs alone, followed by a full CloseCursor.
  OpenCursor(true);
  CloseCursor();
}

void TDataSet::CheckActive() const {
  if (!Active()) DatabaseError(texts::kDataSetClosed, this);
}

void TDataSet::CheckInactive() const {
  if (Active()) DatabaseError(texts::kDataSetOpen, this);
}

// ---- State and events -------------------------------------------------------------------

void TDataSet::SetState(TDataSetState state) {
  // Only a real change clears modified_ and tells the links through deUpdateState.
  if (state_ == state) return;
  state_ = state;
  modified_ = false;
  DataEvent(deUpdateState);
}

// Changes state_ without events and raises disableCount_, so DataEvent reaches no data source
// until the matching RestoreState lowers it again.
TDataSetState TDataSet::SetTempState(TDataSetState state) {
  const TDataSetState old = state_;
  state_ = state;
  ++disableCount_;
  return old;
}

void TDataSet::RestoreState(TDataSetState state) {
  state_ = state;
  --disableCount_;
}

TDataSet::TTempState::TTempState(TDataSet& dataSet, TDataSetState state, uint8_t* buffer)
    : dataSet_(dataSet), saved_(dataSet.SetTempState(state)), savedBuffer_(nullptr) {
  // Only dsCalcFields and dsFilter carry a record buffer, which ActiveRecordBuffer then answers.
  // The previous pointer is kept for the destructor.
  if (state == dsCalcFields) {
    savedBuffer_ = std::exchange(dataSet.calcBuffer_, buffer);
  } else if (state == dsFilter) {
    savedBuffer_ = std::exchange(dataSet.filterBuffer_, buffer);
  }
}

TDataSet::TTempState::~TTempState() {
  // The test reads state_ before restoring it, so state_ must still be this object's temporary
  // state; nested TTempStates have to end in reverse order.
  if (dataSet_.state_ == dsCalcFields) {
    dataSet_.calcBuffer_ = savedBuffer_;
  } else if (dataSet_.state_ == dsFilter) {
    dataSet_.filterBuffer_ = savedBuffer_;
  }
  dataSet_.RestoreState(saved_);
}

void TDataSet::DataEvent(TDataEvent event, TField* field, int distance) {
  // A change to a data or internally calculated field marks the record modified. A data field
  // change outside dsSetKey recalculates the calculated fields of the active buffer. The field's
  // own Change runs before any data source hears of the change.
  if (event == deFieldChange && field) {
    if (field->FieldKind() == fkData || field->FieldKind() == fkInternalCalc) modified_ = true;
    if (state_ != dsSetKey && calcFieldsSize_ > 0 && autoCalcFields_ && field->FieldKind() == fkData)
      GetCalcFields(ActiveBuffer());
    field->Change();
  }
  if (disableCount_ == 0) {
    if (dataSources_.size() == 1) {
      dataSources_.front()->DataEvent(event, field, distance);
    } else if (!dataSources_.empty()) {
      // A snapshot: a handler may detach a data source.
      const std::vector<TDataSource*> sources = dataSources_;
      for (TDataSource* source : sources)
        if (std::find(dataSources_.begin(), dataSources_.end(), source) != dataSources_.end())
          source->DataEvent(event, field, distance);
    }
  } else if ((event == deUpdateState && state_ == dsInactive) || event == deLayoutChange) {
    // While controls are disabled, closing or a layout change turns the event that EnableControls
    // will send into deLayoutChange.
    enableEvent_ = deLayoutChange;
  }
}

void TDataSet::FieldChanged(TField* field) {
  // Field writes in dsCalcFields, dsFilter and dsNewValue send no deFieldChange, so they neither
  // set modified_ nor call the field's Change.
  if (state_ != dsCalcFields && state_ != dsFilter && state_ != dsNewValue) DataEvent(deFieldChange, field);
}

void TDataSet::DisableControls() noexcept {
  // Only the outermost call records the state and the default pending event, deDataSetChange.
  if (disableCount_ == 0) {
    disableState_ = state_;
    enableEvent_ = deDataSetChange;
  }
  ++disableCount_;
}

void TDataSet::EnableControls() {
  // An extra EnableControls at count 0 does nothing. Example: disable in dsBrowse, then Close and
  // reopen. The state is unchanged, so no deUpdateState is sent, but the close made the pending
  // event deLayoutChange, which the links now receive.
  if (disableCount_ == 0 || --disableCount_ != 0) return;
  if (disableState_ != state_) DataEvent(deUpdateState);
  if (disableState_ != dsInactive && state_ != dsInactive) DataEvent(enableEvent_);
}

void TDataSet::DoBeforeScroll() { Fire(BeforeScroll); }
void TDataSet::DoAfterScroll() { Fire(AfterScroll); }
void TDataSet::DoOnNewRecord() { Fire(OnNewRecord); }
void TDataSet::DoBeforePost() { Fire(BeforePost); }

void TDataSet::InternalHandleException() { ApplicationHandleException(); }

// ---- The ring ---------------------------------------------------------------------------

void TDataSet::ClearBuffers() noexcept {
  // An empty ring counts as being at both ends, and currentRecord_ -1 ties the cursor to no
  // buffer.
  recordCount_ = 0;
  activeRecord_ = 0;
  currentRecord_ = -1;
  bof_ = true;
  eof_ = true;
}

void TDataSet::ActivateBuffers() noexcept {
  recordCount_ = 1;
  activeRecord_ = 0;
  currentRecord_ = 0;
  bof_ = false;
  eof_ = false;
}

// Moves one buffer pointer from slot `from` to slot `to`, shifting the slots between by one and
// keeping their order. Example: [A,B,C,D] with MoveBuffer(0, 3) gives [B,C,D,A], and MoveBuffer(3,
// 0) gives [D,A,B,C].
void TDataSet::MoveBuffer(int from, int to) {
  if (from == to) return;
  auto at = [this](int i) { return buffers_.begin() + i; };
  if (from < to) {
    std::rotate(at(from), at(from + 1), at(to + 1));
  } else {
    std::rotate(at(to), at(from), at(from + 1));
  }
}

void TDataSet::SetCurrentRecord(int index) {
  if (currentRecord_ == index) return;
  uint8_t* buffer = buffers_[static_cast<size_t>(index)];
  // Positions the descendant's cursor from the buffer's flag: a fetched or inserted record by the
  // buffer itself, and a BOF or EOF placeholder by going to the first or last record.
  switch (GetBookmarkFlag(buffer)) {
    case bfCurrent:
    case bfInserted: InternalSetToRecord(buffer); break;
    case bfBOF: InternalFirst(); break;
    case bfEOF: InternalLast(); break;
  }
  currentRecord_ = index;
}

void TDataSet::UpdateCursorPos() {
  if (recordCount_ > 0) SetCurrentRecord(activeRecord_);
}

bool TDataSet::GetNextRecord() {
  TGetMode mode = gmNext;
  if (recordCount_ > 0) {
    // Before a forward fetch the cursor stands on the last ring record, so gmNext brings the
    // record after it.
    SetCurrentRecord(recordCount_ - 1);
    // An inserted record that stands on the cursor's own record: that record comes next.
    if (state_ == dsInsert && currentRecord_ == activeRecord_ && GetBookmarkFlag(ActiveBuffer()) == bfCurrent)
      mode = gmCurrent;
  }
  if (GetRecord(TempBuffer(), mode, true) != grOK) {
    CursorPosChanged();
    return false;
  }
  // A full ring rotates with MoveBuffer(0, recordCount_). With 3 records, slot 0 goes to slot 3
  // and the buffer from slot 3 lands in slot 2 as the last record, while the count stays 3.
  if (recordCount_ == 0) {
    ActivateBuffers();
  } else if (recordCount_ < bufferCount_) {
    ++recordCount_;
  } else {
    MoveBuffer(0, recordCount_);
  }
  currentRecord_ = recordCount_ - 1;
  return true;
}

bool TDataSet::GetPriorRecord() {
  if (recordCount_ > 0) SetCurrentRecord(0);
  if (GetRecord(TempBuffer(), gmPrior, true) != grOK) {
    CursorPosChanged();
    return false;
  }
  if (recordCount_ == 0) {
    ActivateBuffers();
  } else {
    // Going backward, slot recordCount_ moves to slot 0 and the others shift up. A full ring
    // pushes its last record out into the spare slot; otherwise the ring grows and the active
    // record's index rises by one.
    MoveBuffer(recordCount_, 0);
    if (recordCount_ < bufferCount_) {
      ++recordCount_;
      ++activeRecord_;
    }
  }
  currentRecord_ = 0;
  return true;
}

int TDataSet::GetNextRecords() {
  int fetched = 0;
  while (recordCount_ < bufferCount_ && GetNextRecord()) ++fetched;
  return fetched;
}

int TDataSet::GetPriorRecords() {
  int fetched = 0;
  while (recordCount_ < bufferCount_ && GetPriorRecord()) ++fetched;
  return fetched;
}

void TDataSet::SetActiveRecord(int index) {
  // Indexes outside the fetched records are ignored, which leaves TDataLink::SetActiveRecord
  // harmless for rows past the end.
  if (index >= 0 && index < recordCount_) activeRecord_ = index;
}

void TDataSet::UpdateBufferCount() {
  // The ring is sized to the largest BufferCount among the links of all attached data sources, at
  // least 1, and only once InternalOpen has finished.
  if (!internalOpenComplete_) return;
  int count = 1;
  for (TDataSource* source : dataSources_)
    for (TDataLink* link : source->DataLinks()) count = std::max(count, link->BufferCount());
  SetBufferCount(count);
}

void TDataSet::SetBufferCount(int count) {
  count = std::clamp(count, 1, kMaxBufferCount);
  if (count == bufferCount_ && !buffers_.empty()) return;
  const int oldCount = bufferCount_;
  // The ring always holds one buffer more than count.
  while (static_cast<int>(buffers_.size()) < count + 1) {
    buffers_.push_back(nullptr);
    buffers_.back() = AllocRecordBuffer();
  }
  if (recordCount_ > count) {
    // Keep the records nearest the active one: drop from the start as far as the active
    // record must stay in the ring, then from the end.
    const int drop = std::max(0, activeRecord_ - (count - 1));
    std::rotate(buffers_.begin(), buffers_.begin() + drop, buffers_.begin() + recordCount_);
    activeRecord_ -= drop;
    currentRecord_ = currentRecord_ - drop;
    recordCount_ = count;
    if (currentRecord_ < 0 || currentRecord_ >= recordCount_) currentRecord_ = -1;
  }
  while (static_cast<int>(buffers_.size()) > count + 1) {
    uint8_t* buffer = buffers_.back();
    buffers_.pop_back();
    FreeRecordBuffer(buffer);
  }
  bufferCount_ = count;
  // Growing an open ring fills it forward first, then backward if the forward end ran out.
  if (count > oldCount && state_ != dsInactive && recordCount_ > 0) {
    GetNextRecords();
    GetPriorRecords();
  }
  // Every link clamps its window into the resized ring.
  for (TDataSource* source : dataSources_)
    for (TDataLink* link : source->DataLinks()) link->UpdateRange();
}

void TDataSet::FreeBuffers() noexcept {
  for (uint8_t*& buffer : buffers_)
    if (buffer) FreeRecordBuffer(buffer);
  buffers_.clear();
  // With buffers_ empty, the next SetBufferCount always rebuilds the ring.
  bufferCount_ = 0;
}

void TDataSet::Resync(TResyncMode mode) {
  // rmExact requires the cursor's own record and raises kRecordNotFound without it. Otherwise the
  // current, next or prior record is accepted in that order, and if there is none the ring is
  // emptied and the links are told.
  if (mode & rmExact) {
    CursorPosChanged();
    if (GetRecord(TempBuffer(), gmCurrent, true) != grOK) DatabaseError(texts::kRecordNotFound, this);
  } else if (GetRecord(TempBuffer(), gmCurrent, false) != grOK && GetRecord(TempBuffer(), gmNext, false) != grOK &&
             GetRecord(TempBuffer(), gmPrior, false) != grOK) {
    ClearBuffers();
    DataEvent(deDataSetChange);
    return;
  }
  // `before` is how many records to fetch ahead of the anchor. rmCenter uses half the ring, so
  // bufferCount_ 5 gives 2; otherwise the old active index is used, so the record keeps its row.
  int before = (mode & rmCenter) ? (bufferCount_ - 1) / 2 : activeRecord_;
  // Slot recordCount_ moves to slot 0 and becomes the single active record.
  MoveBuffer(recordCount_, 0);
  ActivateBuffers();
  // Each prior fetch pushes the anchor down a slot and raises activeRecord_. The forward fill
  // follows, then a backward fill if the forward end ran out.
  try {
    while (before > 0 && GetPriorRecord()) --before;
    GetNextRecords();
    GetPriorRecords();
  } catch (...) {
    // The links hear deDataSetChange even when a fetch throws.
    DataEvent(deDataSetChange);
    throw;
  }
  DataEvent(deDataSetChange);
}

// ---- Moves ------------------------------------------------------------------------------

void TDataSet::First() { FillFromEnd(true); }

void TDataSet::Last() { FillFromEnd(false); }

void TDataSet::FillFromEnd(bool fromStart) {
  CheckBrowseMode();
  DoBeforeScroll();
  ClearBuffers();
  // Whatever the cursor answers, the position is now known to be at that end.
  auto atTheEnd = [&] {
    (fromStart ? bof_ : eof_) = true;
    DataEvent(deDataSetChange);
  };
  // ActivateBuffers clears bof_ and eof_ during the fill, so atTheEnd sets that end's flag again,
  // both on success and when a fetch throws. AfterScroll fires only on success.
  try {
    if (fromStart) {
      InternalFirst();
      GetNextRecords();
    } else {
      InternalLast();
      GetPriorRecords();
    }
  } catch (...) {
    atTheEnd();
    throw;
  }
  atTheEnd();
  DoAfterScroll();
}

int TDataSet::MoveBy(int distance) {
  CheckBrowseMode();
  int moved = 0;
  // A distance of 0, or a move toward an end already reached, returns 0 without scroll events.
  if (!((distance > 0 && !eof_) || (distance < 0 && !bof_))) return moved;
  DoBeforeScroll();
  bof_ = false;
  eof_ = false;
  // How far the ring rotated: links keep their windows on the same records with it.
  int scrolled = 0;
  try {
    while (distance > 0) {
      if (activeRecord_ < recordCount_ - 1) {
        ++activeRecord_;
      } else {
        // Stepping past the last ring record fetches. When the ring was already full it rotates
        // one slot, counted as -1 in scrolled (+1 going backward), the amount TDataLink adds to
        // its firstRecord_. Example: a full ring of 3 with active 2 and MoveBy(2) fetches twice,
        // giving scrolled -2 and moved 2.
        const bool rotates = recordCount_ >= bufferCount_;
        if (!GetNextRecord()) {
          eof_ = true;
          break;
        }
        if (rotates) --scrolled;
        activeRecord_ = recordCount_ - 1;
      }
      --distance;
      ++moved;
    }
    while (distance < 0) {
      if (activeRecord_ > 0) {
        --activeRecord_;
      } else {
        const bool rotates = recordCount_ >= bufferCount_;
        if (!GetPriorRecord()) {
          bof_ = true;
          break;
        }
        if (rotates) ++scrolled;
        activeRecord_ = 0;
      }
      ++distance;
      --moved;
    }
  } catch (...) {
    // The links hear the rotation done so far even when a fetch throws, so their windows stay on
    // the same records.
    DataEvent(deDataSetScroll, nullptr, scrolled);
    throw;
  }
  DataEvent(deDataSetScroll, nullptr, scrolled);
  DoAfterScroll();
  return moved;
}

void TDataSet::CheckBrowseMode() {
  CheckActive();
  // Links flush first through deCheckBrowseMode, then pending edits are written by UpdateRecord. A
  // modified record is posted, an unmodified one cancelled, and dsSetKey goes through Post.
  DataEvent(deCheckBrowseMode);
  switch (state_) {
    case dsEdit:
    case dsInsert:
      UpdateRecord();
      if (modified_) {
        Post();
      } else {
        Cancel();
      }
      break;
    case dsSetKey: Post(); break;
    default: break;
  }
}

void TDataSet::UpdateRecord() {
  if (!IsEditMode(state_)) DatabaseError(texts::kNotEditing, this);
  // TDataLink runs UpdateData for this event with its own field-change notices muted.
  DataEvent(deUpdateRecord);
}

void TDataSet::Refresh() {
  CheckBrowseMode();
  Fire(BeforeRefresh);
  // The cursor is put on the active record before InternalRefresh, so Resync can find the record
  // again.
  UpdateCursorPos();
  InternalRefresh();
  Resync(0);
  Fire(AfterRefresh);
}

// ---- Editing ----------------------------------------------------------------------------

void TDataSet::CheckCanModify() const {
  if (!CanModify()) DatabaseError(texts::kDataSetReadOnly, this);
}

template <class Operation>
void TDataSet::CheckOperation(Operation operation, const TDataSetErrorEvent& errorEvent) {
  // Repeats until the operation succeeds. An EDatabaseError goes to the error event: daFail
  // rethrows (also when there is no handler), daAbort calls Abort, and any other action tries
  // again after repositioning the cursor.
  for (;;) {
    try {
      UpdateCursorPos();
      operation();
      return;
    } catch (const EDatabaseError& error) {
      TDataAction action = daFail;
      if (errorEvent) errorEvent(this, error, action);
      if (action == daFail) throw;
      if (action == daAbort) Abort();
    }
  }
}

void TDataSet::Edit() {
  if (state_ == dsEdit || state_ == dsInsert) return;
  // An empty dataset has no record to edit: editing it starts a new one.
  if (recordCount_ == 0) {
    Insert();
    return;
  }
  CheckBrowseMode();
  CheckCanModify();
  Fire(BeforeEdit);
  CheckOperation([this] { InternalEdit(); }, OnEditError);
  // Calculated fields are recomputed before the state turns dsEdit, so the links see deUpdateState
  // and then deRecordChange on current values.
  GetCalcFields(ActiveBuffer());
  SetState(dsEdit);
  DataEvent(deRecordChange);
  Fire(AfterEdit);
}

void TDataSet::BeginInsertAppend() {
  CheckBrowseMode();
  CheckCanModify();
  Fire(BeforeInsert);
  DoBeforeScroll();
}

void TDataSet::EndInsertAppend() {
  SetState(dsInsert);
  try {
    DoOnNewRecord();
  } catch (...) {
    // A throwing OnNewRecord abandons the new record: the cursor goes back, the state returns to
    // dsBrowse and the ring is refetched.
    UpdateCursorPos();
    SetState(dsBrowse);
    Resync(0);
    throw;
  }
  // Values set by OnNewRecord do not count as a modification, so CheckBrowseMode cancels a new
  // record that nothing else changed.
  modified_ = false;
  DataEvent(deDataSetChange);
  Fire(AfterInsert);
  DoAfterScroll();
}

void TDataSet::InitRecord(uint8_t* buffer) {
  InternalInitRecord(buffer);
  ClearCalcFields(buffer);
  SetBookmarkFlag(buffer, bfInserted);
}

uint8_t* TDataSet::PlaceNewRecord(bool append) {
  // Appending empties the ring and puts the new record alone in slot 0, flagged bfEOF so that
  // positioning on it goes to the last record.
  if (append) {
    ClearBuffers();
    uint8_t* buffer = Buffer(0);
    InitRecord(buffer);
    SetBookmarkFlag(buffer, bfEOF);
    recordCount_ = 1;
    bof_ = false;
    return buffer;
  }
  const TBookmark oldCurrent = GetBookmark();
  // Example: [A,B,C] with active 1 and a full ring of 3. The spare buffer becomes slot 1, giving
  // [A,new,B,C]; C falls into the spare slot and the count stays 3.
  MoveBuffer(recordCount_, activeRecord_);
  uint8_t* buffer = ActiveBuffer();
  InitRecord(buffer);
  // The new record stands before the current one: positioning on it puts the cursor there
  // (or at the start of an empty dataset).
  if (recordCount_ == 0 || oldCurrent.empty()) {
    SetBookmarkFlag(buffer, bfBOF);
  } else {
    SetBookmarkData(buffer, oldCurrent.data());
  }
  if (recordCount_ < bufferCount_) ++recordCount_;
  // The records after the new buffer moved up by one; the last one left a full ring.
  if (currentRecord_ > activeRecord_) currentRecord_ = currentRecord_ + 1 < recordCount_ ? currentRecord_ + 1 : -1;
  return buffer;
}

void TDataSet::Insert() { InsertOrAppend(false); }

void TDataSet::Append() { InsertOrAppend(true); }

void TDataSet::InsertOrAppend(bool append) {
  BeginInsertAppend();
  try {
    PlaceNewRecord(append);
    // After appending, the records before the new one are fetched backward to fill the ring.
    if (append) GetPriorRecords();
    InternalInsert();
  } catch (...) {
    // The state is still dsBrowse here, because dsInsert is set only in EndInsertAppend.
    Resync(0);
    throw;
  }
  EndInsertAppend();
}

void TDataSet::Post() {
  CheckActive();
  UpdateRecord();
  if (state_ != dsEdit && state_ != dsInsert) return;
  DataEvent(deCheckBrowseMode);
  DoBeforePost();
  CheckOperation([this] { InternalPost(); }, OnPostError);
  SetState(dsBrowse);
  Resync(0);
  Fire(AfterPost);
}

void TDataSet::Cancel() {
  if (state_ != dsEdit && state_ != dsInsert) return;
  DataEvent(deCheckBrowseMode);
  Fire(BeforeCancel);
  // The cursor is put back on the active record before InternalCancel.
  UpdateCursorPos();
  InternalCancel();
  SetState(dsBrowse);
  Resync(0);
  Fire(AfterCancel);
}

void TDataSet::Delete() {
  CheckActive();
  // Deleting a record not yet posted, or a key being set, only cancels.
  if (state_ == dsInsert || state_ == dsSetKey) {
    Cancel();
    return;
  }
  if (recordCount_ == 0) DatabaseError(texts::kDataSetEmpty, this);
  DataEvent(deCheckBrowseMode);
  Fire(BeforeDelete);
  DoBeforeScroll();
  CheckOperation([this] { InternalDelete(); }, OnDeleteError);
  SetState(dsBrowse);
  Resync(0);
  Fire(AfterDelete);
  DoAfterScroll();
}

// The base InternalPost only checks the required fields.
void TDataSet::InternalPost() { CheckRequiredFields(); }

void TDataSet::CheckRequiredFields() {
  // Stops at the first required field found null: its control gets the focus and the error names
  // it. Read-only, non-data and autoincrement fields are never checked.
  for (TField* field : fields_) {
    // An autoincrement value is given by the cursor when the record is written.
    if (field->Required() && !field->ReadOnly() && field->FieldKind() == fkData && field->DataType() != ftAutoInc &&
        field->IsNull()) {
      field->FocusControl();
      DatabaseErrorFmt(texts::kFieldRequired, {field->DisplayName()});
    }
  }
}

void TDataSet::SetFields(const std::vector<Variant>& values) {
  const size_t count = std::min(values.size(), static_cast<size_t>(FieldCount()));
  // Values past FieldCount are ignored, and an empty variant leaves its field unchanged, so only
  // the other positions are assigned.
  for (size_t i = 0; i < count; ++i)
    if (!values[i].IsEmpty()) fields_[static_cast<int>(i)]->SetAsVariant(values[i]);
}

void TDataSet::AddRecord(const std::vector<Variant>& values, bool append) {
  // Adds a whole record without an edit session. No OnNewRecord or AfterInsert fires; the values
  // are set in dsInsert, then required fields are checked and BeforePost fires before
  // InternalAddRecord. Any failure returns to dsBrowse and refetches.
  BeginInsertAppend();
  uint8_t* buffer = PlaceNewRecord(append);
  SetState(dsInsert);
  try {
    SetFields(values);
    CheckRequiredFields();
    DoBeforePost();
    InternalAddRecord(buffer, append);
  } catch (...) {
    SetState(dsBrowse);
    Resync(0);
    throw;
  }
  SetState(dsBrowse);
  Resync(0);
  Fire(AfterPost);
  DoAfterScroll();
}

// ---- Bookmarks --------------------------------------------------------------------------

bool TDataSet::BookmarkAvailable() const {
  // A bookmark exists only for a fetched record in browse, edit or insert with a nonzero bookmark
  // size. A new record or a placeholder is never flagged bfCurrent.
  return (state_ == dsBrowse || state_ == dsEdit || state_ == dsInsert) && recordCount_ > 0 && bookmarkSize_ > 0 &&
         GetBookmarkFlag(ActiveBuffer()) == bfCurrent;
}

TBookmark TDataSet::GetBookmark() const {
  if (!BookmarkAvailable()) return {};
  TBookmark bookmark(static_cast<size_t>(bookmarkSize_));
  GetBookmarkData(ActiveBuffer(), bookmark.data());
  return bookmark;
}

void TDataSet::GotoBookmark(const TBookmark& bookmark) {
  if (bookmark.empty()) return;
  CheckBrowseMode();
  // A bookmark of the wrong length is rejected as record not found before any scroll event.
  if (static_cast<int>(bookmark.size()) != bookmarkSize_) DatabaseError(texts::kRecordNotFound, this);
  DoBeforeScroll();
  InternalGotoBookmark(bookmark.data());
  Resync(rmExact | rmCenter);
  DoAfterScroll();
}

bool TDataSet::BookmarkValid(const TBookmark&) { return false; }

int TDataSet::CompareBookmarks(const TBookmark& a, const TBookmark& b) {
  // Empty bookmarks sort first: (empty, non-empty) gives -1 and two empty ones give 0. Two
  // non-empty bookmarks compare equal here.
  if (a.empty() || b.empty()) return a.empty() == b.empty() ? 0 : (a.empty() ? -1 : 1);
  return 0;
}

// ---- Searching --------------------------------------------------------------------------

bool TDataSet::Locate(std::string_view, const std::vector<Variant>&, TLocateOptions) {
  CheckBrowseMode();
  return false;
}

Variant TDataSet::Lookup(std::string_view, const std::vector<Variant>&, std::string_view) { return Variant(); }

bool TDataSet::FindRecord(bool, bool) { return false; }

bool TDataSet::RunFilterRecord(uint8_t* buffer) {
  if (!onFilterRecord_) return true;
  // While the handler runs, the state is dsFilter and field reads use the candidate buffer. A
  // handler that leaves accept true keeps the record.
  TTempState filtering(*this, dsFilter, buffer);
  bool accept = true;
  onFilterRecord_(this, accept);
  return accept;
}

// ---- Fields -----------------------------------------------------------------------------

std::vector<TField*> TDataSet::GetFieldList(std::string_view fieldNames) const {
  std::vector<TField*> list;
  for (const std::string& name : SplitFieldNames(fieldNames)) list.push_back(FieldByName(name));
  return list;
}

void TDataSet::CreateFields() {
  for (int i = 0; i < fieldDefs_.Count(); ++i) fieldDefs_[i].CreateField(this, this);
}

void TDataSet::DestroyFields() {
  // Walks a copy of the list while owned fields are deleted and the others only detached.
  const std::vector<TField*> fields = fields_.fields_;
  for (TField* field : fields) {
    if (field->Owner() == this) {
      delete field;
    } else {
      field->SetDataSet(nullptr);
    }
  }
}

void TDataSet::BindFields(bool binding) {
  calcFieldsSize_ = 0;
  for (TField* field : fields_) {
    // Unbinding skips every field, so only calcFieldsSize_ is reset.
    if (!binding) continue;
    if (field->FieldKind() == fkData) {
      const TFieldDef* def = fieldDefs_.FindDef(field->FieldName());
      // Each data field needs a definition of the same name, a compatible type and, for sized
      // types, the same Size; otherwise binding fails naming the field.
      if (!def) DatabaseErrorFmt(texts::kFieldNotFound, {field->DisplayName()}, this);
      if (!CompatibleTypes(field->DataType(), def->DataType()))
        DatabaseErrorFmt(texts::kFieldTypeMismatch,
                         {field->DisplayName(), FieldTypeName(def->DataType()), FieldTypeName(field->DataType())}, this);
      if (IsSized(def->DataType()) && field->Size() != def->Size())
        DatabaseErrorFmt(texts::kFieldSizeMismatch, {field->DisplayName(), def->Size(), field->Size()}, this);
      field->SetFieldNoFromDef(def->FieldNo());
    } else {
      // Each non-data field gets a slot of DataSize + 1 bytes in the calculated area, the first
      // byte a null flag. Example: a boolean (2 bytes) and then a 4-byte field take offsets 0 and
      // 3, making calcFieldsSize_ 8.
      field->SetOffset(calcFieldsSize_);
      calcFieldsSize_ += field->DataSize() + 1;
    }
  }
}

Variant TDataSet::OldValueOf(const TField& field) {
  if (state_ != dsEdit && state_ != dsInsert) return field.AsVariant();
  // In edit or insert the value is read under dsOldValue, whose buffer comes from
  // GetStateRecordBuffer.
  TTempState reading(*this, dsOldValue);
  return field.AsVariant();
}

uint8_t* TDataSet::ActiveRecordBuffer() const {
  switch (state_) {
    case dsInactive: return nullptr;
    // An empty dataset in browse gives no record buffer.
    case dsBrowse: return IsEmpty() ? nullptr : ActiveBuffer();
    case dsEdit:
    case dsInsert: return ActiveBuffer();
    case dsCalcFields:
    case dsInternalCalc: return calcBuffer_;
    case dsFilter: return filterBuffer_;
    default: return GetStateRecordBuffer(state_);
  }
}

void TDataSet::ClearCalcFields(uint8_t* buffer) {
  if (calcFieldsSize_ > 0) std::memset(buffer + CalcFieldsOffset(), 0, static_cast<size_t>(calcFieldsSize_));
}

void TDataSet::GetCalcFields(uint8_t* buffer) {
  if (calcFieldsSize_ == 0) return;
  TTempState calculating(*this, dsCalcFields, buffer);
  // Zeroing first makes every calculated field that CalculateFields does not set read as null.
  ClearCalcFields(buffer);
  CalculateFields(buffer);
}

void TDataSet::CalculateFields(uint8_t*) {
  for (TField* field : fields_) {
    if (field->FieldKind() != fkLookup) continue;
    TDataSet* lookup = field->LookupDataSet();
    if (!lookup || !lookup->Active()) continue;
    std::vector<Variant> keys;
    bool complete = true;
    // A lookup field is filled only when its lookup dataset is open and every key value is
    // non-null. An empty or null result leaves it null after the clearing.
    for (TField* key : GetFieldList(field->KeyFields())) {
      keys.push_back(key->AsVariant());
      complete = complete && !keys.back().IsNull();
    }
    if (!complete) continue;
    const Variant value = lookup->Lookup(field->LookupKeyFields(), keys, field->LookupResultField());
    if (!value.IsEmpty() && !value.IsNull()) field->SetAsVariant(value);
  }
  // OnCalcFields runs after the lookups, so it can read their values.
  Fire(OnCalcFields);
}

bool TDataSet::ReadCalcField(const uint8_t* calcArea, const TField& field, void* buffer) {
  const uint8_t* slot = calcArea + field.Offset();
  // A zero flag byte means null. The buffer may be null to test only whether a value exists.
  if (slot[0] == 0) return false;
  if (buffer) std::memcpy(buffer, slot + 1, static_cast<size_t>(field.DataSize()));
  return true;
}

void TDataSet::WriteCalcField(uint8_t* calcArea, const TField& field, const void* buffer) {
  uint8_t* slot = calcArea + field.Offset();
  // Writing null clears the flag and zeroes the data bytes.
  slot[0] = buffer ? 1 : 0;
  if (buffer) {
    std::memcpy(slot + 1, buffer, static_cast<size_t>(field.DataSize()));
  } else {
    std::memset(slot + 1, 0, static_cast<size_t>(field.DataSize()));
  }
}

std::unique_ptr<korvel::TKRVStream> TDataSet::CreateBlobStream(TField* field, TBlobStreamMode) {
  // The base has no blob streams: every call raises kNoBlobStreams naming the field, with an empty
  // name for a null field.
  DatabaseErrorFmt(texts::kNoBlobStreams, {field ? field->DisplayName() : std::string()}, this);
}

// ---- Data sources -----------------------------------------------------------------------

void TDataSet::AddDataSource(TDataSource* source) {
  dataSources_.push_back(source);
  // Attaching or detaching a data source resizes the ring to the links that remain.
  UpdateBufferCount();
}

void TDataSet::RemoveDataSource(TDataSource* source) {
  dataSources_.erase(std::remove(dataSources_.begin(), dataSources_.end(), source), dataSources_.end());
  UpdateBufferCount();
}

bool TDataSet::IsLinkedTo(const TDataSource* dataSource) const {
  // Follows data source to dataset to that dataset's own data source until the chain ends, and
  // answers true if the chain comes back to this dataset.
  while (dataSource) {
    const TDataSet* dataSet = dataSource->DataSet();
    if (!dataSet) break;
    if (dataSet == this) return true;
    dataSource = dataSet->GetDataSource();
  }
  return false;
}

}  // namespace platform
