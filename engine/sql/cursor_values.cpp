/*
 * Moves whole field values between a local cursor's current record buffer and engine variants.
 * Slot fields go through the cursor's own field accessors, and BLOB fields through a stream that
 * is opened on the field and closed again before the function returns.
 */
#include "engine/sql/cursor_values.h"

#include <string>

#include "engine/access/local_cursor.h"
#include "engine/common/exception.h"
#include "engine/core/record_layout.h"

namespace korvel {

void ReadCursorValue(TKRVLocalCursor& cursor, int field, TKRVVariant& value) {
  const TKRVStorageType type = cursor.TableFieldDefs().GetItem(field).StorageType();
  if (!IsBlobType(type)) {
    cursor.GetFieldValue(value, field, true);
    return;
  }
  // The value is cleared to the field's type first, so a NULL field, or a stream that cannot be
  // opened, leaves a NULL value of that type.
  value.Clear(type);
  if (IsFieldNull(cursor.RecordBuffer(), field)) return;
  TKRVStream* stream = cursor.OpenBlob(field, TKRVDatasetEditState::Browse, bmRead);
  if (stream == nullptr) return;
  // The whole BLOB is read at once into a buffer of the stream's size; an empty BLOB gets no read
  // and a value of zero bytes.
  std::string bytes(static_cast<size_t>(stream->Size()), '\0');
  const int64_t read = bytes.empty() ? 0 : stream->Read(bytes.data(), static_cast<int64_t>(bytes.size()));
  cursor.CloseBlob(field);
  value.SetData(bytes.data(), static_cast<int32_t>(read), type, true);
}

void WriteCursorValue(TKRVLocalCursor& cursor, int field, TKRVVariant& value) {
  const TKRVStorageType type = cursor.TableFieldDefs().GetItem(field).StorageType();
  if (!IsBlobType(type)) {
    cursor.SetFieldValue(value, field, cursor.RecordBuffer(), true);
    return;
  }
  if (value.IsNull()) return;
  // Code page text becomes the BLOB's bytes without its terminator.
  const bool text = value.DataType() == stString || value.DataType() == stFixedChar;
  // Only non-text values are converted; text keeps its own type and is written by its string
  // length.
  if (!text) value.ConvertTo(type);
  TKRVStream* stream = cursor.OpenBlob(field, TKRVDatasetEditState::Insert, bmWrite);
  if (stream == nullptr) throw KRVError(40624, cursor.TableName());
  stream->Write(value.Data(), text ? value.StringLength() : value.DataSize());
  cursor.CloseBlob(field);
}

}  // namespace korvel
