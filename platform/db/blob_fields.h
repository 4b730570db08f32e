// BLOB fields: TBlobField (ftBlob and the other binary kinds), TMemoField (ftMemo, or
// ftFmtMemo for rich text) and TGraphicField (ftGraphic). Their data never passes through
// a native buffer: every read and write goes through the dataset's CreateBlobStream for the
// current record, and freeing the stream ends the access (a write stream then stores the
// data and reports the field change).
//
// AsString and the varString variant are the stored bytes, unchanged (a memo's rich text is
// 7-bit RTF; a plain memo holds code page 1254 text). Storing an empty value, or Clear,
// leaves the field empty, which the datasets keep as NULL. The display text names the kind,
// in capitals when there is data: "(MEMO)" or "(Memo)"; the edit text of a memo is its data.
// Modified is set by every write through the field and cleared by SetModified(false).
#pragma once

#include <cstdint>
#include <memory>

#include "engine/common/stream.h"
#include "platform/db/field.h"

namespace platform {

class TBlobField : public TField {
 public:
  explicit TBlobField(TComponent* owner = nullptr, TFieldType dataType = ftBlob);

  bool IsBlob() const override { return true; }
  TFieldType BlobType() const noexcept { return DataType(); }
  void SetBlobType(TFieldType type);
  bool Modified() const noexcept { return modified_; }
  void SetModified(bool modified) noexcept { modified_ = modified; }
  int64_t BlobSize() const;

  // Replaces the data by the whole of `source`.
  void LoadFromStream(korvel::TKRVStream& source);
  // Writes the data at the position of `destination`.
  void SaveToStream(korvel::TKRVStream& destination) const;
  void Clear() override;

 protected:
  std::string GetAsString() const override;
  void SetAsStringValue(std::string_view bytes) override;
  Variant GetAsVariant() const override { return Variant::FromString(AsString()); }
  void SetVariantValue(const Variant& value) override;
  void GetText(std::string& text, bool displayText) const override;

 private:
  std::unique_ptr<korvel::TKRVStream> OpenStream(TBlobStreamMode mode) const;

  bool modified_ = false;
};

class TMemoField : public TBlobField {
 public:
  explicit TMemoField(TComponent* owner = nullptr) : TBlobField(owner, ftMemo) {}
};

class TGraphicField : public TBlobField {
 public:
  explicit TGraphicField(TComponent* owner = nullptr) : TBlobField(owner, ftGraphic) {}
};

}  // namespace platform
