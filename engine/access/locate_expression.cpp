/*
 * Builds a record-level search condition from located field numbers, values and one operator. The
 * constructor converts each value to its field's storage type and writes it into key_, a record
 * image in which every other field is NULL. Matches walks the located fields in order and fails at
 * the first one that does not satisfy the operator. OfferConditions hands the table a key
 * condition on key_ covering the leading index columns it can serve. Both methods read values_ at
 * the same positions as fieldNos_.
 */
#include "engine/access/locate_expression.h"

#include <algorithm>

#include "engine/core/index_def.h"
#include "engine/core/record_layout.h"
#include "platform/text/case_mapping.h"

namespace korvel {

TKRVLocateExpression::TKRVLocateExpression(const TKRVFieldDefs& tableFields, std::vector<int> fieldNos,
                                           std::vector<TKRVVariant> values, int op, bool caseInsensitive,
                                           bool partialKey)
    : fields_(tableFields),
      fieldNos_(std::move(fieldNos)),
      values_(std::move(values)),
      op_(op),
      caseInsensitive_(caseInsensitive),
      partialKey_(partialKey),
      key_(static_cast<size_t>(std::max(tableFields.MemoryRecordSize(), 1))) {
  // Keeps values_ at one entry per located field, so that position k always pairs fieldNos_[k]
  // with values_[k]; surplus values are dropped.
  values_.resize(fieldNos_.size());
  // The key starts with every field NULL, so fields that are not located stay NULL in the key
  // record.
  for (int i = 0; i < tableFields.Count(); ++i) SetFieldNull(key_.data(), i, true);
  for (size_t k = 0; k < fieldNos_.size(); ++k) {
    const TKRVFieldDef& f = fields_.GetItem(fieldNos_[k]);
    // A BLOB field matches nothing: its slot holds a handle, not the value.
    if (IsBlobType(f.StorageType())) continue;
    values_[k].ConvertTo(f.StorageType());
    // The store gets a copy, so values_[k] stays as converted for Matches, whatever the store does
    // with its argument.
    TKRVVariant copy(values_[k]);
    StoreFieldValue(f, fieldNos_[k], copy, key_.data());
  }
}

bool TKRVLocateExpression::Matches(const uint8_t* record) {
  for (size_t k = 0; k < fieldNos_.size(); ++k) {
    const int fieldNo = fieldNos_[k];
    const TKRVFieldDef& f = fields_.GetItem(fieldNo);
    const TKRVVariant& want = values_[k];
    if (IsFieldNull(record, fieldNo) || want.IsNull()) {
      // NULL equals only NULL; it satisfies no ordering.
      const bool bothNull = IsFieldNull(record, fieldNo) && want.IsNull();
      // With sopEqual, a pair where both are NULL moves on to the next field and any other pair
      // fails; with any other operator, a NULL on either side fails.
      if (op_ == sopEqual ? !bothNull : true) return false;
      continue;
    }
    if (IsBlobType(f.StorageType())) return false;
    const TKRVValueRef have{record + f.MemoryOffset(), f.MemorySize(), f.StorageType(), false};
    const bool text = IsStringType(f.StorageType());
    // A partial text key compares only as many characters as the wanted text has, so "Ab" matches
    // "Abc"; -1 compares whole values.
    const int32_t length = partialKey_ && text ? want.StringLength() : -1;
    const int sign = CompareValuesSign(have, want.Ref(), caseInsensitive_ && text, length);
    if (!SatisfiesOperator(sign, op_)) return false;
  }
  return true;
}

int TKRVLocateExpression::LocatedField(const TKRVIndexColumn& column) const {
  for (size_t k = 0; k < fieldNos_.size(); ++k)
    if (platform::SameIdentifier(fields_.GetItem(fieldNos_[k]).Name(), column.FieldName)) return static_cast<int>(k);
  return -1;
}

void TKRVLocateExpression::OfferConditions(TKRVScanSearchConditionArray& array, const TKRVIndexDef& index,
                                           int32_t) {
  // The index's leading columns that are located fields and whose order the comparison can
  // follow: a case-insensitive search needs case-insensitive columns, a NULL value or a
  // BLOB none, a partial string key ends the run.
  int32_t columns = 0;
  bool partial = false;
  for (int c = 0; c < index.ColumnCount() && !partial; ++c) {
    const int k = LocatedField(index.Column(c));
    if (k < 0 || values_[static_cast<size_t>(k)].IsNull()) break;
    const TKRVFieldDef& f = fields_.GetItem(fieldNos_[static_cast<size_t>(k)]);
    if (IsBlobType(f.StorageType())) break;
    const bool text = IsStringType(f.StorageType());
    if (text && caseInsensitive_ && !index.Column(c).CaseInsensitive) break;
    partial = text && partialKey_;
    ++columns;
    // Only an equality extends over several columns.
    if (op_ != sopEqual) break;
  }
  // With no usable leading column no condition is offered, and the table falls back to testing
  // every record.
  if (columns == 0) return;
  auto condition = std::make_unique<TKRVScanSearchCondition>(op_, key_.data(), columns, partial, index.ObjectID());
  // The key size is the whole record image, not only the located columns.
  condition->KeySize = static_cast<int32_t>(key_.size());
  array.Add(std::move(condition));
}

}  // namespace korvel
