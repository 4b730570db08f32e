// TDataSet: the abstract dataset. It keeps the current record and its neighbours in a ring
// of record buffers, runs the states (browse, edit, insert ...), the events and the data
// events that data sources and controls follow, and leaves the rows themselves to a
// descendant, which overrides the protected virtual operations below.
//
// The ring. BufferCount buffers (the largest BufferCount any data link asks for, at least
// 1) hold consecutive records; one more is the spare into which the next record is fetched
// (TempBuffer). ActiveRecord indexes the current one. A move that leaves the ring fetches one
// record into the spare and rotates the buffer pointers, so a move copies a record once
// (GetRecord's copy) and never moves record bytes.
//
// Bof and Eof. Open and First set Bof; Eof is true right after opening an empty result and
// after a Next that found no further record, never merely because the current record is
// the last one (Last sets it, as the position is then known to be the end). Prior at the
// first record sets Bof and stays. A move that fails leaves the current record as it was.
//
// Order of the virtual calls (what a descendant sees). "Position" means UpdateCursorPos:
// InternalSetToRecord(active buffer) only when the cursor may stand elsewhere (after a
// fetch that failed, a fill of the ring or an insert), InternalFirst or InternalLast for a
// new record at an end.
//   Open      BeforeOpen; OpenCursor(false) -> InternalOpen (field definitions, fields,
//             binding); the ring is allocated with AllocRecordBuffer and filled with
//             GetRecord(gmNext) from the cursor's start; state Browse; AfterOpen;
//             AfterScroll unless empty. An error closes the cursor again (CloseCursor).
//   Close     BeforeClose; InternalCancel when editing or inserting; state Inactive;
//             CloseCursor -> FreeRecordBuffer for each buffer, InternalClose, default
//             fields destroyed; AfterClose.
//   First     CheckBrowseMode; BeforeScroll; InternalFirst; GetRecord(gmNext) until the
//             ring is full; AfterScroll. Last mirrors it with InternalLast and gmPrior.
//   Next      CheckBrowseMode; BeforeScroll; inside the ring only the index moves,
//             otherwise InternalSetToRecord(last buffer) when the cursor is elsewhere and
//             GetRecord(gmNext) into the spare; AfterScroll. Prior mirrors it. Nothing
//             happens at Eof (Next) or Bof (Prior).
//   Edit      on an empty dataset Insert instead; CheckBrowseMode; CanModify; BeforeEdit;
//             position; InternalEdit; state Edit; AfterEdit. OnEditError may retry,
//             abort or fail an error of InternalEdit.
//   Insert    CheckBrowseMode; CanModify; BeforeInsert; BeforeScroll; the spare becomes
//             the active buffer; InitRecord -> InternalInitRecord, ClearCalcFields, flag
//             bfInserted (bfBOF on an empty dataset, else the current record's bookmark);
//             InternalInsert; state Insert; OnNewRecord; Modified cleared; AfterInsert;
//             AfterScroll. Append: the same with the new record after the last (flag
//             bfEOF; the ring is refilled backwards with InternalLast, GetRecord(gmPrior)).
//   Post      UpdateRecord (controls write); BeforePost; position; InternalPost (the base
//             checks Required fields, which a descendant calls first); state Browse;
//             Resync; AfterPost. OnPostError may retry, abort or fail.
//   Cancel    BeforeCancel; position; InternalCancel; state Browse; Resync; AfterCancel.
//   Delete    in insert state Cancel; on an empty dataset an error; BeforeDelete;
//             BeforeScroll; position; InternalDelete; state Browse; Resync; AfterDelete;
//             AfterScroll. OnDeleteError may retry, abort or fail. Whether the dataset may
//             be changed is the descendant's check here.
//   InsertRecord, AppendRecord: as Insert and Append, then the values, the Required check,
//             BeforePost, InternalAddRecord (in insert state); state Browse; Resync;
//             AfterPost; AfterScroll.
//   Refresh   CheckBrowseMode; BeforeRefresh; position; InternalRefresh; Resync;
//             AfterRefresh.
//   Resync    GetRecord(gmCurrent) (then gmNext, gmPrior when the record is gone) into the
//             spare, then the ring is refilled around it.
//   CheckBrowseMode: in edit or insert, UpdateRecord, then Post when Modified, else Cancel;
//             in set-key, Post. Every move, Refresh and filter change calls it.
// Every state change clears Modified; a field change in edit or insert sets it.
//
// Field data. A descendant's GetFieldData and SetFieldData copy a field's native value
// (field.h) out of or into ActiveRecordBuffer(), which follows the state: the active buffer
// when browsing (none on an empty dataset), editing or inserting; CalcBuffer while
// calculating; the filter buffer while filtering; GetStateRecordBuffer for the other
// states. SetFieldData calls Field->Validate(buffer) before storing and FieldChanged(Field)
// after. Calculated and lookup fields live in the calculated area of the buffers
// (CalcFieldsSize bytes from CalcFieldsOffset; ReadCalcField/WriteCalcField).
//
// Destruction: a descendant's destructor calls CloseForDestruction() while its own virtual
// operations still exist, so that buffers and cursor are released through them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/common/stream.h"
#include "platform/db/component.h"
#include "platform/db/data_set_types.h"
#include "platform/db/field_defs.h"
#include "platform/db/fields.h"
#include "platform/db/variant.h"
#include "platform/text/format_settings.h"

namespace platform {

class TDataSource;
class TDataLink;

class TDataSet : public TComponent {
 public:
  explicit TDataSet(TComponent* owner = nullptr);
  ~TDataSet() override;

  // Opening and closing. While the dataset is loading, SetActive only remembers the wish,
  // and Loaded opens it.
  bool Active() const noexcept { return state_ != dsInactive; }
  void SetActive(bool active);
  void Open() { SetActive(true); }
  void Close() { SetActive(false); }
  TDataSetState State() const noexcept { return state_; }
  bool Modified() const noexcept { return modified_; }
  bool Bof() const noexcept { return bof_; }
  bool Eof() const noexcept { return eof_; }
  bool IsEmpty() const noexcept { return recordCount_ == 0; }
  bool CanModify() const { return GetCanModify(); }

  // Moves.
  void First();
  void Last();
  void Next() { MoveBy(1); }
  void Prior() { MoveBy(-1); }
  // Moves up to `distance` records; answers how many it moved (negative backwards).
  int MoveBy(int distance);
  void Refresh();
  void Resync(TResyncMode mode);
  void CheckBrowseMode();
  void UpdateRecord();
  void UpdateCursorPos();
  void CursorPosChanged() noexcept { currentRecord_ = -1; }

  // Editing.
  virtual void Edit();
  virtual void Insert();
  virtual void Append();
  virtual void Post();
  virtual void Cancel();
  virtual void Delete();
  // Adds a record with the given values (fields in order; Empty values are left as
  // initialised) through InternalAddRecord, before the current record or at the end.
  void InsertRecord(const std::vector<Variant>& values) { AddRecord(values, false); }
  void AppendRecord(const std::vector<Variant>& values) { AddRecord(values, true); }
  // Sets the fields in order from `values`; Empty values are skipped.
  void SetFields(const std::vector<Variant>& values);

  // Record numbers, 1-based; -1 when unknown. Not cached: always the descendant's answer.
  int RecNo() const { return GetRecNo(); }
  void SetRecNo(int recNo) { SetRecNoValue(recNo); }
  int RecordCount() const { return GetRecordCount(); }

  // Fields and definitions.
  TFields& Fields() noexcept { return fields_; }
  const TFields& Fields() const noexcept { return fields_; }
  int FieldCount() const noexcept { return fields_.Count(); }
  TField* FieldByName(std::string_view name) const { return fields_.FieldByName(name); }
  TField* FindField(std::string_view name) const { return fields_.FindField(name); }
  TField* FieldByNumber(int fieldNo) const { return fields_.FieldByNumber(fieldNo); }
  // The fields of a ";"-separated list of names ("Field '%s' not found" for a missing one).
  std::vector<TField*> GetFieldList(std::string_view fieldNames) const;
  TFieldDefs& FieldDefs() noexcept { return fieldDefs_; }
  // True when the fields were made from the definitions at open (no persistent fields).
  bool DefaultFields() const noexcept { return defaultFields_; }
  // Reads the field definitions, opening the cursor for it when closed.
  void InitFieldDefs();

  // Bookmarks.
  TBookmark GetBookmark() const;
  void GotoBookmark(const TBookmark& bookmark);
  void FreeBookmark(TBookmark& bookmark) const noexcept { bookmark.clear(); }
  virtual bool BookmarkValid(const TBookmark& bookmark);
  // Empty bookmarks: both empty 0, an empty one is lower. The base answers 0 for two
  // bookmarks; a descendant that can order them overrides.
  virtual int CompareBookmarks(const TBookmark& a, const TBookmark& b);
  int BookmarkSize() const noexcept { return bookmarkSize_; }

  // Filtering (a descendant applies them; setting any of them on an open dataset posts a
  // pending edit first and ends on the first row that passes).
  const std::string& Filter() const noexcept { return filterText_; }
  void SetFilter(std::string text) { SetFilterText(std::move(text)); }
  bool Filtered() const noexcept { return filtered_; }
  void SetFiltered(bool filtered) { SetFilteredValue(filtered); }
  TFilterOptions FilterOptions() const noexcept { return filterOptions_; }
  void SetFilterOptions(TFilterOptions options) { SetFilterOptionsValue(options); }
  const TFilterRecordEvent& OnFilterRecord() const noexcept { return onFilterRecord_; }
  void SetOnFilterRecord(TFilterRecordEvent handler) { SetOnFilterRecordValue(std::move(handler)); }

  // Searching; the base finds nothing.
  virtual bool Locate(std::string_view keyFields, const std::vector<Variant>& keyValues, TLocateOptions options);
  // The value of `resultFields` in the record that Locate would find, without moving;
  // Empty when there is none. The base finds nothing.
  virtual Variant Lookup(std::string_view keyFields, const std::vector<Variant>& keyValues,
                         std::string_view resultFields);
  bool FindFirst() { return found_ = FindRecord(true, true); }
  bool FindLast() { return found_ = FindRecord(true, false); }
  bool FindNext() { return found_ = FindRecord(false, true); }
  bool FindPrior() { return found_ = FindRecord(false, false); }
  bool Found() const noexcept { return found_; }

  // Data-aware controls.
  void DisableControls() noexcept;
  void EnableControls();
  bool ControlsDisabled() const noexcept { return disableCount_ > 0; }
  // Whether `dataSource` leads back to this dataset through master sources.
  bool IsLinkedTo(const TDataSource* dataSource) const;
  // The master's data source of a detail dataset; none in the base.
  virtual TDataSource* GetDataSource() const { return nullptr; }

  // Calculated fields.
  bool AutoCalcFields() const noexcept { return autoCalcFields_; }
  void SetAutoCalcFields(bool value) noexcept { autoCalcFields_ = value; }
  int CalcFieldsSize() const noexcept { return calcFieldsSize_; }

  // BLOB fields: a stream over the field of the current record. The base has none.
  virtual std::unique_ptr<korvel::TKRVStream> CreateBlobStream(TField* field, TBlobStreamMode mode);

  // The native value of `field` (field.h): false when NULL; a null buffer only asks.
  virtual bool GetFieldData(TField* field, void* buffer) = 0;
  virtual void SetFieldData(TField* field, const void* buffer) = 0;

  // Sends a data event to the data sources (suppressed while controls are disabled).
  // deFieldChange also sets Modified (for data fields), recalculates and runs the
  // field's OnChange. `field` is given for field events, `distance` for deDataSetScroll.
  void DataEvent(TDataEvent event, TField* field = nullptr, int distance = 0);

  // The value `field` had before the current edit (GetStateRecordBuffer(dsOldValue)); the
  // current value when not editing.
  Variant OldValueOf(const TField& field);

  const FormatSettings& Format() const noexcept { return format_; }
  void SetFormat(FormatSettings format) { format_ = std::move(format); }

  // The ring, for data links.
  int BufferCount() const noexcept { return bufferCount_; }
  int ActiveRecord() const noexcept { return activeRecord_; }
  void SetActiveRecord(int index);
  int BufferedRecordCount() const noexcept { return recordCount_; }
  // Recomputes BufferCount from the data links' wishes.
  void UpdateBufferCount();

  // Events.
  TDataSetNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose;
  TDataSetNotifyEvent BeforeInsert, AfterInsert, BeforeEdit, AfterEdit;
  TDataSetNotifyEvent BeforePost, AfterPost, BeforeCancel, AfterCancel;
  TDataSetNotifyEvent BeforeDelete, AfterDelete, BeforeScroll, AfterScroll;
  TDataSetNotifyEvent BeforeRefresh, AfterRefresh, OnNewRecord, OnCalcFields;
  TDataSetErrorEvent OnEditError, OnPostError, OnDeleteError;

  void CheckActive() const;
  void CheckInactive() const;

 protected:
  // For a descendant's destructor: closes without events while the descendant's
  // operations still exist, so that buffers and cursor are released through them.
  void CloseForDestruction() noexcept;

  void Loaded() override;

  // ---- Record buffers.
  virtual uint8_t* AllocRecordBuffer() = 0;
  virtual void FreeRecordBuffer(uint8_t*& buffer) = 0;
  virtual void GetBookmarkData(const uint8_t* buffer, void* data) const = 0;
  virtual void SetBookmarkData(uint8_t* buffer, const void* data) = 0;
  virtual TBookmarkFlag GetBookmarkFlag(const uint8_t* buffer) const = 0;
  virtual void SetBookmarkFlag(uint8_t* buffer, TBookmarkFlag flag) = 0;
  // Fetches the record at `mode` relative to the cursor into `buffer` and moves the cursor
  // there; an error with doCheck raises, without it answers grError.
  virtual TGetResult GetRecord(uint8_t* buffer, TGetMode mode, bool doCheck) = 0;
  virtual int GetRecordSize() const { return 0; }
  virtual void InitRecord(uint8_t* buffer);
  virtual void InternalInitRecord(uint8_t* buffer) = 0;
  // Offset of the calculated area in a record buffer.
  virtual int CalcFieldsOffset() const { return GetRecordSize(); }
  // Empties the calculated area of `buffer`.
  virtual void ClearCalcFields(uint8_t* buffer);
  // Computes the calculated and lookup fields of `buffer` (state dsCalcFields).
  virtual void GetCalcFields(uint8_t* buffer);
  virtual void CalculateFields(uint8_t* buffer);

  // ---- Cursor.
  virtual void OpenCursor(bool infoQuery);
  virtual void CloseCursor();
  virtual bool IsCursorOpen() const = 0;
  virtual void InternalOpen() = 0;
  virtual void InternalClose() = 0;
  virtual void InternalInitFieldDefs() = 0;
  virtual void InternalFirst() = 0;
  virtual void InternalLast() = 0;
  virtual void InternalSetToRecord(uint8_t* buffer) = 0;
  virtual void InternalGotoBookmark(const void* bookmark) = 0;
  virtual void InternalRefresh() {}
  virtual void InternalHandleException();

  // ---- Changes.
  virtual void InternalEdit() {}
  virtual void InternalInsert() {}
  virtual void InternalPost();
  virtual void InternalCancel() {}
  virtual void InternalDelete() = 0;
  virtual void InternalAddRecord(uint8_t* buffer, bool append) = 0;
  virtual bool GetCanModify() const { return true; }
  virtual void CloseBlob(TField*) {}

  // ---- Record numbers.
  virtual int GetRecNo() const { return -1; }
  virtual void SetRecNoValue(int) {}
  virtual int GetRecordCount() const { return -1; }

  // ---- Filters and searches.
  virtual void SetFilterText(std::string text) { filterText_ = std::move(text); }
  virtual void SetFilteredValue(bool filtered) { filtered_ = filtered; }
  virtual void SetFilterOptionsValue(TFilterOptions options) { filterOptions_ = options; }
  virtual void SetOnFilterRecordValue(TFilterRecordEvent handler) { onFilterRecord_ = std::move(handler); }
  virtual bool FindRecord(bool restart, bool goForward);
  // Runs OnFilterRecord in state dsFilter with `buffer` as the record; true without one.
  bool RunFilterRecord(uint8_t* buffer);

  // ---- Event runners (a descendant extends them, e.g. to fill a new detail row).
  virtual void DoOnNewRecord();
  virtual void DoBeforePost();

  // ---- Fields.
  virtual void CreateFields();
  virtual void DestroyFields();
  // Binds each data field to its definition ("Field '%s' not found", type and size
  // mismatches) and lays out the calculated area; unbinding clears it.
  virtual void BindFields(bool binding);
  void SetDefaultFields(bool value) noexcept { defaultFields_ = value; }
  // The buffer fields of the current state read and write (see the contract above).
  uint8_t* ActiveRecordBuffer() const;
  virtual uint8_t* GetStateRecordBuffer(TDataSetState) const { return nullptr; }
  // Sends deFieldChange unless calculating, filtering or setting a new value.
  void FieldChanged(TField* field);
  void CheckRequiredFields();
  // A calculated field's value in the calculated area at `calcArea` (see Offset).
  static bool ReadCalcField(const uint8_t* calcArea, const TField& field, void* buffer);
  static void WriteCalcField(uint8_t* calcArea, const TField& field, const void* buffer);

  // ---- State.
  void SetState(TDataSetState state);
  TDataSetState SetTempState(TDataSetState state);
  void RestoreState(TDataSetState state);
  // A temporary state for as long as it lives: calculating (with `buffer` as CalcBuffer),
  // filtering (with `buffer` as FilterBuffer) or reading old values. Data events are held
  // back meanwhile; the state and buffer before it come back when it goes.
  class TTempState {
   public:
    TTempState(TDataSet& dataSet, TDataSetState state, uint8_t* buffer = nullptr);
    TTempState(const TTempState&) = delete;
    TTempState& operator=(const TTempState&) = delete;
    ~TTempState();

   private:
    TDataSet& dataSet_;
    TDataSetState saved_;
    uint8_t* savedBuffer_;
  };
  void SetModified(bool modified) noexcept { modified_ = modified; }
  void SetBookmarkSize(int size) noexcept { bookmarkSize_ = size; }
  bool BookmarkAvailable() const;

  // ---- The ring.
  uint8_t* ActiveBuffer() const { return buffers_[static_cast<size_t>(activeRecord_)]; }
  uint8_t* TempBuffer() const { return buffers_[static_cast<size_t>(recordCount_)]; }
  uint8_t* CalcBuffer() const noexcept { return calcBuffer_; }
  uint8_t* FilterBuffer() const noexcept { return filterBuffer_; }
  void SetFilterBuffer(uint8_t* buffer) noexcept { filterBuffer_ = buffer; }
  uint8_t* Buffer(int index) const { return buffers_[static_cast<size_t>(index)]; }
  void ClearBuffers() noexcept;
  void SetBof(bool value) noexcept { bof_ = value; }
  void SetEof(bool value) noexcept { eof_ = value; }
  void DoBeforeScroll();
  void DoAfterScroll();

 private:
  friend class TDataSource;
  void AddDataSource(TDataSource* source);
  void RemoveDataSource(TDataSource* source);

  void DoInternalOpen();
  void OpenFailed() noexcept;
  void SetBufferCount(int count);
  void FreeBuffers() noexcept;
  void ActivateBuffers() noexcept;
  bool GetNextRecord();
  bool GetPriorRecord();
  int GetNextRecords();
  int GetPriorRecords();
  void SetCurrentRecord(int index);
  void MoveBuffer(int from, int to);
  // Fills the ring from one end of the cursor (First, Last).
  void FillFromEnd(bool fromStart);
  // Places the new record of an insert (before the current record) or an append (after
  // the last) in the ring and initialises it; answers its buffer.
  uint8_t* PlaceNewRecord(bool append);
  void InsertOrAppend(bool append);
  void AddRecord(const std::vector<Variant>& values, bool append);
  void BeginInsertAppend();
  void EndInsertAppend();
  void CheckCanModify() const;
  // Runs `operation` after UpdateCursorPos, letting `errorEvent` retry, abort or fail.
  template <class Operation>
  void CheckOperation(Operation operation, const TDataSetErrorEvent& errorEvent);
  void Fire(const TDataSetNotifyEvent& event) {
    if (event) event(this);
  }

  TDataSetState state_ = dsInactive;
  TDataSetState disableState_ = dsInactive;
  TDataEvent enableEvent_ = deDataSetChange;
  bool modified_ = false;
  bool bof_ = true;
  bool eof_ = true;
  bool found_ = false;
  bool defaultFields_ = false;
  bool internalOpenComplete_ = false;
  bool autoCalcFields_ = true;
  bool filtered_ = false;
  bool streamedActive_ = false;
  int disableCount_ = 0;
  int bookmarkSize_ = 0;
  int calcFieldsSize_ = 0;

  // The ring: bufferCount_ + 1 buffers while open (the last free one is the spare).
  std::vector<uint8_t*> buffers_;
  int bufferCount_ = 0;
  int recordCount_ = 0;
  int activeRecord_ = 0;
  int currentRecord_ = -1;
  uint8_t* calcBuffer_ = nullptr;
  uint8_t* filterBuffer_ = nullptr;

  std::string filterText_;
  TFilterOptions filterOptions_ = 0;
  TFilterRecordEvent onFilterRecord_;
  FormatSettings format_ = FormatSettings::Turkish();

  TFields fields_;
  TFieldDefs fieldDefs_;
  std::vector<TDataSource*> dataSources_;
};

}  // namespace platform
