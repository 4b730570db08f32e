/*
 * Compiles a filter text into a search expression. CompileFilter converts the UTF-8 text to the
 * engine's code page, and TKRVSQLFilterExpression parses it once against a TKRVCursorRecordRows
 * over the cursor. Each Matches call points that row source at one record and evaluates the
 * expression, which then reads its columns from that record through ColumnValue.
 */
#include "engine/sql/sql_filter_compiler.h"

#include <cstdio>
#include <string>
#include <vector>

#include "engine/access/local_cursor.h"
#include "engine/common/exception.h"
#include "engine/core/field_blob_stream.h"
#include "engine/core/record_layout.h"
#include "engine/core/table_data.h"
#include "engine/sql/expression.h"
#include "engine/sql/row_source.h"
#include "platform/text/code_page_1254.h"

namespace korvel {
namespace {

// The visible fields of a cursor over one in-memory record of its table at a time.
class TKRVCursorRecordRows : public TKRVExprRowSource {
 public:
  // blobValues_ holds one buffer per visible field, indexed by column, so a BLOB value's bytes
  // stay valid until the same column is read again.
  explicit TKRVCursorRecordRows(TKRVCursor& cursor)
      : cursor_(cursor), blobValues_(static_cast<size_t>(cursor.FieldDefs().Count())) {}

  void SetRecord(const uint8_t* record) noexcept { record_ = record; }

  const TKRVFieldDefs& ColumnDefs() const override { return cursor_.FieldDefs(); }

  bool ColumnHasQualifier(int, std::string_view) const override { return false; }

  TKRVValueRef ColumnValue(int column) override {
    // The column index counts visible fields; TableFieldNo maps it to the table field whose
    // offset, size and null flag the record uses.
    const int fieldNo = cursor_.FieldDefs().GetItem(column).TableFieldNo();
    const TKRVFieldDef& field = cursor_.TableFieldDefs().GetItem(fieldNo);
    const bool isNull = IsFieldNull(record_, fieldNo);
    // Non-BLOB and null values point straight into the record's bytes, so the reference is only
    // valid while that record is current.
    if (!IsBlobType(field.StorageType()) || isNull) {
      return TKRVValueRef{record_ + field.MemoryOffset(), field.MemorySize(), field.StorageType(), isNull};
    }
    std::string& value = blobValues_[static_cast<size_t>(column)];
    ReadBlob(fieldNo, field, value);
    return TKRVValueRef{value.data(), static_cast<int32_t>(value.size()), field.StorageType(), false};
  }

 private:
  // The uncompressed value of BLOB field `fieldNo` of the current record.
  void ReadBlob(int fieldNo, const TKRVFieldDef& field, std::string& value) {
    auto* tableCursor = dynamic_cast<TKRVLocalCursor*>(&cursor_);
    TKRVTableData* table = tableCursor != nullptr ? tableCursor->Table() : nullptr;
    // BLOB data is fetched only through a local cursor's table; any other cursor, or one without a
    // table, raises 40615 with the field name.
    if (table == nullptr) throw KRVError(40615, field.Name());
    TKRVBlobData stored = table->GetBlobData(*tableCursor, fieldNo, record_);
    try {
      TKRVFieldBlobStream stream(fieldNo, field, false, &stored.Header, stored.Data.data());
      value.resize(static_cast<size_t>(stream.Size()));
      stream.Seek(0, TKRVSeekOrigin::Beginning);
      if (stream.Read(value.data(), static_cast<int64_t>(value.size())) != static_cast<int64_t>(value.size())) {
        throw KRVError(40615, field.Name());
      }
    } catch (...) {
      table->ReleaseBlobData(*tableCursor, fieldNo, stored);
      throw;
    }
    table->ReleaseBlobData(*tableCursor, fieldNo, stored);
  }

  TKRVCursor& cursor_;
  const uint8_t* record_ = nullptr;
  std::vector<std::string> blobValues_;
};

class TKRVSQLFilterExpression : public ISearchExpression {
 public:
  TKRVSQLFilterExpression(TKRVCursor& cursor, std::string_view text, bool caseInsensitive, bool partialCompare)
      : rows_(cursor) {
    expression_.ParseFilter(rows_, text, partialCompare, caseInsensitive);
  }

  bool Matches(const uint8_t* record) override {
    rows_.SetRecord(record);
    return expression_.IsTrue();
  }

 private:
  // rows_ is declared before expression_, so it is destroyed after the expression that was parsed
  // against it.
  TKRVCursorRecordRows rows_;
  TKRVExpression expression_;
};

}  // namespace

std::unique_ptr<ISearchExpression> TKRVSQLFilterCompiler::CompileFilter(std::string_view text, TKRVCursor& cursor,
                                                                        bool caseInsensitive, bool partialCompare) {
  std::string converted;
  char32_t unmappable = 0;
  if (!platform::TryUtf8ToCp1254(text, converted, &unmappable)) {
    char codePoint[16];
    // The unmappable character is reported with at least four hex digits, e.g. 0x65E5 as "U+65E5"
    // and 0x1F600 as "U+1F600".
    std::snprintf(codePoint, sizeof codePoint, "U+%04X", static_cast<unsigned>(unmappable));
    throw KRVError(40614, codePoint);
  }
  return std::make_unique<TKRVSQLFilterExpression>(cursor, converted, caseInsensitive, partialCompare);
}

}  // namespace korvel
