// TKRVTableData: navigation, record numbers and filter bitmaps.
#include <algorithm>

#include "engine/common/exception.h"
#include "engine/core/table_data.h"

namespace korvel {

// A negative IndexID, or a table without an index manager, means physical order and answers null.
TKRVBTreeRecordIndex* TKRVTableData::CursorIndex(TKRVTableCursor& cursor) {
  if (cursor.IndexID() < 0 || FIndexManager == nullptr) return nullptr;
  return &FIndexManager->OpenIndex(cursor.IndexID());
}

// Checks only the bound the scan is heading toward: the end key going forward, the start key going
// back. A missing bound never stops the scan. With an exclusive end key "ilik", a forward scan
// stops at a record whose name compares equal; an inclusive end lets that record through.
bool TKRVTableData::BeyondRange(TKRVTableCursor& cursor, TKRVBTreeRecordIndex& index, const uint8_t* record,
                                bool forward) {
  const TKRVCursorRange& range = cursor.Range();
  if (forward) {
    if (range.EndKey == nullptr) return false;
    const int c = index.CompareRecordToKey(record, range.EndKey, range.EndKeyFieldCount, false);
    return c > 0 || (c == 0 && range.EndExclusive);
  }
  if (range.StartKey == nullptr) return false;
  const int c = index.CompareRecordToKey(record, range.StartKey, range.StartKeyFieldCount, false);
  return c < 0 || (c == 0 && range.StartExclusive);
}

// Checks both bounds. The stepping loop relies on this to catch the bound behind the scan, and a
// bitmap rebuild relies on it as well. Physical order has no range.
bool TKRVTableData::PassesRange(TKRVTableCursor& cursor, TKRVBTreeRecordIndex* index, const uint8_t* record) {
  if (index == nullptr || !cursor.Range().Active()) return true;
  return !BeyondRange(cursor, *index, record, true) && !BeyondRange(cursor, *index, record, false);
}

bool TKRVTableData::PassesCursor(TKRVTableCursor& cursor, TKRVBTreeRecordIndex* index, const uint8_t* record) {
  return PassesRange(cursor, index, record) && (!cursor.HasFilter() || cursor.RecordPassesFilter(record));
}

// The cursor's ID and BOF/EOF flags change only when the read succeeds, so a failed move leaves
// the position as it was.
bool TKRVTableData::MoveTo(TKRVTableCursor& cursor, const TKRVRecordID& id) {
  if (!ReadRecord(cursor.SessionID(), id, cursor.RecordBuffer())) return false;
  cursor.SetRecordID(id);
  cursor.SetBof(false);
  cursor.SetEof(false);
  return true;
}

// Physical order steps through the record manager. Index order steps through the index, passing
// the manager's Version and the cursor's own position cache.
void TKRVTableData::StepOrder(TKRVTableCursor& cursor, TKRVBTreeRecordIndex* index, TKRVRecordRequest& request) {
  if (index == nullptr)
    FRecordManager->GetRecord(cursor.SessionID(), request);
  else
    index->GetRecord(cursor.SessionID(), request, FRecordManager->Version(), &cursor.PositionCache());
}

namespace {

// The first entry of a range in the scan's direction: the range's start key going forward,
// its end key going back.
bool SeekRangeEnd(TKRVBTreeRecordIndex& index, int32_t sessionID, const TKRVCursorRange& range, bool forward,
                  TKRVRecordID& found) {
  // An exclusive bound picks the strict operator, so going forward from an exclusive start the
  // first entry found is the first key above it. The answer is whether ScanNext found an entry.
  TKRVScanSearchCondition condition;
  if (forward) {
    condition = TKRVScanSearchCondition(range.StartExclusive ? sopGreater : sopGreaterOrEqual, range.StartKey,
                                        range.StartKeyFieldCount);
  } else {
    condition = TKRVScanSearchCondition(range.EndExclusive ? sopLess : sopLessOrEqual, range.EndKey,
                                        range.EndKeyFieldCount);
  }
  TKRVScanState state;
  return index.ScanNext(sessionID, true, &state, found, nullptr, nullptr, &condition, forward);
}

}  // namespace

// Holds a TAccess on the table for the whole call; GetRecordUnlocked does the work.
int TKRVTableData::GetRecord(TKRVTableCursor& cursor, TKRVGetRecordMode mode) {
  TAccess access(*this);
  return GetRecordUnlocked(cursor, mode);
}

int TKRVTableData::GetRecordUnlocked(TKRVTableCursor& cursor, TKRVGetRecordMode mode) {
  const int32_t session = cursor.SessionID();
  // At BOF or EOF there is no current record, so the answer is grrError and the cursor is left as
  // it is.
  if (mode == grmCurrent) {
    if (cursor.Bof() || cursor.Eof()) return grrError;
    return ReadRecord(session, cursor.RecordID(), cursor.RecordBuffer()) ? grrOK : grrError;
  }
  const bool forward = mode == grmNext;
  // An empty table ends at once: at EOF going forward, at BOF going back.
  if (FRecordManager->RecordCount() == 0) {
    cursor.SetBof(!forward);
    cursor.SetEof(forward);
    return grrEOF;
  }
  TKRVBTreeRecordIndex* index = CursorIndex(cursor);
  // The bitmap steps only in physical order. In index order the loop below applies the filter
  // record by record.
  if (index == nullptr && BitmapApplies(cursor)) return StepThroughBitmap(cursor, mode);

  TKRVRecordRequest request;
  request.Mode = mode;
  request.IndexID = index != nullptr ? cursor.IndexID() : -1;
  request.RecordID = cursor.RecordID();
  request.Buffer = cursor.RecordBuffer();
  request.AtBOF = cursor.Bof();
  request.AtEOF = cursor.Eof();
  const bool ranged = index != nullptr && cursor.Range().Active();
  bool stepped = false;
  if (index != nullptr && !request.AtBOF && !request.AtEOF) {
    // The key of the record as stored now places the step; a record that is gone continues
    // from the nearest key.
    if (!ReadRecord(session, request.RecordID, request.Buffer)) {
      // GetNearestRecord leaves the request on a record or at an end, so stepped skips the loop's
      // first StepOrder.
      index->GetNearestRecord(session, request, FRecordManager->Version(), &cursor.PositionCache());
      stepped = true;
    }
  } else if (ranged && ((forward && request.AtBOF && cursor.Range().StartKey != nullptr) ||
                        (!forward && request.AtEOF && cursor.Range().EndKey != nullptr))) {
    // Going forward from BOF with a start key, or back from EOF with an end key, the scan seeks
    // the range's first entry instead of walking from the index's end. The record found is the
    // step's result.
    TKRVRecordID first;
    if (SeekRangeEnd(*index, session, cursor.Range(), forward, first) && ReadRecord(session, first, request.Buffer)) {
      request.RecordID = first;
      request.AtBOF = request.AtEOF = false;
      request.Result = grrOK;
    } else {
      request.Result = forward ? grrEOF : grrBOF;
      (forward ? request.AtEOF : request.AtBOF) = true;
    }
    stepped = true;
  }
  // Each round steps once, unless a seek already did. It stops on any result other than grrOK and
  // ends the scan at the range bound. Otherwise it returns the first record that passes the range
  // and filter, and a failing record becomes the point the next step starts from.
  for (;;) {
    if (!stepped) StepOrder(cursor, index, request);
    stepped = false;
    if (request.Result != grrOK) break;
    if (ranged && BeyondRange(cursor, *index, request.Buffer, forward)) {
      // Index order is monotone: nothing further on lies in the range.
      request.Result = forward ? grrEOF : grrBOF;
      (forward ? request.AtEOF : request.AtBOF) = true;
      break;
    }
    if (PassesCursor(cursor, index, request.Buffer)) break;
    request.Mode = mode;
  }
  // grrError and any other result leave the cursor's ID and flags unchanged.
  switch (request.Result) {
    case grrOK:
      cursor.SetRecordID(request.RecordID);
      cursor.SetBof(false);
      cursor.SetEof(false);
      break;
    case grrEOF:
      cursor.SetEof(true);
      cursor.SetBof(false);
      break;
    case grrBOF:
      cursor.SetBof(true);
      cursor.SetEof(false);
      break;
    default:
      break;
  }
  return request.Result;
}

// ---- filter bitmaps ----

bool TKRVTableData::BitmapApplies(TKRVTableCursor& cursor) const { return cursor.FilterBitmap().Active(); }

// Rebuilds only when the cursor's order or the record manager's Version differs from the bitmap's
// stamp. In physical order a bit stands for a record number over every physical position. In index
// order a bit stands for a 0-based rank, so the fourth index entry is bit 3.
void TKRVTableData::RefreshBitmap(TKRVTableCursor& cursor) {
  if (!BitmapApplies(cursor)) return;
  TKRVRecordBitmap& bitmap = cursor.FilterBitmap();
  TKRVBTreeRecordIndex* index = CursorIndex(cursor);
  const int32_t order = index != nullptr ? cursor.IndexID() : -1;
  const int32_t version = FRecordManager->Version();
  if (bitmap.IsCurrent(order, version)) return;
  const int32_t session = cursor.SessionID();
  if (index == nullptr) {
    bitmap.Reset(order, PhysicalPositionCount());
    ForEachRecord(session, [&](const TKRVRecordID& id, const uint8_t* record) {
      if (PassesCursor(cursor, nullptr, record)) bitmap.SetPosition(RecordIDToNumber(id), true);
    });
  } else {
    bitmap.Reset(order, FRecordManager->RecordCount());
    KRVBuffer record = NewRecordBuffer();
    TKRVRecordRequest request;
    request.Mode = grmNext;
    request.AtBOF = true;
    request.Buffer = record.data();
    // Uses its own position cache, so the rebuild walk leaves the cursor's cache where it was.
    TKRVIndexPositionCache walk;
    for (int64_t rank = 0;; ++rank) {
      index->GetRecord(session, request, version, &walk);
      if (request.Result != grrOK) break;
      if (PassesCursor(cursor, index, record.data())) bitmap.SetPosition(rank, true);
    }
  }
  // The Version stamp is written last, after every bit is set.
  bitmap.SetVersion(version);
}

// Physical order uses the record number. Index order turns the index's 1-based record number into
// a 0-based rank, so 1 becomes 0, and a record the index cannot find gives -1.
int64_t TKRVTableData::BitmapPosition(TKRVTableCursor& cursor, TKRVBTreeRecordIndex* index, const TKRVRecordID& id,
                                      const uint8_t* record) {
  if (index == nullptr) return RecordIDToNumber(id);
  const int64_t recNo = index->GetRecNo(cursor.SessionID(), id, record);
  return recNo < 0 ? -1 : recNo - 1;
}

TKRVRecordID TKRVTableData::RecordAtBitmapPosition(TKRVTableCursor& cursor, TKRVBTreeRecordIndex* index,
                                                   int64_t position) {
  if (index == nullptr) return NumberToRecordID(position);
  TKRVRecordID id;
  index->GetRecordIDByRecNo(cursor.SessionID(), id, position + 1);
  return id;
}

// versionBefore is the Version before the change. The bit is patched only if the bitmap was
// current then and the cursor is in physical order; otherwise the bitmap is marked stale.
void TKRVTableData::UpdateBitmapBit(TKRVTableCursor& cursor, const TKRVRecordID& id, const uint8_t* record,
                                    bool present, int32_t versionBefore) {
  TKRVRecordBitmap& bitmap = cursor.FilterBitmap();
  if (!bitmap.Active()) return;
  // In index order every later rank moves: only a rebuild gets the bitmap right again.
  if (cursor.IndexID() >= 0 || !bitmap.IsCurrent(-1, versionBefore)) {
    bitmap.MarkStale();
    return;
  }
  try {
    // A record that is gone, or that no longer passes the filter, clears its bit. Any exception
    // marks the bitmap stale, so the next use rebuilds it.
    bitmap.SetPosition(RecordIDToNumber(id), present && PassesCursor(cursor, nullptr, record));
    if (!bitmap.Disabled()) bitmap.SetVersion(FRecordManager->Version());
  } catch (...) {
    bitmap.MarkStale();
  }
}

// Starts at position 0 from BOF, at the last bit from EOF, and otherwise one past the current
// record number in the step's direction, so forward from number 7 searches from 8. Going back from
// BOF or forward from EOF returns at once, without touching the cursor.
int TKRVTableData::StepThroughBitmap(TKRVTableCursor& cursor, TKRVGetRecordMode mode) {
  RefreshBitmap(cursor);
  TKRVRecordBitmap& bitmap = cursor.FilterBitmap();
  const bool forward = mode == grmNext;
  int64_t from = 0;
  if (cursor.Bof()) {
    if (!forward) return grrBOF;
    from = 0;
  } else if (cursor.Eof()) {
    if (forward) return grrEOF;
    from = bitmap.Bits().BitCount() - 1;
  } else {
    from = RecordIDToNumber(cursor.RecordID()) + (forward ? 1 : -1);
  }
  for (;;) {
    const int64_t position = forward ? bitmap.NextSet(from) : bitmap.PriorSet(from);
    if (position < 0) {
      cursor.SetEof(forward);
      cursor.SetBof(!forward);
      return forward ? grrEOF : grrBOF;
    }
    // A position whose record cannot be read is passed over, and the search continues beyond it.
    if (MoveTo(cursor, NumberToRecordID(position))) return grrOK;
    from = position + (forward ? 1 : -1);
  }
}

// ---- record numbers ----

int64_t TKRVTableData::CursorCountUnlocked(TKRVTableCursor& cursor) {
  // With a bitmap the count is its set bits after a refresh. Without one it is the table's record
  // count, which ignores any range.
  if (BitmapApplies(cursor)) {
    RefreshBitmap(cursor);
    return cursor.FilterBitmap().Count();
  }
  return GetRecordCount(cursor.SessionID());
}

int64_t TKRVTableData::GetCursorRecordCount(TKRVTableCursor& cursor) {
  TAccess access(*this);
  return CursorCountUnlocked(cursor);
}

int64_t TKRVTableData::GetRecNo(TKRVTableCursor& cursor) {
  TAccess access(*this);
  // Answers -1 at BOF, at EOF, in an empty table, and when the current record cannot be read.
  if (cursor.Bof() || cursor.Eof() || FRecordManager->RecordCount() == 0) return -1;
  TKRVBTreeRecordIndex* index = CursorIndex(cursor);
  if (!BitmapApplies(cursor) && index == nullptr) return GetPhysicalRecNo(cursor);
  KRVBuffer record = NewRecordBuffer();
  if (!ReadRecord(cursor.SessionID(), cursor.RecordID(), record.data())) return -1;
  if (BitmapApplies(cursor)) {
    RefreshBitmap(cursor);
    const int64_t position = BitmapPosition(cursor, index, cursor.RecordID(), record.data());
    // Counts the set bits before the record's position and adds one. A record at position 10 with
    // 4 set bits before it is number 5.
    return position < 0 ? -1 : cursor.FilterBitmap().CountBefore(position) + 1;
  }
  return index->GetRecNo(cursor.SessionID(), cursor.RecordID(), record.data());
}

void TKRVTableData::SetRecNo(TKRVTableCursor& cursor, int64_t recNo) {
  TAccess access(*this);
  // An empty view puts the cursor at BOF. Otherwise the number is clamped into 1..count, so 0 goes
  // to the first record and anything past the count goes to the last.
  const int64_t count = CursorCountUnlocked(cursor);
  if (count <= 0) {
    cursor.SetBof(true);
    cursor.SetEof(false);
    return;
  }
  recNo = std::clamp<int64_t>(recNo, 1, count);
  TKRVBTreeRecordIndex* index = CursorIndex(cursor);
  TKRVRecordID id;
  if (BitmapApplies(cursor)) {
    // NthSet gives the position of the recNo-th set bit, which the cursor's order then maps back
    // to a record ID.
    id = RecordAtBitmapPosition(cursor, index, cursor.FilterBitmap().NthSet(recNo));
  } else if (index != nullptr) {
    index->GetRecordIDByRecNo(cursor.SessionID(), id, recNo);
  } else {
    SetPhysicalRecNo(cursor, recNo);
    id = cursor.RecordID();
  }
  MoveTo(cursor, id);
}

}  // namespace korvel
