#include "engine/core/field_manager.h"

#include "engine/core/record_layout.h"
#include "engine/core/session.h"

namespace korvel {

void TKRVBaseFieldManager::SetFieldDefs(const TKRVFieldDefs& fieldDefs) {
  TKRVFieldDefs copy;
  copy.Assign(fieldDefs);
  copy.ComputeOffsets();
  TKRVAutoincCounters counters;
  counters.Reset(copy);
  FFieldDefs.Assign(copy);
  FFieldDefs.ComputeOffsets();
  FAutoincCounters = std::move(counters);
}

bool TKRVBaseFieldManager::HasBlobFields() const noexcept {
  for (int i = 0; i < FFieldDefs.Count(); ++i)
    if (IsBlobType(FFieldDefs.GetItem(i).StorageType())) return true;
  return false;
}

int64_t TKRVBaseFieldManager::GetNextAutoincValue(int fieldNo) {
  return FAutoincCounters.GetNextAutoincValue(fieldNo, FFieldDefs);
}

void TKRVBaseFieldManager::ApplyDefaults(TKRVBaseSession*, uint8_t* recordBuffer) {
  for (int i = 0; i < FFieldDefs.Count(); ++i) {
    const TKRVFieldDef& f = FFieldDefs.GetItem(i);
    if (f.DefaultValue().IsNull() || IsBlobType(f.StorageType())) continue;
    TKRVVariant value;
    if (IDefaultExpression* expression = f.DefaultExpression())
      expression->Evaluate(value);
    else
      value.Assign(f.DefaultValue());
    if (value.IsString() && value.StringLength() == 0) continue;
    StoreFieldValue(f, i, value, recordBuffer);
  }
}

void TKRVBaseFieldManager::AssignAutoincValues(TKRVBaseSession* session, uint8_t* recordBuffer) {
  FAutoincCounters.AssignAutoincValues(session, FFieldDefs, recordBuffer);
}

int64_t TKRVBaseFieldManager::TakeNextAutoincValue(TKRVBaseSession* session, int fieldNo) {
  return FAutoincCounters.TakeNextAutoincValue(session, fieldNo, FFieldDefs);
}

int64_t TKRVBaseFieldManager::GetLastAutoincValue(const TKRVBaseSession& session, int fieldNo) {
  return FAutoincCounters.GetLastAutoincValue(session, fieldNo, FFieldDefs);
}

void TKRVBaseFieldManager::SaveToStream(TKRVStream& stream) const {
  FFieldDefs.SaveToStream(stream);
  FAutoincCounters.SaveToStream(stream);
}

void TKRVBaseFieldManager::LoadFromStream(TKRVStream& stream) {
  TKRVFieldDefs defs;
  defs.LoadFromStream(stream);
  TKRVAutoincCounters counters;
  counters.LoadFromStream(stream);
  FFieldDefs.Assign(defs);
  FFieldDefs.ComputeOffsets();
  FAutoincCounters = std::move(counters);
}

}  // namespace korvel
