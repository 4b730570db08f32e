// VectorDataSetFixture: a TEST FIXTURE for the framework's own tests, not a production
// dataset. It keeps its rows in a vector in memory and implements the descendant side of
// TDataSet as plainly as possible, so that the tests exercise the base class: the ring,
// the states, the events and the order of the virtual calls (which it records in Calls
// when Trace is on).
//
// Record buffer: per column a "has a value" byte and the native value (field.h; a BLOB
// column holds an index into the fixture's BLOB store), then the 4-byte row id (the
// bookmark), the bookmark flag byte and the calculated area. New rows are appended at the
// end, as a heap table appends them. An empty text stores NULL, as the engine does.
#pragma once

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/common/memory_stream.h"
#include "platform/db/application_exception.h"
#include "platform/db/data_set.h"
#include "platform/db/data_source.h"
#include "platform/db/db_errors.h"
#include "platform/db/field.h"
#include "platform/db/master_data_link.h"
#include "platform/db/names.h"
#include "platform/db/variant_text.h"
#include "platform/text/code_page_1254.h"
#include "platform/text/unicode_text.h"

namespace platform::fixture {

// One column the fixture exposes; InternalInitFieldDefs turns each into a field def, and for
// string columns size is the text length that sets the slot width in SlotSize.
struct FixtureColumn {
  std::string name;
  TFieldType type;
  int size = 0;
  bool required = false;
};

// The base class drives this through the overrides below. cursor_ is the rows_ index the next
// GetRecord moves from: -1 before the first row, RowCount() after the last.
class VectorDataSetFixture : public TDataSet {
 public:
  // Lays the columns out back to back, each one has-value byte plus its SlotSize, so recordSize_
  // is their sum; e.g. an ftString of size 10 then an ftInteger gives offsets 0 and 12 and
  // recordSize_ 17.
  explicit VectorDataSetFixture(std::vector<FixtureColumn> columns, TComponent* owner = nullptr)
      : TDataSet(owner), columns_(std::move(columns)), masterLink_(this) {
    int offset = 0;
    for (const FixtureColumn& c : columns_) {
      offsets_.push_back(offset);
      offset += 1 + SlotSize(c);
    }
    recordSize_ = offset;
    // Either master event recomputes the detail range from the master's current values and moves
    // this dataset to its first row.
    masterLink_.OnMasterChange = [this](TObject*) { MasterChanged(true); };
    masterLink_.OnMasterDisable = [this](TObject*) { MasterChanged(false); };
  }
  // Called in the derived destructor, so the dataset is closed before columns_, rows_ and the
  // master link are destroyed.
  ~VectorDataSetFixture() override { CloseForDestruction(); }

  // ---- Set-up and inspection by the tests.
  bool Trace = false;
  // Names of the virtual calls in the order the base class made them, appended by Note only while
  // Trace is true.
  std::vector<std::string> Calls;
  // When true, posts, appended records and deletes raise kDataSetReadOnly, and GetCanModify
  // reports false.
  bool ReadOnlyTable = false;
  // Record buffers allocated and not yet freed, so a test can check that every AllocRecordBuffer
  // met a FreeRecordBuffer.
  int LiveBuffers = 0;

  // Appends a row; values by column, Empty or Null for NULL; text as UTF-8.
  void AddRow(const std::vector<Variant>& values) {
    // The row gets the next id as its bookmark and an all-zero record, so every column left out of
    // values, or given Empty or Null, stays NULL; values beyond the column count are ignored.
    Row row{nextId_++, std::vector<uint8_t>(static_cast<size_t>(recordSize_), 0)};
    for (size_t i = 0; i < columns_.size() && i < values.size(); ++i) StoreValue(i, values[i], row.data.data());
    rows_.push_back(std::move(row));
  }
  int RowCount() const { return static_cast<int>(rows_.size()); }
  // The stored text of a string column of row `index` ("<null>" when NULL).
  std::string RowText(int index, std::string_view column) const {
    // An unknown column name raises kFieldNotFound.
    const size_t c = ColumnIndex(column);
    const uint8_t* slot = rows_.at(static_cast<size_t>(index)).data.data() + offsets_[c];
    if (!slot[0]) return "<null>";
    // A BLOB slot holds an index into blobs_, whose bytes are returned as stored, without code
    // page conversion.
    if (IsBlobType(columns_[c].type)) return blobs_[static_cast<size_t>(Load<int32_t>(slot + 1))];
    // The text slot is read as a zero-terminated code page 1254 string and converted to UTF-8.
    return Cp1254ToUtf8(reinterpret_cast<const char*>(slot + 1));
  }

  void SetMasterSource(TDataSource* source) {
    // Refuses a source that IsLinkedTo reports as already linked to this dataset, so master and
    // detail cannot drive each other in a loop.
    if (source && IsLinkedTo(source)) DatabaseError(texts::kCircularDataLink, this);
    masterLink_.SetDataSource(source);
  }
  // The master's fields and the detail's fields they select, in pairs.
  void SetMasterFields(std::string masterFields, std::string detailFields) {
    // detailFields_ is set first, so if setting the link's field names fires OnMasterChange,
    // SetRange already reads the new detail fields.
    detailFields_ = std::move(detailFields);
    masterLink_.SetFieldNames(std::move(masterFields));
  }
  TDataSource* GetDataSource() const override { return masterLink_.DataSource(); }

  // ---- TDataSet.
  bool GetFieldData(TField* field, void* buffer) override {
    uint8_t* record = ActiveRecordBuffer();
    // With no active record there is no data to read.
    if (!record) return false;
    // Calculated and lookup fields live in the calculated area that follows the bookmark bytes.
    if (field->FieldKind() != fkData) return ReadCalcField(record + CalcFieldsOffset(), *field, buffer);
    // FieldNo is 1-based, and fields are numbered in column order, so it indexes columns_ and
    // offsets_ after subtracting one.
    const size_t c = static_cast<size_t>(field->FieldNo() - 1);
    const uint8_t* slot = record + offsets_[c];
    // A cleared has-value byte is NULL, and the buffer is left untouched.
    if (!slot[0]) return false;
    // A null buffer only asks whether there is a value; BLOB bytes are not in the slot and come
    // through CreateBlobStream instead.
    if (buffer && !IsBlobType(columns_[c].type)) std::memcpy(buffer, slot + 1, static_cast<size_t>(field->DataSize()));
    return true;
  }

  void SetFieldData(TField* field, const void* buffer) override {
    // Writing is refused unless the dataset is in a write state.
    if (!IsWriteMode(State())) DatabaseError(texts::kNotEditing, this);
    uint8_t* record = ActiveRecordBuffer();
    // Validation runs before any byte of the record changes.
    field->Validate(buffer);
    if (field->FieldKind() != fkData) {
      WriteCalcField(record + CalcFieldsOffset(), *field, buffer);
    } else {
      const size_t c = static_cast<size_t>(field->FieldNo() - 1);
      uint8_t* slot = record + offsets_[c];
      const bool isText = columns_[c].type == ftString || columns_[c].type == ftFixedChar;
      // A null buffer, or a text whose first byte is zero, clears the has-value byte, which is how
      // an empty text ends up stored as NULL.
      const bool empty = !buffer || (isText && static_cast<const char*>(buffer)[0] == 0);
      slot[0] = empty ? 0 : 1;
      // The whole slot is zeroed first, so a shorter text leaves no bytes of the older value after
      // its terminator.
      std::memset(slot + 1, 0, static_cast<size_t>(SlotSize(columns_[c])));
      if (!empty && !IsBlobType(columns_[c].type))
        std::memcpy(slot + 1, buffer, static_cast<size_t>(field->DataSize()));
    }
    FieldChanged(field);
  }

  std::unique_ptr<korvel::TKRVStream> CreateBlobStream(TField* field, TBlobStreamMode mode) override {
    // Reading is allowed in any state; writing or other modes need dsEdit or dsInsert.
    if (mode != bmRead && State() != dsEdit && State() != dsInsert) DatabaseError(texts::kNotEditing, this);
    // The stream keeps the active record buffer and writes its contents back into that buffer's
    // slot when it is destroyed.
    return std::make_unique<BlobStream>(this, field, mode, ActiveRecordBuffer());
  }

  bool Locate(std::string_view keyFields, const std::vector<Variant>& keyValues, TLocateOptions options) override {
    CheckBrowseMode();
    // Search gives the first visible row that matches, or -1; on -1 nothing scrolls and no scroll
    // events fire.
    const int index = Search(keyFields, keyValues, options);
    if (index < 0) return false;
    DoBeforeScroll();
    // cursor_ is set before Resync so that the found row is the one the base class reloads around.
    cursor_ = index;
    Resync(rmExact | rmCenter);
    DoAfterScroll();
    return true;
  }

  Variant Lookup(std::string_view keyFields, const std::vector<Variant>& keyValues,
                 std::string_view resultFields) override {
    // Lookup matches exactly and reads through WithRow, so cursor_ and the active record are left
    // as they were. Only the first result field is read, and no match gives Empty.
    const int index = Search(keyFields, keyValues, 0);
    if (index < 0) return Variant();
    Variant result;
    WithRow(static_cast<size_t>(index), [&] { result = GetFieldList(resultFields).at(0)->AsVariant(); });
    return result;
  }

  bool BookmarkValid(const TBookmark& bookmark) override {
    // A bookmark is the 4-byte row id; it stays valid only while a row with that id is still in
    // rows_, so bookmarks of deleted rows fail.
    return bookmark.size() == 4 && IndexOfId(Load<int32_t>(bookmark.data())) >= 0;
  }

  int CompareBookmarks(const TBookmark& a, const TBookmark& b) override {
    // Empty bookmarks are left to the base class's ordering.
    if (a.empty() || b.empty()) return TDataSet::CompareBookmarks(a, b);
    const int ia = IndexOfId(Load<int32_t>(a.data()));
    const int ib = IndexOfId(Load<int32_t>(b.data()));
    // Order follows position in rows_, which is insertion order because new rows are only ever
    // appended.
    return ia < ib ? -1 : (ia > ib ? 1 : 0);
  }

 protected:
  uint8_t* AllocRecordBuffer() override {
    ++LiveBuffers;
    // Layout: recordSize_ column bytes, the 4-byte row id, one flag byte, then the calculated
    // area. The trailing () zero-fills it, so a fresh buffer has every column NULL.
    return new uint8_t[static_cast<size_t>(recordSize_ + 5 + CalcFieldsSize())]();
  }
  void FreeRecordBuffer(uint8_t*& buffer) override {
    --LiveBuffers;
    delete[] buffer;
    buffer = nullptr;
  }
  void GetBookmarkData(const uint8_t* buffer, void* data) const override {
    // The bookmark is the row id stored right after the column area.
    std::memcpy(data, buffer + recordSize_, 4);
  }
  void SetBookmarkData(uint8_t* buffer, const void* data) override { std::memcpy(buffer + recordSize_, data, 4); }
  TBookmarkFlag GetBookmarkFlag(const uint8_t* buffer) const override {
    // The flag byte sits after the 4 id bytes.
    return static_cast<TBookmarkFlag>(buffer[recordSize_ + 4]);
  }
  void SetBookmarkFlag(uint8_t* buffer, TBookmarkFlag flag) override { buffer[recordSize_ + 4] = flag; }
  int GetRecordSize() const override { return recordSize_; }
  // Matches the layout allocated in AllocRecordBuffer: columns, 4 id bytes, 1 flag byte.
  int CalcFieldsOffset() const override { return recordSize_ + 5; }

  // Moves cursor_ past rows hidden by the master range or the filter. Running off an end leaves
  // cursor_ at RowCount() or -1, so the next move the other way starts from that edge. E.g. 3
  // rows, row 2 hidden, cursor_ 1: gmNext skips 2, reaches 3, sets cursor_ 3 and returns grEOF.
  TGetResult GetRecord(uint8_t* buffer, TGetMode mode, bool) override {
    Note(mode == gmCurrent ? "GetRecord(current)" : mode == gmNext ? "GetRecord(next)" : "GetRecord(prior)");
    const int size = RowCount();
    if (mode == gmNext) {
      int i = cursor_ + 1;
      while (i < size && !Visible(static_cast<size_t>(i))) ++i;
      cursor_ = std::min(i, size);
      if (i >= size) return grEOF;
    } else if (mode == gmPrior) {
      // min brings a cursor_ past the end back to the last row; e.g. cursor_ 3 of 3 rows starts
      // the search at 2.
      int i = std::min(cursor_, size) - 1;
      while (i >= 0 && !Visible(static_cast<size_t>(i))) --i;
      cursor_ = std::max(i, -1);
      if (i < 0) return grBOF;
    } else if (cursor_ < 0 || cursor_ >= size || !Visible(static_cast<size_t>(cursor_))) {
      // gmCurrent does not move. A cursor_ before the start, past the end, or on a row now hidden
      // gives BOF, EOF or an error.
      return cursor_ < 0 ? grBOF : (cursor_ >= size ? grEOF : grError);
    }
    const Row& row = rows_[static_cast<size_t>(cursor_)];
    std::memcpy(buffer, row.data.data(), static_cast<size_t>(recordSize_));
    // The row's id becomes the buffer's bookmark.
    std::memcpy(buffer + recordSize_, &row.id, 4);
    SetBookmarkFlag(buffer, bfCurrent);
    // Calculated fields are filled in only after the column bytes and bookmark are in place.
    GetCalcFields(buffer);
    return grOK;
  }

  void InternalInitRecord(uint8_t* buffer) override {
    Note("InternalInitRecord");
    // Only the column area is zeroed, leaving every column NULL; the bookmark and calculated bytes
    // are not touched here.
    std::memset(buffer, 0, static_cast<size_t>(recordSize_));
  }

  bool IsCursorOpen() const override { return open_; }
  void InternalOpen() override {
    Note("InternalOpen");
    // Field defs are rebuilt from columns_ on every open.
    InternalInitFieldDefs();
    if (DefaultFields()) CreateFields();
    BindFields(true);
    SetBookmarkSize(4);
    // The scratch record is sized like a record buffer, so Visible and WithRow can let the fields
    // read it.
    filterRecord_.assign(static_cast<size_t>(recordSize_ + 5 + CalcFieldsSize()), 0);
    cursor_ = -1;
    open_ = true;
    // The detail range applies only when the master link is active and names fields; otherwise no
    // row is hidden by it.
    SetRange(masterLink_.Active() && !masterLink_.Fields().empty());
  }
  void InternalClose() override {
    Note("InternalClose");
    // Rows and BLOBs are kept, so a reopened fixture shows the same data.
    open_ = false;
  }
  void InternalInitFieldDefs() override {
    FieldDefs().Clear();
    for (const FixtureColumn& c : columns_) FieldDefs().Add(c.name, c.type, c.size, c.required);
  }
  void InternalFirst() override {
    Note("InternalFirst");
    // -1 makes the next GetRecord(next) land on the first visible row.
    cursor_ = -1;
  }
  void InternalLast() override {
    Note("InternalLast");
    // RowCount() makes the next GetRecord(prior) land on the last visible row.
    cursor_ = RowCount();
  }
  void InternalSetToRecord(uint8_t* buffer) override {
    Note("InternalSetToRecord");
    const int index = IndexOfId(Load<int32_t>(buffer + recordSize_));
    // A buffer whose row id is gone leaves cursor_ where it was.
    if (index >= 0) cursor_ = index;
  }
  void InternalGotoBookmark(const void* bookmark) override {
    Note("InternalGotoBookmark");
    const int index = IndexOfId(Load<int32_t>(static_cast<const uint8_t*>(bookmark)));
    // A bookmark of a deleted row raises kRecordNotFound.
    if (index < 0) DatabaseError(texts::kRecordNotFound, this);
    cursor_ = index;
  }
  void InternalRefresh() override { Note("InternalRefresh"); }
  void InternalEdit() override {
    Note("InternalEdit");
    // Copies the whole active buffer, so during the edit GetStateRecordBuffer(dsOldValue) shows
    // the values from before it; InternalCancel and InternalPost clear the copy.
    editBackup_.assign(ActiveBuffer(), ActiveBuffer() + recordSize_ + 5 + CalcFieldsSize());
  }
  // Nothing is stored yet; the new row is appended only on post.
  void InternalInsert() override { Note("InternalInsert"); }
  void InternalCancel() override {
    Note("InternalCancel");
    editBackup_.clear();
  }
  void InternalPost() override {
    Note("InternalPost");
    TDataSet::InternalPost();
    if (ReadOnlyTable) DatabaseError(texts::kDataSetReadOnly, this);
    if (State() == dsInsert) {
      // An inserted record is appended with a fresh id; any id in the buffer is ignored.
      AppendBuffer(ActiveBuffer());
    } else {
      const int index = IndexOfId(Load<int32_t>(ActiveBuffer() + recordSize_));
      if (index < 0) DatabaseError(texts::kRecordNotFound, this);
      // An edit copies only the column area back, so the row keeps its id and bookmark.
      std::memcpy(rows_[static_cast<size_t>(index)].data.data(), ActiveBuffer(), static_cast<size_t>(recordSize_));
      cursor_ = index;
    }
    editBackup_.clear();
  }
  void InternalAddRecord(uint8_t* buffer, bool) override {
    Note("InternalAddRecord");
    if (ReadOnlyTable) DatabaseError(texts::kDataSetReadOnly, this);
    // The bool that asks for append or insert is ignored; the row always goes at the end.
    AppendBuffer(buffer);
  }
  void InternalDelete() override {
    Note("InternalDelete");
    if (ReadOnlyTable) DatabaseError(texts::kDataSetReadOnly, this);
    const int index = IndexOfId(Load<int32_t>(ActiveBuffer() + recordSize_));
    if (index < 0) DatabaseError(texts::kRecordNotFound, this);
    rows_.erase(rows_.begin() + index);
    // After the erase the same index names the following row, or RowCount() when the last row
    // went.
    cursor_ = index;
  }
  bool GetCanModify() const override { return !ReadOnlyTable; }

  // Gives the 1-based position among visible rows; e.g. four rows with row 1 hidden and the active
  // id at index 2 gives 2. A record being inserted, or an id no longer in rows_, gives -1.
  int GetRecNo() const override {
    const uint8_t* record = ActiveRecordBuffer();
    if (!record || State() == dsInsert) return -1;
    const int index = IndexOfId(Load<int32_t>(record + recordSize_));
    int position = 0;
    for (int i = 0; i <= index; ++i) position += Visible(static_cast<size_t>(i)) ? 1 : 0;
    return index < 0 ? -1 : position;
  }
  void SetRecNoValue(int recNo) override {
    CheckBrowseMode();
    // A recNo beyond the visible rows matches nothing, and the position stays unchanged without an
    // error.
    for (int i = 0, position = 0; i < RowCount(); ++i) {
      if (Visible(static_cast<size_t>(i)) && ++position == recNo) {
        DoBeforeScroll();
        cursor_ = i;
        Resync(rmExact | rmCenter);
        DoAfterScroll();
        return;
      }
    }
  }
  int GetRecordCount() const override {
    // A closed fixture reports no records even though rows_ keeps them.
    if (!open_) return 0;
    int count = 0;
    for (size_t i = 0; i < rows_.size(); ++i) count += Visible(i) ? 1 : 0;
    return count;
  }

  uint8_t* GetStateRecordBuffer(TDataSetState state) const override {
    // Only dsOldValue during an edit has a buffer of its own here; other states get null.
    return state == dsOldValue && !editBackup_.empty() ? const_cast<uint8_t*>(editBackup_.data()) : nullptr;
  }

  // A change of the filter posts a pending edit and ends on the first row that passes.
  void SetFilteredValue(bool filtered) override {
    if (Active()) CheckBrowseMode();
    TDataSet::SetFilteredValue(filtered);
    if (Active()) First();
  }
  void SetOnFilterRecordValue(TFilterRecordEvent handler) override {
    if (Active()) CheckBrowseMode();
    TDataSet::SetOnFilterRecordValue(std::move(handler));
    if (Active()) First();
  }

  // A new detail row takes the master's values in its detail fields.
  void DoOnNewRecord() override {
    // A non-empty range_ means a master range is in force. The detail fields are filled pairwise
    // from the master fields before TDataSet::DoOnNewRecord runs, so its handling already sees
    // them.
    if (!range_.empty()) {
      const std::vector<TField*> details = GetFieldList(detailFields_);
      for (size_t i = 0; i < details.size() && i < masterLink_.Fields().size(); ++i)
        details[i]->SetAsVariant(masterLink_.Fields()[i]->AsVariant());
    }
    TDataSet::DoOnNewRecord();
  }

 private:
  // id is the stable bookmark and outlives changes of position; data is the column area only.
  struct Row {
    int32_t id;
    std::vector<uint8_t> data;
  };

  // A memory stream over one BLOB field of one record buffer. It loads the stored bytes on open
  // unless writing, and, if written or resized, stores its contents as a new blobs_ entry when
  // destroyed.
  class BlobStream : public korvel::TKRVMemoryStream {
   public:
    BlobStream(VectorDataSetFixture* owner, TField* field, TBlobStreamMode mode, uint8_t* record)
        : owner_(owner), field_(field), mode_(mode), record_(record) {
      const uint8_t* slot = Slot();
      // bmWrite starts empty, as does a field whose slot is NULL.
      if (mode != bmWrite && slot && slot[0]) {
        const std::string& bytes = owner_->blobs_[static_cast<size_t>(Load<int32_t>(slot + 1))];
        TKRVMemoryStream::Write(bytes.data(), static_cast<int64_t>(bytes.size()));
        // Rewinds after loading so the reader starts at the first byte.
        Seek(0, korvel::TKRVSeekOrigin::Beginning);
      }
      // bmWrite counts as a change even with nothing written, so such a stream leaves the field
      // NULL.
      modified_ = mode == bmWrite;
    }
    ~BlobStream() override {
      if (!modified_ || !record_) return;
      uint8_t* slot = Slot();
      // Empty contents are stored as NULL.
      slot[0] = Size() > 0 ? 1 : 0;
      // Each store appends a new blobs_ entry rather than overwriting one, so indexes still held
      // by other rows or the edit backup keep their bytes.
      const int32_t index = static_cast<int32_t>(owner_->blobs_.size());
      owner_->blobs_.emplace_back(reinterpret_cast<const char*>(Memory()), static_cast<size_t>(Size()));
      std::memcpy(slot + 1, &index, sizeof index);
      // An exception from FieldChanged is handed to ApplicationHandleException, since one leaving
      // a destructor would end the program.
      try {
        owner_->FieldChanged(field_);
      } catch (...) {
        ApplicationHandleException();
      }
    }
    int64_t Write(const void* buffer, int64_t count) override {
      // A zero-length write does not count as a change.
      modified_ = modified_ || count > 0;
      return TKRVMemoryStream::Write(buffer, count);
    }
    void SetSize(int64_t size) override {
      modified_ = true;
      TKRVMemoryStream::SetSize(size);
    }

   private:
    uint8_t* Slot() const {
      // Null when the stream was made without a record buffer.
      return record_ ? record_ + owner_->offsets_[static_cast<size_t>(field_->FieldNo() - 1)] : nullptr;
    }
    VectorDataSetFixture* owner_;
    TField* field_;
    TBlobStreamMode mode_;
    uint8_t* record_;
    bool modified_ = false;
  };

  template <class T>
  static T Load(const uint8_t* p) {
    // memcpy instead of a cast, because slots sit at any byte offset and may not be aligned for T.
    T value;
    std::memcpy(&value, p, sizeof value);
    return value;
  }
  static bool IsBlobType(TFieldType t) {
    return t == ftBlob || t == ftMemo || t == ftFmtMemo || t == ftGraphic;
  }
  // Text takes one extra byte for its terminator, and wide text takes two bytes per character plus
  // a terminator; 2-byte and 8-byte types get their width, and everything else gets 4.
  static int SlotSize(const FixtureColumn& c) {
    switch (c.type) {
      case ftString:
      case ftFixedChar: return c.size + 1;
      case ftWideString: return (c.size + 1) * 2;
      case ftSmallint:
      case ftWord:
      case ftBoolean: return 2;
      case ftLargeint:
      case ftFloat:
      case ftCurrency:
      case ftDateTime: return 8;
      default: return 4;  // integer, autoinc, date, time, BLOB index
    }
  }

  void Note(const char* call) {
    if (Trace) Calls.emplace_back(call);
  }

  size_t ColumnIndex(std::string_view name) const {
    for (size_t i = 0; i < columns_.size(); ++i)
      if (SameName(columns_[i].name, name)) return i;
    // DatabaseErrorFmt raises, so the function never falls off its end here.
    DatabaseErrorFmt(texts::kFieldNotFound, {name}, this);
  }

  int IndexOfId(int32_t id) const {
    for (size_t i = 0; i < rows_.size(); ++i)
      if (rows_[i].id == id) return static_cast<int>(i);
    return -1;
  }

  void StoreValue(size_t c, const Variant& v, uint8_t* record) {
    uint8_t* slot = record + offsets_[c];
    // Empty or Null leaves the has-value byte at zero from the fresh row.
    if (v.IsEmpty() || v.IsNull()) return;
    slot[0] = 1;
    switch (columns_[c].type) {
      case ftString:
      case ftFixedChar: {
        // Accepts varOleStr or varString. The text is cut to the column size, so the slot's last
        // byte keeps the zero that ends it.
        const std::string text = Utf8ToCp1254(v.VarType() == varOleStr ? Utf16ToUtf8(v.OleStrValue()) : v.StringValue());
        std::memcpy(slot + 1, text.data(), std::min(text.size(), static_cast<size_t>(columns_[c].size)));
        break;
      }
      case ftSmallint: Put(slot, static_cast<int16_t>(v.IntegerValue())); break;
      case ftLargeint: Put(slot, static_cast<int64_t>(v.IntegerValue())); break;
      case ftFloat:
      // These take a varSingle, varDouble or varDate value and store it as a double.
      case ftCurrency: Put(slot, v.FloatValue()); break;
      // True is stored as all bits set.
      case ftBoolean: Put(slot, static_cast<uint16_t>(v.BooleanValue() ? 0xFFFF : 0)); break;
      case ftMemo:
      case ftFmtMemo:
      case ftBlob:
      case ftGraphic:
        // The index is taken before push_back, so it equals the new entry's position.
        Put(slot, static_cast<int32_t>(blobs_.size()));
        blobs_.push_back(v.StringValue());
        break;
      // Every other column type is stored as a 32-bit integer, cut down from the Variant's 64-bit
      // value.
      default: Put(slot, static_cast<int32_t>(v.IntegerValue())); break;
    }
  }
  template <class T>
  static void Put(uint8_t* slot, T value) {
    std::memcpy(slot + 1, &value, sizeof value);
  }

  void AppendBuffer(const uint8_t* buffer) {
    // nextId_ only grows, so ids are never reused after deletes; the new row becomes the current
    // one.
    rows_.push_back(Row{nextId_++, std::vector<uint8_t>(buffer, buffer + recordSize_)});
    cursor_ = RowCount() - 1;
  }

  // Runs `f` with row `index` as the record the fields read (state dsFilter).
  template <class F>
  void WithRow(size_t index, F f) const {
    // filterRecord_ is scratch space, written even from const Search and Lookup.
    auto* self = const_cast<VectorDataSetFixture*>(this);
    // Only the column area is copied; calculated bytes in filterRecord_ are not refreshed here.
    std::memcpy(self->filterRecord_.data(), rows_[index].data.data(), static_cast<size_t>(recordSize_));
    TTempState reading(*self, dsFilter, self->filterRecord_.data());
    f();
  }

  bool Visible(size_t index) const {
    const uint8_t* data = rows_[index].data.data();
    // Each range entry pairs a detail column with the master's bytes at the time SetRange ran.
    for (const auto& [column, value] : range_) {
      const uint8_t* slot = data + offsets_[column];
      // An empty master value admits only a NULL detail. Otherwise the detail must hold a value
      // whose first bytes equal the master's, compared over the master field's DataSize.
      if (value.empty() ? slot[0] != 0 : (slot[0] == 0 || std::memcmp(slot + 1, value.data(), value.size()) != 0))
        return false;
    }
    // The filter runs only when Filtered is on and a handler is set.
    if (!Filtered() || !OnFilterRecord()) return true;
    auto* self = const_cast<VectorDataSetFixture*>(this);
    std::memcpy(self->filterRecord_.data(), data, static_cast<size_t>(recordSize_));
    // The handler judges a copy of the row in the scratch record, not the active buffer.
    return self->RunFilterRecord(self->filterRecord_.data());
  }

  // Compares text forms: the field's AsString against VarToStr of the key with the dataset's
  // Format. A Null or Empty key, or one missing from keyValues, matches only NULL fields.
  int Search(std::string_view keyFields, const std::vector<Variant>& keyValues, TLocateOptions options) const {
    const std::vector<TField*> fields = GetFieldList(keyFields);
    for (size_t i = 0; i < rows_.size(); ++i) {
      if (!Visible(i)) continue;
      bool match = true;
      WithRow(i, [&] {
        for (size_t k = 0; k < fields.size() && match; ++k) {
          const Variant& want = k < keyValues.size() ? keyValues[k] : Variant::Null();
          if (want.IsNull() || want.IsEmpty()) {
            match = fields[k]->IsNull();
            continue;
          }
          std::string have = fields[k]->AsString();
          std::string text = VarToStr(want, Format());
          // With loPartialKey the field text is cut to the key's length, so a key "Smi" matches
          // "Smith".
          if (options & loPartialKey) have = have.substr(0, std::min(have.size(), text.size()));
          match = (options & loCaseInsensitive) ? SameName(have, text) : have == text;
        }
      });
      if (match) return static_cast<int>(i);
    }
    return -1;
  }

  void MasterChanged(bool active) {
    // Recomputes the range from the master's current values, then moves to the first row that
    // passes it.
    SetRange(active);
    First();
  }

  void SetRange(bool active) {
    range_.clear();
    if (active) {
      const std::vector<TField*> details = GetFieldList(detailFields_);
      for (size_t i = 0; i < details.size() && i < masterLink_.Fields().size(); ++i) {
        TField* master = masterLink_.Fields()[i];
        std::vector<uint8_t> value(static_cast<size_t>(master->DataSize()));
        // A NULL master field leaves an empty value, which SetRange's users read as "match NULL
        // only".
        if (!master->GetData(value.data())) value.clear();
        range_.emplace_back(static_cast<size_t>(details[i]->FieldNo() - 1), std::move(value));
      }
    }
  }

  std::vector<FixtureColumn> columns_;
  // Start of each column's slot in a record, parallel to columns_.
  std::vector<int> offsets_;
  int recordSize_ = 0;
  std::vector<Row> rows_;
  // Append-only store of BLOB bytes, indexed from BLOB slots.
  std::vector<std::string> blobs_;
  // Ids start at 1 and are never reused.
  int32_t nextId_ = 1;
  int cursor_ = -1;
  bool open_ = false;
  std::vector<uint8_t> editBackup_;
  std::vector<uint8_t> filterRecord_;
  TMasterDataLink masterLink_;
  std::string detailFields_;
  // Pairs of detail column index and the master field's raw bytes; empty when no range applies.
  std::vector<std::pair<size_t, std::vector<uint8_t>>> range_;
};

}  // namespace platform::fixture
