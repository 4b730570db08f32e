// Whole field values of a local cursor's record buffer as engine values, BLOB fields
// included: the statements read table rows and write result rows through these.
#pragma once

namespace korvel {

class TKRVLocalCursor;
class TKRVVariant;

// Field `field` (of the table list) of the cursor's current row: a copy of the slot, or for
// a BLOB field its whole data of the field's storage type (NULL when NULL or empty).
void ReadCursorValue(TKRVLocalCursor& cursor, int field, TKRVVariant& value);
// Writes `value` into field `field` of the cursor's record buffer before an insert: a slot
// value converted to the field's type, a BLOB value (converted to the field's type, so text
// loses its terminator) through the cursor's BLOB stream.
void WriteCursorValue(TKRVLocalCursor& cursor, int field, TKRVVariant& value);

}  // namespace korvel
