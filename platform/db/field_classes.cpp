/*
 * Makes the field object for a field type. Most types map one to one onto a class constructed with
 * `owner`. Fixed-char and formatted-memo types reuse the string and memo classes with a flag or
 * blob type set afterwards. The four generic BLOB types share TBlobField, which keeps the type
 * given. `name` is used only in the error raised for a type with no case.
 */
#include "platform/db/field_classes.h"

#include "platform/db/db_errors.h"

namespace platform {

TField* CreateFieldOfType(TComponent* owner, TFieldType type, std::string_view name) {
  switch (type) {
    case ftString: return new TStringField(owner);
    case ftFixedChar: {
      auto* field = new TStringField(owner);
      field->SetFixedChar(true);
      return field;
    }
    case ftGuid: return new TGuidField(owner);
    case ftWideString: return new TWideStringField(owner);
    case ftSmallint: return new TSmallintField(owner);
    case ftInteger: return new TIntegerField(owner);
    case ftWord: return new TWordField(owner);
    case ftAutoInc: return new TAutoIncField(owner);
    case ftLargeint: return new TLargeintField(owner);
    case ftFloat: return new TFloatField(owner);
    case ftCurrency: return new TCurrencyField(owner);
    case ftBCD: return new TBCDField(owner);
    case ftBoolean: return new TBooleanField(owner);
    case ftDate: return new TDateField(owner);
    case ftTime: return new TTimeField(owner);
    case ftDateTime: return new TDateTimeField(owner);
    case ftTimeStamp: return new TSQLTimeStampField(owner);
    case ftBytes: return new TBytesField(owner);
    case ftVarBytes: return new TVarBytesField(owner);
    case ftMemo: return new TMemoField(owner);
    case ftFmtMemo: {
      auto* field = new TMemoField(owner);
      field->SetBlobType(ftFmtMemo);
      return field;
    }
    case ftGraphic: return new TGraphicField(owner);
    case ftBlob:
    case ftParadoxOle:
    case ftDBaseOle:
    case ftTypedBinary: return new TBlobField(owner, type);
    // DatabaseErrorFmt never returns, so no value follows the switch.
    default: DatabaseErrorFmt(texts::kUnknownFieldType, {name});
  }
}

}  // namespace platform
