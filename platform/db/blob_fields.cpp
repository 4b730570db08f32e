/*
 * TBlobField reads and writes its value only through a stream its dataset creates for each call:
 * reads use bmRead streams, writes use bmWrite ones, and every write path sets modified_. A null
 * field reads as empty or size 0 without opening a stream.
 */
#include "platform/db/blob_fields.h"

#include "platform/db/data_set.h"
#include "platform/db/db_errors.h"
#include "platform/db/text_boundary.h"
#include "platform/db/variant_text.h"
#include "platform/text/unicode_text.h"

namespace platform {

TBlobField::TBlobField(TComponent* owner, TFieldType dataType) : TField(owner, dataType) {}

void TBlobField::SetBlobType(TFieldType type) {
  CheckInactive();
  SetDataType(type);
}

// Raises a database error when the field has no dataset or the dataset gives no stream, so callers
// always get a stream back; the const_cast is needed because CreateBlobStream takes a non-const
// field.
std::unique_ptr<korvel::TKRVStream> TBlobField::OpenStream(TBlobStreamMode mode) const {
  if (!DataSet()) DatabaseErrorFmt(texts::kFieldHasNoDataSet, {DisplayName()});
  auto stream = DataSet()->CreateBlobStream(const_cast<TBlobField*>(this), mode);
  if (!stream) DatabaseErrorFmt(texts::kNoBlobStreams, {DisplayName()}, DataSet());
  return stream;
}

int64_t TBlobField::BlobSize() const { return IsNull() ? 0 : OpenStream(bmRead)->Size(); }

std::string TBlobField::GetAsString() const {
  if (IsNull()) return {};
  auto stream = OpenStream(bmRead);
  // Sized from the stream first, then rewound, so ReadBuffer fills exactly that many bytes.
  std::string bytes(static_cast<size_t>(stream->Size()), '\0');
  stream->SetPosition(0);
  stream->ReadBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  return bytes;
}

void TBlobField::SetAsStringValue(std::string_view bytes) {
  auto stream = OpenStream(bmWrite);
  stream->WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  modified_ = true;
}

void TBlobField::Clear() {
  // A write stream starts empty; freeing it at once leaves the field empty.
  OpenStream(bmWrite).reset();
  modified_ = true;
}

void TBlobField::LoadFromStream(korvel::TKRVStream& source) {
  auto stream = OpenStream(bmWrite);
  stream->LoadFromStream(source);
  modified_ = true;
}

void TBlobField::SaveToStream(korvel::TKRVStream& destination) const {
  if (IsNull()) return;
  OpenStream(bmRead)->SaveToStream(destination);
}

void TBlobField::SetVariantValue(const Variant& value) {
  switch (value.VarType()) {
    case varString: SetAsString(value.StringValue()); break;
    case varOleStr:
      // OLE strings are UTF-16, so they are turned into UTF-8 and then passed through ToEngineText
      // with the field's display name and dataset.
      SetAsString(ToEngineText(Utf16ToUtf8(value.OleStrValue()), "Field", DisplayName(), DataSet()));
      break;
    // Any other variant becomes text using the field's Format.
    default: SetAsString(VarToStr(value, Format())); break;
  }
}

// Memo and formatted memo fields give their content as edit text; display text and every other
// blob type give the type name in parentheses, so a name Blob shows as (BLOB) with data and (Blob)
// when null.
void TBlobField::GetText(std::string& text, bool displayText) const {
  const bool memo = BlobType() == ftMemo || BlobType() == ftFmtMemo;
  if (memo && !displayText) {
    text = GetAsString();
    return;
  }
  std::string name(FieldTypeName(BlobType()));
  // Only ASCII a to z are upper-cased.
  if (!IsNull())
    for (char& c : name)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  text = '(' + name + ')';
}

}  // namespace platform
