#include "engine/core/autoinc.h"

#include <limits>

#include "engine/common/exception.h"
#include "engine/core/native_value.h"
#include "engine/core/record_layout.h"
#include "engine/core/session.h"

namespace korvel {

namespace {

int64_t TypeMaxValue(TKRVStorageType t) noexcept {
  switch (t) {
    case stShortInt: return std::numeric_limits<int8_t>::max();
    case stSmallInt: return std::numeric_limits<int16_t>::max();
    case stInteger: return std::numeric_limits<int32_t>::max();
    case stByte: return std::numeric_limits<uint8_t>::max();
    case stWord: return std::numeric_limits<uint16_t>::max();
    case stCardinal: return std::numeric_limits<uint32_t>::max();
    default: return std::numeric_limits<int64_t>::max();
  }
}

}  // namespace

int64_t TKRVAutoincCounters::EffectiveMaxValue(const TKRVFieldDef& f) noexcept {
  const int64_t typeMax = TypeMaxValue(f.StorageType());
  return f.AutoincMaxValue() != 0 && f.AutoincMaxValue() < typeMax ? f.AutoincMaxValue() : typeMax;
}

void TKRVAutoincCounters::Reset(const TKRVFieldDefs& fieldDefs) {
  counters_.assign(static_cast<size_t>(fieldDefs.Count()), 0);
  for (int i = 0; i < fieldDefs.Count(); ++i) {
    const TKRVFieldDef& f = fieldDefs.GetItem(i);
    if (IsAutoincType(f.DeclaredType())) counters_[static_cast<size_t>(i)] = f.AutoincInitialValue();
  }
}

int64_t TKRVAutoincCounters::Counter(int fieldNo) const {
  if (fieldNo < 0 || fieldNo >= Count()) throw KRVError(30403, fieldNo);
  return counters_[static_cast<size_t>(fieldNo)];
}

void TKRVAutoincCounters::SetCounter(int fieldNo, int64_t value) {
  if (fieldNo < 0 || fieldNo >= Count()) throw KRVError(30403, fieldNo);
  counters_[static_cast<size_t>(fieldNo)] = value;
}

void TKRVAutoincCounters::CheckFieldNo(int fieldNo, const TKRVFieldDefs& fieldDefs) const {
  if (fieldNo < 0 || fieldNo >= fieldDefs.Count()) throw KRVError(30402, fieldNo);
  if (fieldNo >= Count()) throw KRVError(30403, fieldNo);
}

int64_t TKRVAutoincCounters::GetNextAutoincValue(int fieldNo, const TKRVFieldDefs& fieldDefs) {
  CheckFieldNo(fieldNo, fieldDefs);
  const TKRVFieldDef& f = fieldDefs.GetItem(fieldNo);
  int64_t& counter = counters_[static_cast<size_t>(fieldNo)];
  const int64_t increment = f.AutoincIncrement() == 0 ? 1 : f.AutoincIncrement();
  int64_t next = 0;
  const bool overflow = __builtin_add_overflow(counter, increment, &next);
  if (overflow || next > EffectiveMaxValue(f)) {
    if (!f.AutoincCycled()) throw KRVError(20160, f.Name());
    next = f.AutoincMinValue();
  }
  counter = next;
  return next;
}

int64_t TKRVAutoincCounters::TakeNextAutoincValue(TKRVBaseSession* session, int fieldNo,
                                                  const TKRVFieldDefs& fieldDefs) {
  const int64_t value = GetNextAutoincValue(fieldNo, fieldDefs);
  if (session) {
    const TKRVFieldDef& f = fieldDefs.GetItem(fieldNo);
    session->SetSequenceLastValue(f.ObjectID(), f.Name(), value);
  }
  return value;
}

void TKRVAutoincCounters::AssignAutoincValues(TKRVBaseSession* session, const TKRVFieldDefs& fieldDefs,
                                              uint8_t* record) {
  for (int i = 0; i < fieldDefs.Count(); ++i) {
    const TKRVFieldDef& f = fieldDefs.GetItem(i);
    if (!IsAutoincType(f.DeclaredType())) continue;
    uint8_t* slot = record + f.MemoryOffset();
    if (IsFieldNull(record, i)) {
      StoreIntegerValue(slot, f.StorageType(), static_cast<uint64_t>(TakeNextAutoincValue(session, i, fieldDefs)));
      SetFieldNull(record, i, false);
      continue;
    }
    CheckFieldNo(i, fieldDefs);
    const int64_t value = LoadIntegerValue(slot, f.StorageType());
    if (value > counters_[static_cast<size_t>(i)]) {
      counters_[static_cast<size_t>(i)] = value;
      if (session) session->SetSequenceLastValue(f.ObjectID(), f.Name(), value);
    }
  }
}

int64_t TKRVAutoincCounters::GetLastAutoincValue(const TKRVBaseSession& session, int fieldNo,
                                                 const TKRVFieldDefs& fieldDefs) const {
  CheckFieldNo(fieldNo, fieldDefs);
  const TKRVFieldDef& f = fieldDefs.GetItem(fieldNo);
  int64_t value = 0;
  if (session.FindSequenceLastValue(f.ObjectID(), f.Name(), value)) return value;
  if (session.MultiUser()) throw KRVError(30012, f.Name());
  return IsAutoincType(f.DeclaredType()) ? counters_[static_cast<size_t>(fieldNo)] : 0;
}

void TKRVAutoincCounters::SaveToStream(TKRVStream& stream) const {
  stream.WriteItemCount(counters_.size());
  for (int64_t counter : counters_) stream.WriteInt64(counter);
}

void TKRVAutoincCounters::LoadFromStream(TKRVStream& stream) {
  const int32_t count = stream.ReadItemCount(8);
  std::vector<int64_t> counters(static_cast<size_t>(count));
  for (int64_t& counter : counters) counter = stream.ReadInt64();
  counters_ = std::move(counters);
}

}  // namespace korvel
